#pragma once
// The telephone-number entry with the flag of the number's country: a white
// box holding a flag button (its popup lists every country), the number's
// edit and, in the history variant, a history button. While the user types a
// number in international form ("+" or the signed-on user's international
// access prefix) the flag follows its leading digits; any other text shows
// the control's own country. Picking a country writes "+" and its calling
// code. GetNumber normalises the number for the country shown.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/controls/Edit.h"
#include "ui/controls/DropButton.h"
#include "ui/countries/CountryCtrl.h"
#include "ui/history/HistoryBtn.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/PaintBackground.h"

namespace ui::countries {

using platform::win::LPARAM;
using platform::win::LRESULT;
using platform::win::UINT;
using platform::win::WPARAM;

// What the buttons tell their parent (the high word of WM_COMMAND's wParam).
inline constexpr UINT kChosenNotification = 0x100;

// The country of the signed-on user (0 when nobody is signed on), asked by
// the entries to know the international access prefix; installed by the
// main window. Returns the query it replaces.
using SignedOnCountryQuery = std::function<int32_t()>;
SignedOnCountryQuery SetSignedOnCountryQuery(SignedOnCountryQuery query);

class CCountryBtn : public ui::controls::CDropButton {
public:
    static constexpr const char* kClassName = "CountryBtn";

    CCountryBtn();
    ~CCountryBtn() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    // Makes the popup list, once (its countries come with its first use).
    void Init();
    void SetCountry(int32_t country);
    int32_t GetCountry() const { return m_country; }
    // The popup list, filled with the countries at the first call.
    CCountryListBox* GetListBox();
    // The popup list's window (null before Init), filled or not.
    platform::win::HWND GetListWindow() const { return m_list ? m_list->GetSafeHwnd() : nullptr; }
    // A read-only button shows only its flag and opens nothing.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static constexpr int32_t kNoCountry = INT32_MIN;

    void PaintFace(platform::gdi::CDC& dc, const platform::gdi::RECT& client) override;
    bool CanDrop() const override { return !m_readOnly; }
    void Drop() override;
    LRESULT OnChosen() override;

    int32_t m_country = kNoCountry;
    ui::controls::CGdiImage m_flagCell;
    std::unique_ptr<CCountryListBox> m_list;
    bool m_listFilled = false;
    bool m_createdByCreate = false;
    bool m_readOnly = false;
};

class CCountryCombo : public platform::win::CWindow, public ui::skin::CPaintBackground {
public:
    static constexpr const char* kClassName = "CountryCombo";
    static constexpr int kEditId = 1001;
    static constexpr int kButtonId = 1002;
    static constexpr int kFlagAreaWidth = 31;

    CCountryCombo();
    ~CCountryCombo() override;

    bool Create(platform::win::DWORD style, const platform::gdi::RECT& rect, platform::win::HWND parent, int id);
    // The control's own country: its flag, and "+" and its calling code in
    // the edit.
    void SetCountry(int32_t country);
    int32_t GetCountry() const { return m_country; }
    // The number normalised for the country shown, with "+"; as typed when
    // Shift is held or when it does not normalise.
    std::string GetNumber() const;
    platform::win::CEdit* GetEdit() { return m_edit.get(); }
    platform::win::CEdit* GetNumberEdit() { return m_edit.get(); }
    CCountryBtn* GetButton() { return m_button.get(); }
    CCountryListBox* GetCountryList() { return m_button ? m_button->GetListBox() : nullptr; }
    CCountryListBox* GetCountryListBox() { return GetCountryList(); }
    platform::win::HWND GetCountryListWindow() const { return m_button ? m_button->GetListWindow() : nullptr; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The entry's own look: white inside a one-pixel frame, a divider right
    // of the flag.
    void Paint(platform::gdi::CDC* dc) override;

protected:
    virtual void CreateChildren();
    virtual void Layout();
    // The height of one line of the control's font.
    int TextHeight() const;
    // The edit's width to the right of the flag area.
    virtual int EditWidthLeftOut() const { return 8; }
    void OnNumberChange();
    void OnCountryChosen();
    // The edit takes the focus with the caret after its text.
    void PutCaretAtEnd();

    int32_t m_country = 0;
    std::unique_ptr<CCountryBtn> m_button;
    std::unique_ptr<platform::win::CEdit> m_edit;
    platform::gdi::CBrush m_brush;
    platform::gdi::COLORREF m_background = platform::gdi::RGB(255, 255, 255);
    platform::gdi::RECT m_flagArea{};
    bool m_hover = false;

private:
    void OnPaint();
};

// The number entry with a history button at its right that offers the
// numbers entered before (kept in the user's profile, newest first, ten).
class CCountryHistoryCombo : public CCountryCombo {
public:
    static constexpr int kHistoryId = 1003;
    static constexpr int kHistoryAreaWidth = 13;

    ui::history::CHistoryBtn* GetHistoryButton() { return m_history.get(); }
    // Reads the stored numbers of `section` into the history button's list.
    void LoadHistory(const std::string& section, const std::string& prefix);
    void SaveHistory();
    // Puts `number` at the top of the history and stores it.
    void AddToHistory(const std::string& number);
    // Empties the list; what is stored stays (until LoadHistory names a
    // section again, nothing is stored).
    void ClearHistory();
    const std::vector<std::string>& GetHistory() const { return m_entries; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(platform::gdi::CDC* dc) override;

protected:
    void CreateChildren() override;
    void Layout() override;
    int EditWidthLeftOut() const override { return 28; }
    void OnHistoryChosen();

private:
    std::unique_ptr<ui::history::CHistoryBtn> m_history;
    platform::gdi::RECT m_historyArea{};
    std::string m_section;
    std::string m_prefix;
    std::vector<std::string> m_entries;
};

}  // namespace ui::countries
