#include "ui/contacts/ContactListPainter.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

#include "contacts/Contact.h"
#include "platform/gdi/ImageCodec.h"
#include "platform/text/Format.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/SkinXml.h"

namespace ui::contacts {

using platform::gdi::CDC;
using platform::gdi::CFont;
using platform::gdi::COLORREF;
using platform::gdi::CRect;
using platform::gdi::HBITMAP;
using platform::gdi::RGB;
using platform::gdi::UINT;

namespace {

constexpr int kSearchAreaHeight = 25;
constexpr int kFoundLineHeight = 20;
constexpr int kChildIndent = 20;
constexpr int kTextIndent = 28;
constexpr int kHeaderTextIndent = 22;

const COLORREF kInk = RGB(0x1D, 0x2A, 0x35);
const COLORREF kSecondary = RGB(0x5B, 0x6B, 0x78);
const COLORREF kPanelText = RGB(0x4E, 0x5D, 0x69);
const COLORREF kHeaderFill = RGB(0xF4, 0xF6, 0xF8);
const COLORREF kBorder = RGB(0xC5, 0xCE, 0xD6);
const COLORREF kStripe = RGB(0xEE, 0xF3, 0xF8);
const COLORREF kSelection = RGB(0x2F, 0x74, 0xB0);
const COLORREF kFocusRing = RGB(0x4A, 0x90, 0xC8);
const COLORREF kMostUsedTitle = RGB(0x23, 0x7A, 0x46);
const COLORREF kLink = RGB(0x23, 0x52, 0x7A);
const COLORREF kDropText = RGB(0xFF, 0x80, 0x40);
const COLORREF kDropFill = RGB(0xFF, 0xF1, 0xE8);
const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);

constexpr UINT kLine = platform::gdi::DT_SINGLELINE | platform::gdi::DT_VCENTER | platform::gdi::DT_NOPREFIX |
                       platform::gdi::DT_END_ELLIPSIS;

std::string FormatTime(int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[128];
    const size_t n = std::strftime(text, sizeof text, "%A, %d-%m-%Y %H:%M:%S", &tm);
    return std::string(text, n);
}

// Fills the "%u" and "%s" of a statistics line; a translation that does not
// take exactly those gets the English line.
std::string StatisticsLine(uint32_t id, const char* fallback, int count, int64_t time) {
    std::string format = ListText(id, fallback), conversions;
    if (!ui::shell::GetFormatConversions(format, conversions) || conversions != "u,s,") format = fallback;
    const std::string when = FormatTime(time);
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char c = format[++i];
            if (c == 'u')
                out += std::to_string(count);
            else if (c == 's')
                out += when;
            else
                out += c;
        } else {
            out += format[i];
        }
    }
    return out;
}

void Frame(CDC& dc, const CRect& r, int width, COLORREF colour) {
    dc.FillSolidRect(r.left, r.top, r.Width(), width, colour);
    dc.FillSolidRect(r.left, r.bottom - width, r.Width(), width, colour);
    dc.FillSolidRect(r.left, r.top, width, r.Height(), colour);
    dc.FillSolidRect(r.right - width, r.top, width, r.Height(), colour);
}

platform::gdi::BitmapPtr LoadPictureFile(const std::string& userName) {
    const std::string path = GetContactDisplayPicturePath(userName);
    if (path.empty()) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::gdi::DecodedImage image;
    platform::gdi::ImageLimits limits;
    limits.maxSide = 4096;
    limits.maxFramePixels = limits.maxPixels = uint64_t{1} << 22;
    if (!platform::gdi::DecodeImage(bytes.data(), bytes.size(), &image, limits, nullptr) || image.frames.empty())
        return nullptr;
    return std::move(image.frames.front());
}

void MakeFont(CFont& font, bool bold, bool underline, int tenths = 90) {
    CFont base;
    base.CreatePointFont(tenths, "DejaVu Sans");
    platform::gdi::LOGFONT log;
    base.GetLogFont(&log);
    log.lfWeight = bold ? platform::gdi::FW_BOLD : platform::gdi::FW_NORMAL;
    log.lfUnderline = underline ? 1 : 0;
    font.CreateFontIndirect(&log);
}

}  // namespace

std::string ListText(uint32_t id, const char* fallback) {
    std::string text = ui::shell::LoadTranslatedString(id);
    return text.empty() ? std::string(fallback) : text;
}

