#include "ui/skin/SkinImage.h"

#include "platform/win/WindowDisplay.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinXml.h"

namespace ui::skin {

namespace gdi = platform::gdi;
namespace win = platform::win;

namespace {

constexpr gdi::COLORREF kMagenta = gdi::RGB(255, 0, 255);

// Images of a package skin are named relative to the folder of its
// "skin.xml".
std::string PackageName(const CSkinXml& skin, const std::string& name) {
    return skin.HasPackage() ? g_skinPackageFolder + name : name;
}

// One axis of a view image: low edge, high edge and size as the skin gives
// them (-1 = not given), the picture's own size, the change of the window's
// extent (d) and its ratio (s), and the three anchors of the axis.
void LayOutAxis(int lo, int hi, int size, int imageSize, double d, double s, bool anchorLo, bool anchorHi,
                bool anchorSize, double& outLo, double& outHi) {
    double L = lo, R = hi;
    if (lo != -1 && hi != -1) {
    } else if (lo != -1) {
        R = size != -1 ? lo + size : lo + imageSize;
    } else if (hi != -1 && size != -1) {
        L = hi - size;
    } else if (hi != -1) {
        L = hi - imageSize;
    } else {
        L = 0, R = imageSize;
    }
    const int w = TruncateToInt(R - L);
    if (anchorLo && anchorHi) {
        R += d;
    } else if (anchorHi && anchorSize) {
        R += d;
        L = R - w;
    } else if (anchorLo && anchorSize) {
        R = L + w;
    } else if (anchorSize) {
    } else if (anchorLo) {
        R = R * s;
    } else if (anchorHi) {
        L = L * s;
        R += d;
    } else {
        L = L * s;
        R = R * s;
    }
    outLo = L, outHi = R;
}

}  // namespace

CSkinImage::CSkinImage(CSkinDialog* owner) : m_owner(owner) {}
CSkinImage::~CSkinImage() = default;

void CSkinImage::SetImageFile(const std::string& name) {
    m_file = name;
    auto image = std::make_unique<ui::controls::CGdiImage>();
    CSkinXml& skin = CSkinXml::GetInstance();
    if (skin.LoadImage(PackageName(skin, name), image.get(), nullptr)) {
        m_width = image->GetWidth();
        m_height = image->GetHeight();
        m_image = std::move(image);
    } else {
        m_width = m_height = 0;
        m_image.reset();
    }
}

void CSkinImage::Reset(HBITMAP bitmap, gdi::COLORREF /*transparent*/) {
    if (bitmap != nullptr) m_file.clear();
}

CSkinImageV2::~CSkinImageV2() { FreeBitmap(); }

void CSkinImageV2::FreeBitmap() {
    if (m_bitmap != nullptr) gdi::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
}

bool CSkinImageV2::LoadFromSkin(CSkinXml& skin, win::HWND owner, const std::string& path, const std::string& id,
                                int reservedBottom) {
    gdi::RECT client{};
    if (owner != nullptr) win::GetClientRect(owner, &client);
    m_reference = client;
    m_reservedBottom = reservedBottom;
    m_reference.bottom -= reservedBottom;
    if (!skin.GetAttributeById(path, id, "bitmap", m_file) && !skin.GetAttributeById(path, id, "image", m_file) &&
        !skin.GetAttributeById(path, id, "file", m_file))
        return false;
    const struct {
        const char* name;
        int* field;
    } coordinates[] = {{"left", &m_left},     {"top", &m_top},     {"right", &m_right},
                       {"bottom", &m_bottom}, {"width", &m_width}, {"height", &m_height}};
    for (const auto& c : coordinates) {
        std::string value;
        if (skin.GetAttributeById(path, id, c.name, value)) *c.field = ResolveImageCoordinate(value, m_reference);
    }
    std::string anchor;
    if (skin.GetAttributeById(path, id, "anchor", anchor)) {
        anchor = SkinLower(anchor);
        auto has = [&](const char* word) { return anchor.find(word) != std::string::npos; };
        m_anchorLeft = has("left"), m_anchorTop = has("top"), m_anchorRight = has("right");
        m_anchorBottom = has("bottom"), m_anchorWidth = has("width"), m_anchorHeight = has("height");
    }
    if (skin.GetVersion() < 2) {
        if (!m_anchorWidth && !m_anchorRight) m_anchorLeft = m_anchorWidth = true;
        if (m_width == -1 && m_right == -1) m_anchorWidth = true;
        if (!m_anchorHeight && !m_anchorBottom) m_anchorTop = m_anchorHeight = true;
        if (m_height == -1 && m_bottom == -1) m_anchorHeight = true;
    }
    // The picture is loaded with the element, so that the view draws what
    // it declares.
    FreeBitmap();
    ui::controls::CGdiImage image;
    if (skin.LoadImage(PackageName(skin, m_file), &image, nullptr)) {
        m_imageWidth = image.GetWidth();
        m_imageHeight = image.GetHeight();
        m_bitmap = image.GetHBitmap();
    }
    return true;
}

CRect CSkinImageV2::ComputeRect(const CRect& current) const {
    const double dW = current.Width() - m_reference.Width();
    const double dH = current.Height() - m_reference.Height();
    const double sx = m_reference.Width() != 0 ? static_cast<double>(current.Width()) / m_reference.Width() : 1.0;
    const double sy = m_reference.Height() != 0 ? static_cast<double>(current.Height()) / m_reference.Height() : 1.0;
    double L = 0, R = 0, T = 0, B = 0;
    LayOutAxis(m_left, m_right, m_width, m_imageWidth, dW, sx, m_anchorLeft, m_anchorRight, m_anchorWidth, L, R);
    LayOutAxis(m_top, m_bottom, m_height, m_imageHeight, dH, sy, m_anchorTop, m_anchorBottom, m_anchorHeight, T, B);
    const int x = TruncateToInt(L), y = TruncateToInt(T);
    return CRect(x, y, TruncateToInt(x + (R - L)), TruncateToInt(y + (B - T)));
}

void CSkinImageV2::Draw(CDC* dc, win::HWND window) {
    gdi::RECT client{};
    win::GetClientRect(window, &client);
    CRect current(client);
    current.bottom -= m_reservedBottom;
    const CRect r = ComputeRect(current);
    if (m_bitmap != nullptr)
        DrawTransparentBitmapStretched(dc, m_bitmap, kMagenta, r.left, r.top, r.Width(), r.Height());
}

bool CSkinImageV2List::LoadFromSkin(CSkinXml& skin, win::HWND owner, const std::string& viewPath,
                                    const std::string& viewId, int reservedBottom) {
    RemoveAll();
    std::vector<std::string> ids;
    skin.GetChildIds(viewPath, viewId, "image", ids);
    for (const std::string& id : ids) {
        if (!id.empty() && id[0] == '#') continue;
        auto image = std::make_unique<CSkinImageV2>();
        if (image->LoadFromSkin(skin, owner, viewPath + "/image", id, reservedBottom))
            m_images.push_back(std::move(image));
    }
    return !m_images.empty();
}

void CSkinImageV2List::Draw(CDC* dc, win::HWND window) {
    for (auto& image : m_images) image->Draw(dc, window);
}

void CSkinImageV2List::RemoveAll() { m_images.clear(); }

}  // namespace ui::skin
