#pragma once
// The wizard that verifies one phone number of the signed-on user with the
// service's verification server: it asks which numbers are verified (and
// jumps to its last page for one of them), lets the user choose how to get
// a four-digit code (text message, phone call, a code received earlier),
// has the typed code checked, and confirms. StartNumberVerificationWizard
// returns true only when it ends with Finish on the last page, which it
// reaches only when the service accepted a code or lists the number.
//
// The sheet is a dialog of its own with the page area above Back, Next (or
// Finish) and Cancel. A page accepts or refuses its activation; a refusing
// page passes the move on to the next page in the same direction.
// Verification callbacks and timers come on other threads with the
// framework lock held; they change the shared state and reach windows only
// through posted or sent messages.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "account/verification/VerificationTasks.h"
#include "framework/core/timers/TimersV2.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/LabelControls.h"

namespace ui::account {

inline constexpr int ID_WIZBACK = 0x3023;
inline constexpr int ID_WIZNEXT = 0x3024;
inline constexpr int ID_WIZFINISH = 0x3025;
inline constexpr uint32_t PSWIZB_BACK = 1;
inline constexpr uint32_t PSWIZB_NEXT = 2;
inline constexpr uint32_t PSWIZB_FINISH = 4;
inline constexpr platform::win::UINT PSM_SETWIZBUTTONS = platform::win::WM_USER + 112;

class CWizardSheet;

// The state every page of the running wizard shares.
class CVerifyWizardState {
public:
    enum EMethod : int32_t { kSms = 0, kNarrator = 1, kHaveCode = 2, kVerified = 3 };
    static CVerifyWizardState& GetInstance();

    int32_t m_method GUARDED_BY(TAV_FRAMEWORK_MUTEX) = kSms;
    std::string m_userName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_productNumber GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_phoneNumber GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_code GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CWizardSheet* m_sheet GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;

    // Posts the buttons to the sheet (from any thread).
    void SetWizardButtons(uint32_t flags);

    // The country the main window dials in (numbers the service lists are
    // compared in its international form); the timers of the code pages
    // (null: the framework's).
    void SetDialCountry(int32_t country);
    int32_t GetDialCountry() const;
    void SetTimers(Tav::Ng::TimersV2::Timers* timers);
    Tav::Ng::TimersV2::Timers& Timers() const;

private:
    int32_t m_dialCountry GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    Tav::Ng::TimersV2::Timers* m_timers GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
};

// One page: a dialog inside the sheet.
class CWizardPage : public platform::win::CDialog {
public:
    enum EKind : int32_t { kFirst = 1, kMiddle = 2, kLast = 3 };
    CWizardPage(EKind kind, platform::win::DialogTemplate dialogTemplate);
    ~CWizardPage() override;

    bool Make(platform::win::HWND sheet);
    EKind Kind() const { return m_kind; }
    const std::string& Caption() const { return Template().caption; }

    // The sheet's calls. OnSetActive false refuses the activation; the
    // base sets the buttons of the page's kind.
    virtual bool OnSetActive();
    virtual bool OnKillActive() { return true; }
    // -1 keeps the page; 0 moves on.
    virtual int OnWizardNext() { return 0; }
    virtual bool OnWizardFinish();
    virtual void OnWizardCancel() {}

    void OnOK() override {}
    void OnCancel() override;

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;
    ui::controls::CGdiImageCtrl& Picture(int id);
    void ShowPicture(int id, uint32_t png);
    bool OnGuiThread() const { return platform::win::GetCurrentThreadId() == m_guiThread; }
    platform::win::BOOL OnInitDialog() override;

    platform::win::DWORD m_guiThread = 0;

private:
    EKind m_kind;
    std::vector<std::pair<int, std::unique_ptr<ui::controls::CGdiImageCtrl>>> m_pictures;
};

class CWizardSheet : public ui::controls::CCaptionDialog {
public:
    static constexpr platform::win::UINT kNextPageMessage = platform::win::WM_APP + 1;

    CWizardSheet();
    ~CWizardSheet() override;

    void AddPage(std::unique_ptr<CWizardPage> page);
    int Run(platform::win::HWND owner) { return CDialog::DoModal(owner); }

    int GetActiveIndex() const { return m_active; }
    CWizardPage* GetActivePage() const;
    CWizardPage* GetPage(size_t index) const { return index < m_pages.size() ? m_pages[index].get() : nullptr; }
    // Makes the page after the active one active (from any thread).
    void NextPage();
    // Moves to `index` or, when it refuses, on in the same direction.
    bool SetActivePage(int index);
    uint32_t GetButtons() const { return m_buttons; }
    int GetEndResult() const { return m_endResult; }

    platform::win::BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void ApplyButtons(uint32_t flags);
    void Finish(int result);

    std::vector<std::unique_ptr<CWizardPage>> m_pages;
    int m_active = -1;
    uint32_t m_buttons = 0;
    int m_endResult = 0;
    platform::win::DWORD m_guiThread = 0;
};

// The first page: the choice of method, after the verified-numbers request.
class CVerifyWizardPageVerificationMethod : public CWizardPage, public Task::Verification::IGetVerifiedNumbers {
public:
    enum : int {
        kSmsRadioId = 1764,
        kCallRadioId = 1765,
        kCodeRadioId = 1767,
        kErrorPictureId = 1793,
        kErrorTextId = 1794
    };
    CVerifyWizardPageVerificationMethod();
    ~CVerifyWizardPageVerificationMethod() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    void OnWizardCancel() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    void OnVerifiedNumbers(const std::vector<std::string>& numbers) override;
    void OnNoVerifiedNumbers() override;
    void OnVerifiedNumbersFailed(const std::string& text) override;

    bool HasPendingTask() const;

private:
    void CancelTask();
    void ShowError(const std::string& text);

    ICancelable* m_task GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    int m_choice = 0;
    std::string m_errorText;
};

// The last page: the confirmation.
class CVerifyWizardPageVerificationReady : public CWizardPage {
public:
    enum : int { kTextId = 1780, kPictureId = 1787 };
    CVerifyWizardPageVerificationReady();
    bool OnSetActive() override;
};

// Runs the wizard modal over `owner`; false at once for a number that is
// not a valid one.
bool StartNumberVerificationWizard(const std::string& userName, int32_t productNumber, const std::string& phoneNumber,
                                   platform::win::HWND owner = nullptr);

// The pages in their order, for the entry function and the tests.
std::unique_ptr<CWizardSheet> MakeVerificationWizard();

// Whether `number` may be verified (digits after cleaning, a known country).
bool IsVerifiableNumber(const std::string& number);

// The verification wizard's method and ready pages.
std::vector<platform::win::DialogTemplate> VerifyWizardTemplates();

}  // namespace ui::account