CRect ContactListRect(const CRect& client, bool searchBoxShown, bool filtered, int scrollBarWidth) {
    CRect list = client;
    if (searchBoxShown) list.top += kSearchAreaHeight;
    if (filtered) list.top += kFoundLineHeight;
    list.right -= scrollBarWidth;
    if (list.top > list.bottom) list.top = list.bottom;
    return list;
}

CRect ContactSearchBoxRect(const CRect& client) {
    return CRect(client.left + 4, client.top + 3, client.right - 4, client.top + kSearchAreaHeight - 3);
}

struct CContactListPainter::TPass {
    CDC& dc;
    CContactListModel& model;
    const TContactListPaintState& state;
    CRect list;
    int y = 0;
    int selectedCount = 0;
};

CContactListPainter::CContactListPainter()
    : m_colours{kInk, kInk, kWhite, kStripe, kWhite, kSelection}, m_pictures(LoadPictureFile) {
    MakeFont(m_normal, false, false);
    MakeFont(m_underlined, false, true);
    MakeFont(m_bold, true, false);
    MakeFont(m_small, false, false, 80);
}

void CContactListPainter::LoadSkin(const ui::skin::CSkinXml& skin) {
    m_colours = {kInk, kInk, kWhite, kStripe, kWhite, kSelection};
    const std::string path = "//skin/View/View/list";
    COLORREF colour = 0;
    if (skin.GetColor(path, "contactlist", "bkcolor", colour)) {
        m_colours.background1 = m_colours.background2 = colour;
        return;
    }
    if (skin.GetColor(path, "contactlist", "bkcolor1", colour)) m_colours.background1 = colour;
    if (skin.GetColor(path, "contactlist", "bkcolor2", colour)) m_colours.background2 = colour;
}

void CContactListPainter::DrawImage(CDC& dc, HBITMAP image, const CRect& cell) {
    if (!image) return;
    platform::gdi::BITMAP info;
    if (!platform::gdi::GetBitmapInfo(image, &info)) return;
    const int x = cell.left + (cell.Width() - info.bmWidth) / 2;
    const int y = cell.top + (cell.Height() - info.bmHeight) / 2;
    dc.AlphaDraw(image, CRect(0, 0, info.bmWidth, info.bmHeight), CRect(x, y, x + info.bmWidth, y + info.bmHeight));
}

void CContactListPainter::Paint(CDC& dc, CContactListModel& model, const TContactListPaintState& state,
                                int scrollBarWidth) {
    // The pictures are drawn for the first paint: a list never shown holds none.
    if (!m_imagesDrawn) {
        DrawContactListImages(m_images);
        m_imagesDrawn = true;
    }
    const bool filtered = !model.GetFilter().empty();
    TPass pass{dc, model, state, ContactListRect(state.client, model.IsSearchBoxShown(), filtered, scrollBarWidth),
               0,  0};
    dc.SetBkMode(platform::gdi::TRANSPARENT);
    // The search area around the search box, and the "Found:" line.
    dc.FillSolidRect(CRect(state.client.left, state.client.top, state.client.right, pass.list.top),
                     m_colours.background1);
    if (filtered) {
        dc.SelectObject(&m_bold);
        dc.SetTextColor(kPanelText);
        const int top = state.client.top + (model.IsSearchBoxShown() ? kSearchAreaHeight : 0);
        CRect found(state.client.left + 8, top, state.client.right, top + kFoundLineHeight);
        dc.DrawText(ListText(742, "Found:"), &found, kLine);
    }
    dc.FillSolidRect(pass.list, m_colours.background1);
    dc.IntersectClipRect(pass.list.left, pass.list.top, pass.list.right, pass.list.bottom);
    for (TContactItem* item : model.FlatList()) pass.selectedCount += item->selected ? 1 : 0;
    pass.y = pass.list.top - state.scrollPos;
    PaintList(pass, model.ViewItems(), 0);
    dc.SelectClipRgn(nullptr);
}

