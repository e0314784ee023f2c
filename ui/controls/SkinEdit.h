#pragma once
// The text fields of a skin view: the edit of the EditBox and TextBox
// elements with a read-only state that keeps the window enabled, the
// transparent statics of the static and staticv2 elements, and "SkinText",
// which reads its colours and background picture from the skin itself.
#include <cstdint>
#include <string>

#include "platform/win/controls/Edit.h"
#include "platform/win/controls/Static.h"
#include "ui/skin/SkinLayout.h"

namespace ui::controls {

class CSkinEdit : public platform::win::CEdit {
public:
    CSkinEdit();
    ~CSkinEdit() override;

    // Makes the edit flat, visible, reached by Tab and scrolling sideways.
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id,
                const std::string& text = {});
    bool SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height);
    void SetTextColor(platform::gdi::COLORREF colour);
    void SetBkColor(platform::gdi::COLORREF colour);
    // Read-only still takes the focus and lets the mouse select, but
    // refuses every key, paste and right click.
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    platform::gdi::COLORREF GetTextColor() const { return m_textColor; }
    platform::gdi::COLORREF GetBkColor() const { return m_bkColor; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    // The skin's text and field colours.
    bool OwnColours(platform::gdi::COLORREF* text, platform::gdi::COLORREF* field) const override;

private:
    platform::gdi::CFont m_font;
    platform::gdi::COLORREF m_bkColor;
    platform::gdi::COLORREF m_textColor;
    bool m_editable = true;
};

// True for the messages a read-only field swallows: keys, typed
// characters, right clicks and paste.
bool IsRefusedWhileReadOnly(platform::win::UINT message);

class CSkinStatic : public platform::win::CStatic {
public:
    CSkinStatic();
    ~CSkinStatic() override;

    bool SetSkinFont(const void* fontData, uint32_t fontDataSize, const std::string& faceName, int height);
    void SetTextColor(platform::gdi::COLORREF colour);
    void SetBkColor(platform::gdi::COLORREF colour);

protected:
    // The text over the parent's pixels (no background of its own).
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    platform::gdi::CFont m_font;
    platform::gdi::COLORREF m_bkColor;
    platform::gdi::COLORREF m_textColor;
};

// A transparent static that has its parent repaint behind it whenever its
// text changes, so that changing texts leave no traces.
class CSkinStaticV2 : public CSkinStatic {
public:
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
};

class CSkinText : public platform::win::CWindow, public ui::skin::ISkinContentWidth {
public:
    static constexpr const char* kClassName = "SkinText";

    CSkinText();
    ~CSkinText() override;

    bool Create(const std::string& text, platform::win::DWORD style, const platform::gdi::RECT& rect,
                platform::win::HWND parent);
    // Colours "bkcolor" and "textcolor" and picture "bkimage" of the skin
    // element (path, id); what the skin leaves out keeps its default.
    void LoadFromSkin(const std::string& path, const std::string& id);

    platform::gdi::COLORREF GetBkColor() const { return m_bkColor; }
    platform::gdi::COLORREF GetTextColor() const { return m_textColor; }
    const std::string& GetBkImage() const { return m_bkImage; }
    bool IsHovering() const { return m_hovering; }
    bool IsPressed() const { return m_pressed; }
    // The width of the text with its margins as last drawn.
    int GetContentWidth() const override { return m_contentWidth; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void Reset();
    void PaintBackground(platform::gdi::CDC& dc, const platform::gdi::RECT& client);
    void Paint();
    void OnMouseMove(platform::gdi::POINT point);
    void Measure(platform::gdi::CDC& dc, const std::string& text);

    platform::gdi::COLORREF m_bkColor;
    platform::gdi::COLORREF m_textColor;
    std::string m_bkImage;
    bool m_hovering = false;
    bool m_pressed = false;
    int m_contentWidth = 0;
};

}  // namespace ui::controls
