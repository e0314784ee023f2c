#pragma once
// The small modal waiting window a dialog shows while work runs elsewhere:
// one line of text, a looping animation and, when asked for, an "Abort"
// button. It does not watch the work: its owner calls Finish with a result
// code (from any thread), and the window closes at its next tick with
// Run returning that code. The user cannot close it.
#include <cstdint>
#include <string>

#include "platform/sync/Sync.h"
#include "platform/win/dialogs/Dialog.h"
#include "ui/controls/ControlBase.h"

namespace ui::controls {

// The busy animation: a ring of dots, one of them lit, turning.
class CBusyAnimation : public CControlBase {
public:
    static constexpr const char* kClassName = "TavBusyAnimation";
    static constexpr int kFrames = 8;
    static constexpr platform::win::UINT_PTR kFrameTimer = 1;
    static constexpr platform::win::UINT kFramePeriod = 100;

    CBusyAnimation() : CControlBase(kClassName) {}
    ~CBusyAnimation() override;
    // Plays from frame 0, over and over.
    void Play();
    int GetFrame() const { return m_frame; }

    platform::win::LRESULT ControlProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                       platform::win::LPARAM lParam) override;

private:
    void Paint();
    int m_frame = 0;
};

class CBusyDlg : public platform::win::CDialog {
public:
    static constexpr int kTextId = 1075;
    static constexpr int kAnimationId = 1076;
    static constexpr int kAbortId = 1047;
    static constexpr platform::win::UINT_PTR kPollTimer = 1;
    static constexpr platform::win::UINT kPollPeriod = 250;
    static constexpr platform::win::UINT kEndMessage = platform::win::WM_APP + 1;

    explicit CBusyDlg(platform::win::HWND parent = nullptr);
    ~CBusyDlg() override;

    // Shows the text (printf format) and waits; the code the dialog ended
    // with.
    int Run(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Ends a run at its next tick with `code`. A Finish made after a run
    // returned belongs to that run and ends no later one; one made before
    // the first run ends that run at its first tick.
    void Finish(int code);
    void SetAbortNotify(platform::win::HWND window, platform::win::UINT message);

    const std::string& GetText() const { return m_text; }

    platform::win::BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void OnPaint(platform::gdi::CDC& dc) override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    static platform::win::DialogTemplate Template();

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;

private:
    void OnTimer(platform::win::UINT_PTR id);
    void OnAbort();

    // Whether a Finish now counts: before the first run and while one shows.
    enum class State { NeverRun, Showing, Returned };

    platform::Mutex m_lock;
    int m_result GUARDED_BY(m_lock) = 1;
    State m_state GUARDED_BY(m_lock) = State::NeverRun;
    platform::Event m_finish{platform::Event::Reset::Auto, false};
    platform::win::HWND m_parent;
    platform::win::HWND m_abortWindow = nullptr;
    platform::win::UINT m_abortMessage = 0;
    std::string m_text;
    CBusyAnimation m_animation;
};

}  // namespace ui::controls