void CContactListPainter::PaintList(TPass& pass, const std::vector<TContactItem*>& list, int indent) {
    int index = 0;
    for (TContactItem* item : list) {
        const int top = pass.y;
        pass.y += item->GetHeight();
        if (item->IsHeader()) {
            if (item->kind == kindGroup || item->visible) PaintHeader(pass, *item, indent, top);
            if (item->expanded && !pass.model.IsFlatView()) {
                std::vector<TContactItem*> children;
                for (const auto& child : item->children) children.push_back(child.get());
                PaintList(pass, children, indent + kChildIndent);
            }
        } else if (item->visible && pass.y > pass.list.top && top < pass.list.bottom) {
            PaintContact(pass, *item, index, indent, top);
        }
        if (item->GetHeight() > 0) ++index;
        if (top >= pass.list.bottom) return;
    }
}

void CContactListPainter::PaintHeader(TPass& pass, TContactItem& item, int indent, int top) {
    CDC& dc = pass.dc;
    const CRect& list = pass.list;
    const CRect row(list.left, top, list.right, top + kRowHeight);
    const bool drop = item.dropTarget && pass.state.showDropTarget;
    COLORREF text = item.kind == kindMostUsedHeader ? kMostUsedTitle : kPanelText;
    COLORREF fill = kHeaderFill;
    if (item.selected) {
        text = m_colours.selectedText;
        fill = m_colours.selectedBackground;
    }
    if (drop) {
        text = kDropText;
        fill = kDropFill;
    }
    dc.FillSolidRect(CRect(list.left, top, list.right, top + item.GetHeight()), kHeaderFill);
    dc.FillSolidRect(row, fill);
    dc.FillSolidRect(CRect(list.left, row.bottom - 1, list.right, row.bottom), kBorder);
    if (drop) Frame(dc, row, 2, kDropText);
    if (item.focused && !item.selected && !drop) Frame(dc, row, 1, kFocusRing);
    if (item.children.empty()) {
        dc.SelectObject(&m_normal);
        dc.SetTextColor(kSecondary);
        CRect hint(list.left + indent + kHeaderTextIndent, row.bottom, list.right - 2, row.bottom + kRowHeight);
        dc.DrawText(item.kind == kindGroup ? ListText(668, "Drag a contact into this group")
                                           : ListText(755, "No information available yet"),
                    &hint, kLine);
        dc.FillSolidRect(CRect(list.left, top + item.GetHeight() - 1, list.right, top + item.GetHeight()), kBorder);
    }
    const int glyph = (item.expanded || item.children.empty() ? 2 : 0) + (item.hot ? 1 : 0);
    DrawImage(dc, m_images.glyphs[glyph].get(),
              CRect(list.left + indent + 2, top, list.left + indent + 18, row.bottom));

    CRect name(list.left + indent + kHeaderTextIndent, top + 1, list.right - 8, row.bottom - 1);
    int total = 0, online = 0;
    CContactListModel::CountContacts(&item, total, online);
    dc.SelectObject(&m_normal);
    if (total > 0) {
        const std::string count = platform::text::Format(" ( %d / %d )", online, total);
        dc.SetTextColor(item.selected || drop ? text : kSecondary);
        dc.DrawText(count, &name, kLine | platform::gdi::DT_RIGHT);
        name.right -= dc.GetTextExtent(count).cx + 4;
    }
    dc.SelectObject(&m_bold);
    dc.SetTextColor(text);
    dc.DrawText(CContactListModel::GetDisplayName(&item), &name, kLine);
    item.rowRect = row;
    item.textRect = CRect(list.left + indent + kHeaderTextIndent, top, list.right - 2, row.bottom);
}

void CContactListPainter::PaintContactIcon(TPass& pass, const TContactItem& item, const CRect& cell) {
    const TItemData& d = *item.data;
    auto& img = m_images.images;
    auto draw = [&](int image) { DrawImage(pass.dc, img[image].get(), cell); };
    auto user = [&](bool testRule) {
        if (testRule && d.IsTestContact()) {
            draw(imgTestCall);
            draw(imgStatusTestCall);
            return;
        }
        draw(IsOnlineStatus(d.status) ? imgUserOnline : imgUserOffline);
        const int fallback = d.hasCallableNumber ? imgTestCall : imgStatusNone;
        int status = fallback;
        switch (d.status) {
            case 3:
            case 8:
                status = d.hasCapabilities ? imgStatusOnline : fallback;
                break;
            case 4:
                status = d.hasCapabilities ? imgStatusAway : fallback;
                break;
            case 5:
                status = d.hasCapabilities ? imgStatusNotAvailable : fallback;
                break;
            case 6:
                status = d.hasCapabilities ? imgStatusBusy : fallback;
                break;
            case 100:
            case 101:
                status = imgApproval;
                break;
            default:
                break;
        }
        draw(status);
    };
    auto addressBook = [&] { draw(d.CountNumbers() > 0 ? imgAddressBook : imgAddressBookEmpty); };
    if (item.kind == kindContact) {
        if (d.contactType == 2) draw(imgTelephone);
        if (d.contactType == 4) draw(imgOtherKind);
        if (d.contactType == 3) addressBook();
        if (d.contactType == 1) user(true);
    } else if (d.contactType == 1) {
        user(false);
    } else if (d.contactType == 3) {
        addressBook();
    } else {
        draw(imgTestCall);
    }
    if (d.showOverlay) DrawImage(pass.dc, img[imgForwarded].get(), cell);
}

