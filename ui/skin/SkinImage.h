#pragma once
// Images of a skin view: decorations without windows. CSkinImage is the
// record a skinned dialog keeps for each image element of its view;
// CSkinImageV2 reads its own attributes from the skin document and lays
// itself out against the window it decorates, following its anchors.
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

namespace ui::controls {
class CGdiImage;
}

namespace ui::skin {

class CSkinDialog;
class CSkinXml;

using platform::gdi::CDC;
using platform::gdi::CRect;
using platform::gdi::HBITMAP;

class CSkinImage {
public:
    explicit CSkinImage(CSkinDialog* owner);
    virtual ~CSkinImage();
    CSkinImage(const CSkinImage&) = delete;
    CSkinImage& operator=(const CSkinImage&) = delete;

    // Stores the name and takes the image's size from the skin.
    void SetImageFile(const std::string& name);
    void Reset(HBITMAP bitmap, platform::gdi::COLORREF transparent);

    const std::string& GetImageFile() const { return m_file; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    CSkinDialog* GetOwner() const { return m_owner; }
    // The picture loaded with the name (null when it did not load).
    ui::controls::CGdiImage* GetImage() const { return m_image.get(); }

    CRect m_rect{-1, -1, -1, -1};  // where the image was last drawn

private:
    std::string m_file;
    int m_width = 0;
    int m_height = 0;
    CSkinDialog* m_owner;
    std::unique_ptr<ui::controls::CGdiImage> m_image;
};

class CSkinImageV2 {
public:
    CSkinImageV2() = default;
    ~CSkinImageV2();
    CSkinImageV2(const CSkinImageV2&) = delete;
    CSkinImageV2& operator=(const CSkinImageV2&) = delete;

    // Reads the element (path, id) against the owner's client area, less
    // `reservedBottom` (the status bar of the main view); loads its picture.
    bool LoadFromSkin(CSkinXml& skin, platform::win::HWND owner, const std::string& path, const std::string& id,
                      int reservedBottom = 0);
    int GetImageWidth() const { return m_imageWidth; }
    int GetImageHeight() const { return m_imageHeight; }
    // The rectangle the image takes in a window whose client area (less
    // the reserved height) is `current`.
    CRect ComputeRect(const CRect& current) const;
    void Draw(CDC* dc, platform::win::HWND window);
    void FreeBitmap();

    const std::string& GetFile() const { return m_file; }
    HBITMAP GetBitmap() const { return m_bitmap; }

private:
    std::string m_file;
    HBITMAP m_bitmap = nullptr;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    CRect m_reference;
    int m_reservedBottom = 0;
    int m_left = -1, m_top = -1, m_right = -1, m_bottom = -1, m_width = -1, m_height = -1;
    bool m_anchorLeft = false, m_anchorTop = false, m_anchorRight = false, m_anchorBottom = false,
         m_anchorWidth = false, m_anchorHeight = false;
};

class CSkinImageV2List {
public:
    CSkinImageV2List() = default;
    ~CSkinImageV2List() { RemoveAll(); }
    CSkinImageV2List(const CSkinImageV2List&) = delete;
    CSkinImageV2List& operator=(const CSkinImageV2List&) = delete;

    bool LoadFromSkin(CSkinXml& skin, platform::win::HWND owner, const std::string& viewPath, const std::string& viewId,
                      int reservedBottom = 0);
    void Draw(CDC* dc, platform::win::HWND window);
    void RemoveAll();
    size_t GetSize() const { return m_images.size(); }
    CSkinImageV2* GetAt(size_t i) const { return m_images[i].get(); }

private:
    std::vector<std::unique_ptr<CSkinImageV2>> m_images;
};

}  // namespace ui::skin
