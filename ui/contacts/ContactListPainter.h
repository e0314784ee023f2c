#pragma once
// The look of the contact list: colours (from the skin's "contactlist"
// element when it gives them), fonts, the pictures, and the painting of the
// search area, the group and section headers, the rows and the expanded
// tiles. Painting writes each item's row, text, icon and number rectangles
// back into the item, for the hit tests of the window.
#include <functional>
#include <string>

#include "platform/gdi/Gdi.h"
#include "ui/contacts/ContactListImages.h"
#include "ui/contacts/ContactListModel.h"

namespace ui::skin {
class CSkinXml;
}

namespace ui::contacts {

struct TContactListColours {
    platform::gdi::COLORREF text1, text2, background1, background2, selectedText, selectedBackground;
};

// What the window knows at the moment of painting.
struct TContactListPaintState {
    platform::gdi::CRect client;
    int scrollPos = 0;
    // A drag is under way, its drop would be taken and the mouse is inside
    // the list: drop targets are marked.
    bool showDropTarget = false;
};

// A translated text of the list, `fallback` when the string table has none.
std::string ListText(uint32_t id, const char* fallback);

// The layout of the client area: the search area (25 pixels while the
// search box is shown), the "Found:" line (20 more while a filter is set),
// the list below, less the scroll bar at the right while it shows.
platform::gdi::CRect ContactListRect(const platform::gdi::CRect& client, bool searchBoxShown, bool filtered,
                                     int scrollBarWidth);
// The search box inside the search area.
platform::gdi::CRect ContactSearchBoxRect(const platform::gdi::CRect& client);

class CContactListPainter {
public:
    // The decoded display picture of a service user; null when there is none.
    using TPictureSource = std::function<platform::gdi::BitmapPtr(const std::string& userName)>;

    CContactListPainter();
    CContactListPainter(const CContactListPainter&) = delete;
    CContactListPainter& operator=(const CContactListPainter&) = delete;

    // The default colours, then those the skin gives.
    void LoadSkin(const ui::skin::CSkinXml& skin);
    void SetBackgroundColor(platform::gdi::COLORREF colour) { m_colours.background1 = colour; }
    const TContactListColours& Colours() const { return m_colours; }
    void SetPictureSource(TPictureSource source) { m_pictures = std::move(source); }

    // Paints the whole client area (the list rectangle comes from the
    // model's search and filter state and `scrollBarWidth`).
    void Paint(platform::gdi::CDC& dc, CContactListModel& model, const TContactListPaintState& state,
               int scrollBarWidth = 0);

    platform::gdi::CFont& NormalFont() { return m_normal; }
    platform::gdi::CFont& BoldFont() { return m_bold; }

private:
    struct TPass;
    void PaintList(TPass& pass, const std::vector<TContactItem*>& list, int indent);
    void PaintHeader(TPass& pass, TContactItem& item, int indent, int top);
    void PaintContact(TPass& pass, TContactItem& item, int index, int indent, int top);
    void PaintContactIcon(TPass& pass, const TContactItem& item, const platform::gdi::CRect& cell);
    void PaintTile(TPass& pass, TContactItem& item, const platform::gdi::CRect& tile);
    void PaintStatistics(TPass& pass, const TContactItem& item, const platform::gdi::CRect& box);
    void DrawImage(platform::gdi::CDC& dc, platform::gdi::HBITMAP image, const platform::gdi::CRect& cell);

    TContactListColours m_colours{};
    platform::gdi::CFont m_normal;
    platform::gdi::CFont m_underlined;
    platform::gdi::CFont m_bold;
    platform::gdi::CFont m_small;
    TContactListImages m_images;
    bool m_imagesDrawn = false;
    TPictureSource m_pictures;
};

}  // namespace ui::contacts