void CContactListPainter::PaintContact(TPass& pass, TContactItem& item, int index, int indent, int top) {
    CDC& dc = pass.dc;
    const CRect& list = pass.list;
    if (!item.data) return;
    const TItemData& d = *item.data;
    const CRect whole(list.left, top, list.right, top + item.GetHeight());
    const CRect row(list.left, top, list.right, top + kRowHeight);
    const bool odd = index % 2 == 1;
    COLORREF text = odd ? m_colours.text2 : m_colours.text1;
    const bool drop = item.dropTarget && pass.state.showDropTarget;
    dc.FillSolidRect(whole, odd ? m_colours.background2 : m_colours.background1);
    if (item.selected) {
        text = m_colours.selectedText;
        dc.FillSolidRect(whole, m_colours.selectedBackground);
    }
    if (drop) {
        text = kDropText;
        dc.FillSolidRect(whole, kDropFill);
        Frame(dc, whole, 2, kDropText);
    }
    if (item.focused && !item.selected && !drop) Frame(dc, whole, 1, kFocusRing);

    const CRect cell(list.left + indent + 4, top, list.left + indent + 20, row.bottom);
    PaintContactIcon(pass, item, cell);

    CRect area(list.left + indent + kTextIndent, top + 1, list.right - 4, row.bottom - 1);
    dc.SelectObject(&m_normal);
    if (!d.speedDial.empty()) {
        dc.SetTextColor(item.selected ? text : kSecondary);
        dc.DrawText(d.speedDial, &area, kLine | platform::gdi::DT_RIGHT);
        area.right -= dc.GetTextExtent(d.speedDial).cx + 2;
        DrawImage(dc, m_images.status[statusSpeedDial].get(), CRect(area.right - 16, top, area.right, row.bottom));
        area.right -= 18;
    }
    item.smsIconRect = {};
    if (d.hasSmsNumber) {
        const CRect icon(area.right - 18, top, area.right, row.bottom);
        DrawImage(dc, m_images.sms ? m_images.sms.get() : m_images.status[statusSms].get(), icon);
        item.smsIconRect = icon;
        area.right = icon.left;
    }
    item.chatIconRect = {};
    if (d.showChatIcon) {
        const int width = item.kind == kindMostUsed ? 16 : 17;
        const CRect icon(area.right - width, top, area.right, row.bottom);
        DrawImage(dc, m_images.status[statusChat].get(), icon);
        item.chatIconRect = icon;
        area.right = icon.left;
    }
    dc.SelectObject(item.expanded ? &m_bold : &m_normal);
    dc.SetTextColor(text);
    dc.DrawText(d.displayName, &area, kLine);
    item.rowRect = row;
    item.textRect = CRect(list.left + indent + kTextIndent, top, list.right - 2, top + (d.contactType == 2 ? 62 : 44));
    if (item.expanded) PaintTile(pass, item, CRect(whole.left + 2, row.bottom + 2, whole.right - 2, whole.bottom - 2));
}

