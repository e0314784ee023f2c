#pragma once
// Self-drawn controls for the tab pages of the logon dialog, the getting-
// started wizard and the audio, bandwidth and test-call dialogs: a check
// box and a radio button on their page's background, a drag slider, a
// progress bar that turns from green through yellow to red above a
// threshold, and a read-only text field. There are no visual styles here:
// each draws itself in the program's own look.
#include <string>

#include "platform/win/controls/Control.h"
#include "ui/controls/ControlBase.h"

namespace ui::controls {

// What the check box and the radio button share.
class CMyButtonBase : public CControlBase {
public:
    bool Create(const platform::gdi::RECT& rect, platform::win::HWND parent, int id, platform::win::DWORD style);
    void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }
    // The dialog whose page the control stands on (its background).
    void SetLogonDialog(platform::win::HWND dialog) { m_logonDlg = dialog; }
    void SetWizard(platform::win::HWND wizard) { m_wizard = wizard; }
    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    // The theme state of the table both share (1..8: normal, hot,
    // pressed, disabled; then the same checked).
    int ThemeState() const;
    // Made for a dialog template's button: its place, id, text and the
    // style bits that apply (visible, disabled, tab stop). Null when
    // it cannot be made.
    platform::win::HWND CreateForItem(platform::win::HWND parent, const platform::gdi::RECT& rect, int id,
                                      platform::win::DWORD style, const std::string& text);

    platform::win::LRESULT ControlProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                       platform::win::LPARAM lParam) override;

protected:
    explicit CMyButtonBase(std::string className) : CControlBase(std::move(className)) {}
    // The change a click makes: true when the state changed.
    virtual bool Clicked() = 0;
    virtual void DrawGlyph(platform::gdi::CDC& dc, const platform::gdi::RECT& cell, unsigned state) = 0;
    virtual platform::win::LRESULT DialogCode() const;

    bool m_checked = false;

private:
    void Paint();
    void OnMouseMove(platform::gdi::POINT point);
    void OnMouseLeave();
    void OnLButtonDown();
    void OnLButtonUp();
    // A click's change, told to the parent as BN_CLICKED (none when disabled).
    void Click();

    platform::win::HWND m_logonDlg = nullptr;
    platform::win::HWND m_wizard = nullptr;
    bool m_hover = false;
    bool m_pressed = false;
};

class CMyCheckBox : public CMyButtonBase {
public:
    CMyCheckBox() : CMyButtonBase("MyCheckBox") {}
    ~CMyCheckBox() override;

protected:
    bool Clicked() override;
    void DrawGlyph(platform::gdi::CDC& dc, const platform::gdi::RECT& cell, unsigned state) override;
};

class CMyRadioButton : public CMyButtonBase {
public:
    CMyRadioButton() : CMyButtonBase("MyRadioButton") {}
    ~CMyRadioButton() override;

protected:
    bool Clicked() override;
    void DrawGlyph(platform::gdi::CDC& dc, const platform::gdi::RECT& cell, unsigned state) override;
    platform::win::LRESULT DialogCode() const override;
};

class CMySliderCtrl : public CControlBase {
public:
    static constexpr int kThumbWidth = 7;

    CMySliderCtrl() : CControlBase("MySliderCtrl") {}
    ~CMySliderCtrl() override;
    bool Create(const platform::gdi::RECT& rect, platform::win::HWND parent, int id, platform::win::DWORD style);

    int GetThumbX() const { return m_thumbX; }
    bool IsDragging() const { return m_dragging; }
    bool IsHover() const { return m_hover; }
    platform::gdi::CRect GetTrackRect() const { return m_trackRect; }
    platform::gdi::CRect GetThumbRect() const { return m_thumbRect; }

    platform::win::LRESULT ControlProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                       platform::win::LPARAM lParam) override;

private:
    void Layout();
    void Paint();
    void MoveThumb(int x);
    void OnLButtonDown(platform::gdi::POINT point);
    void OnMouseMove(platform::gdi::POINT point);

    bool m_hover = false;
    bool m_dragging = false;
    int m_thumbX = 5;
    platform::gdi::CRect m_trackRect;
    platform::gdi::CRect m_thumbRect;
};

class CMyProgressCtrl : public platform::win::CControl {
public:
    static constexpr platform::gdi::COLORREF kGreen = platform::gdi::RGB(30, 210, 30);

    CMyProgressCtrl() = default;
    ~CMyProgressCtrl() override;
    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    void SetRange(int lower, int upper, int threshold);
    void SetPos(int position);
    int GetPos() const { return m_position; }
    int GetThreshold() const { return m_threshold; }
    // The colour of the column `x` pixels into the ramp of `width` pixels
    // (green to yellow, then yellow to red).
    static platform::gdi::COLORREF RampColour(int x, int width);

    const char* ClassName() const override { return "msctls_progress32"; }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    void Paint(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    int m_threshold = 70;
};

class CMyEditCtrl : public CControlBase {
public:
    CMyEditCtrl() : CControlBase("MyEditCtrl") {}
    ~CMyEditCtrl() override;
    bool Create(const platform::gdi::RECT& rect, platform::win::HWND parent, int id, platform::win::DWORD style);
    // Sets the text and repaints when it differs; true when it did.
    virtual bool SetText(const std::string& text);
    platform::gdi::CRect GetTextRect() const { return m_textRect; }

    platform::win::LRESULT ControlProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                       platform::win::LPARAM lParam) override;

private:
    void Paint();
    platform::gdi::CRect m_textRect;
};

}  // namespace ui::controls
