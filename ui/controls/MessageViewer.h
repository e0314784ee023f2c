#pragma once
// A borderless, top-most popup that shows one message (a bold title over
// a word-wrapped text) with a small close box in its corner. It opens at
// the mouse, grows downwards until the whole text fits (never wider than
// 320 pixels) and can be dragged by any point.
#include <string>

#include "platform/win/WindowDisplay.h"
#include "ui/controls/WindowDrag.h"

namespace ui::controls {

class CMessageViewer : public platform::win::CWindow {
public:
    static constexpr int kWidth = 320;
    static constexpr int kInitialHeight = 170;
    static constexpr int kMargin = 10;
    static constexpr int kBodyTop = 30;

    CMessageViewer();
    ~CMessageViewer() override;

    // Centred over the owner, hidden.
    bool Create(platform::win::HWND owner);
    void ShowMessage(const std::string& title, const std::string& text);
    void ShowMessageW(const std::string& title, const std::u16string& text);
    void ShowAtCursor();
    void SetBkColor(platform::gdi::COLORREF colour);

    const std::string& GetTitle() const { return m_title; }
    // What the body shows (the wide text when there is one).
    std::string GetShownText() const;
    platform::gdi::CRect GetCloseBox() const { return m_closeBox; }
    platform::gdi::COLORREF GetBkColor() const { return m_bkColor; }
    // The height the title, the margins and the wrapped text need.
    int NeededHeight();

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void Paint();
    int TitleHeight(platform::gdi::CDC& dc, int width) const;
    int BodyTop(platform::gdi::CDC& dc, int width) const;

    std::string m_title;
    std::string m_text;
    std::u16string m_wideText;
    platform::gdi::CRect m_closeBox;
    platform::gdi::COLORREF m_bkColor;
    CWindowDrag m_drag;
};

}  // namespace ui::controls
