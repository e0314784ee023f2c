#pragma once
// A small panel ("SkinHtml") that shows its window text as simple HTML on
// a skin-coloured background with a one-pixel border and a flat close box
// in its top right corner. Closing it and clicking its links are told to
// its owner; the panel opens no link itself.
#include <string>

#include "ui/controls/CustomCtrl.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

class CSkinHtml;

class ISkinHtml {
public:
    virtual void OnSkinHtmlClose(CSkinHtml* panel) { (void)panel; }
    virtual void OnSkinHtmlLink(CSkinHtml* panel, const std::string& target) {
        (void)panel;
        (void)target;
    }

protected:
    ~ISkinHtml() = default;
};

class CSkinHtml : public CCustomCtrl {
public:
    static constexpr const char* kClassName = "SkinHtml";
    static constexpr int kCloseBox = 16;

    CSkinHtml();

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent,
                const std::string& html = {});
    // The look from the skin element `id` under `viewPath`: "Enabled",
    // "bkcolor", "textcolor", "bkimage" and "bordercolor".
    void LoadFromSkin(const std::string& viewPath, const std::string& id);
    void SetOwner(ISkinHtml* owner) { m_owner = owner; }
    void SetTag(void* tag) { m_tag = tag; }
    void* GetTag() const { return m_tag; }
    bool IsEnabled() const { return m_enabled; }
    platform::gdi::COLORREF GetBkColor() const { return m_bkColor; }
    platform::gdi::COLORREF GetBorderColor() const { return m_borderColor; }
    const platform::gdi::CRect& GetCloseBox() const { return m_closeBox; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void Paint();
    void OnLButtonUp(platform::gdi::CPoint point);
    bool OnSetCursor();

    CHtmlDraw m_renderer;
    platform::gdi::COLORREF m_bkColor;
    platform::gdi::COLORREF m_textColor;
    std::string m_bkImage;
    bool m_hasBorderColor = false;
    platform::gdi::COLORREF m_borderColor;
    platform::gdi::CRect m_closeBox;
    ISkinHtml* m_owner = nullptr;
    void* m_tag = nullptr;
    bool m_enabled = false;
};

}  // namespace ui::controls