void CContactListPainter::PaintTile(TPass& pass, TContactItem& item, const CRect& tile) {
    CDC& dc = pass.dc;
    const TItemData& d = *item.data;
    dc.FillSolidRect(tile, pass.selectedCount < 2 ? kWhite : m_colours.selectedBackground);
    Frame(dc, tile, 1, kBorder);
    if (d.contactType == 1 && item.kind == kindContact) {
        platform::gdi::BitmapPtr picture = m_pictures ? m_pictures(d.name) : nullptr;
        HBITMAP shown = picture ? picture.get() : m_images.defaultPicture.get();
        platform::gdi::BITMAP info;
        if (platform::gdi::GetBitmapInfo(shown, &info)) {
            const int side = std::min(info.bmWidth, info.bmHeight);
            const CRect source((info.bmWidth - side) / 2, (info.bmHeight - side) / 2, (info.bmWidth + side) / 2,
                               (info.bmHeight + side) / 2);
            dc.AlphaDraw(shown, source, CRect(tile.left + 8, tile.top + 4, tile.left + 56, tile.top + 52));
        }
    }
    const bool pending = d.status == 100 || d.status == 101;
    const bool drawNumbers = item.kind == kindMostUsed || (d.CountNumbers() > 0 && !pending);
    const int drawable = drawNumbers ? d.CountNumbers() : 0;
    int k = 0;
    for (int i = 0; i < kNumberSlots; ++i) {
        item.numberRects[i] = {};
        item.numberIconRects[i] = {};
        if (!drawNumbers || d.numbers[i].empty()) continue;
        const int column = k % 2;
        const int x = (column + 1) * (tile.Width() / 3);
        const int y = tile.top + 2 + 19 * (k / 2);
        dc.SelectObject(&m_underlined);
        const auto extent = dc.GetTextExtent(d.numbers[i]);
        // A number never runs into the call mark of the next column.
        const bool neighbour = column == 0 && k + 1 < drawable;
        const int limit = neighbour ? x + tile.Width() / 3 - 32 : tile.right - 4;
        CRect number(x, y, std::min<int>(x + extent.cx, limit), y + 18);
        dc.SetTextColor(kLink);
        dc.DrawText(d.numbers[i], &number, kLine);
        item.numberRects[i] = number;
        const CRect call(x - 30, y, x - 14, y + 18);
        DrawImage(dc, m_images.numbers[numCall].get(), call);
        item.numberIconRects[i] = call;
        const int icon = d.numberIcons[i];
        if (icon >= 1 && icon < kNumberIconCount)
            DrawImage(dc, m_images.numbers[icon].get(), CRect(x - 14, y, x, y + 18));
        ++k;
    }
    if (item.kind == kindContact && d.contactType == 3 && d.CountNumbers() == 0) {
        dc.SelectObject(&m_normal);
        dc.SetTextColor(kInk);
        CRect box = tile;
        box.OffsetRect(0, 10);
        const std::string message = ListText(806,
                                             "There are no phone numbers available for this contact.\r\nPlease use "
                                             "outlook to add phone numbers to this contact.");
        const size_t cut = message.find("\r\n");
        CRect first(box.left, box.top, box.right, box.top + box.Height() / 2);
        CRect second(box.left, first.bottom, box.right, box.bottom);
        const UINT centred = kLine | platform::gdi::DT_CENTER;
        dc.DrawText(message.substr(0, cut), &first, centred | platform::gdi::DT_BOTTOM);
        if (cut != std::string::npos) dc.DrawText(message.substr(cut + 2), &second, centred);
    }
    if (item.kind == kindMostUsed)
        PaintStatistics(pass, item, CRect(tile.left - 2, tile.top, tile.right + 2, tile.bottom + 2));
}

void CContactListPainter::PaintStatistics(TPass& pass, const TContactItem& item, const CRect& box) {
    CDC& dc = pass.dc;
    const TItemData& d = *item.data;
    dc.SelectObject(&m_small);
    dc.SetTextColor(kSecondary);
    const UINT centred = kLine | platform::gdi::DT_CENTER;
    const std::string calls = StatisticsLine(753, "Total calls: %u   Last call: %s", d.callCount, d.lastCallTime);
    const std::string sms = StatisticsLine(761, "Total sms: %u   Last sms: %s", d.smsCount, d.lastSmsTime);
    if (d.callCount != 0 && d.smsCount != 0) {
        CRect first(box.left + 10, box.bottom - 48, box.right - 10, box.bottom - 26);
        CRect second(box.left + 20, box.bottom - 24, box.right - 20, box.bottom - 4);
        dc.DrawText(calls, &first, centred);
        dc.DrawText(sms, &second, centred);
    } else if (d.callCount != 0 || d.smsCount != 0) {
        CRect line(box.left + 10, box.bottom - 20, box.right - 10, box.bottom - 2);
        dc.DrawText(d.callCount != 0 ? calls : sms, &line, centred);
    }
}

}  // namespace ui::contacts
