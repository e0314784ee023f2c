#pragma once
// The "Live Update" window: asks the version page which program files are
// outdated, lists them, sizes and downloads them beside their targets over
// verified https, checks every download against the signed update manifest,
// replaces the installed files (all or none), counts down ten seconds and
// starts the program again.
//
// It runs in one of two modes: check first (the user presses "Update Now"
// once the files are sized) or update (the downloads follow at once). The
// program never asks for more rights here: the installation folder and the
// files in it must be the user's and writable.
//
// Web callbacks arrive on worker threads; they only queue what happened and
// wake the window, whose thread does all the work.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/WebRequestZupWrapper.h"
#include "account/update/UpdateFile.h"
#include "account/update/VersionChecker.h"
#include "platform/sync/Sync.h"
#include "platform/win/Window.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::account {

// What the window needs of the program.
class ILiveUpdateHost {
public:
    virtual ~ILiveUpdateHost() = default;
    virtual int GetActiveCallCount() = 0;
    virtual std::string GetProductName() = 0;
    // The client web site's base address (no trailing slash).
    virtual std::string GetClientUrl() = 0;
    virtual std::string GetUsername() = 0;
    // The executable's folder with its trailing separator.
    virtual std::string GetModuleFolder() = 0;
    virtual bool IsConnectedViaZup() = 0;
    // The command line asks for the Zup road (switch `zup`).
    virtual bool HasZupSwitch() = 0;
    virtual bool StartZup() = 0;
    // Starts the program anew with the switches it passes on; false when
    // it could not be started.
    virtual bool RestartApplication() = 0;
    virtual void ExitApplication(int exitCode, const std::string& reason) = 0;
};

class CDlgLiveUpdateV2 final : public ui::skin::CSkinDialog,
                               public VersionChecker::IVersionCheckerCheck,
                               public VersionChecker::IVersionCheckerFiles,
                               public IWebRequestZupWrapperSize,
                               public IWebRequestZupWrapperFile {
public:
    static constexpr int kListId = 1744;
    static constexpr int kCancelId = 1047;
    static constexpr int kUpdateNowId = 1673;
    static constexpr int kRestartNowId = 1746;
    static constexpr platform::win::UINT_PTR kTimer = 1;
    static constexpr platform::win::UINT kTimerMs = 1000;
    static constexpr int kCountdownSeconds = 10;
    static constexpr int kExitLiveUpdated = 5;
    // The signed manifest beside the update files, and its signature
    // beside it with ".sig" appended.
    static constexpr const char* kManifestName = "update.manifest";

    // Where the window stands (what its header shows).
    enum class EState {
        Idle,
        Blocked,
        WaitingForZup,
        Checking,
        Listing,
        Sizing,
        Offering,
        Downloading,
        CountingDown,
        Restarting,
        UpToDate,
        Failed,
    };

    struct TServices {
        ILiveUpdateHost* host = nullptr;
        VersionChecker::CVersionChecker* checker = nullptr;  // null: the program's
        CWebRequestZupWrapper* wrapper = nullptr;            // null: the program's
        std::string publicKey;                               // empty: the update key
        // The countdown's period; 0 arms no timer (the caller sends the ticks).
        platform::win::UINT timerMs = kTimerMs;
    };

    CDlgLiveUpdateV2(TServices services, platform::win::HWND owner);
    ~CDlgLiveUpdateV2() override;
    CDlgLiveUpdateV2(const CDlgLiveUpdateV2&) = delete;
    CDlgLiveUpdateV2& operator=(const CDlgLiveUpdateV2&) = delete;

    // Makes and shows the window and starts its work; false when the
    // window could not be made.
    bool Open(bool updateMode, int32_t reason);
    // Open, then runs until the window ends: IDOK after a restart,
    // IDCANCEL when the user closed it.
    int ShowModal(bool updateMode, int32_t reason);
    // From the kernel's thread: the Zup transport came up or failed.
    void OnZupConnected();
    void OnZupFailed();

    EState GetState() const { return m_state; }
    const std::string& GetStatusText() const { return m_status; }
    int GetCountdown() const { return m_countdown; }
    // 0 while the window runs.
    int GetEndResult() const { return m_endResult; }

    // ---- the version checker's calls --------------------------------------------------------------
    void OnVersionCheckFailed(uintptr_t context, VersionChecker::CVersionCheckRequest* request,
                              const std::string& text) override;
    void OnNewVersionAvailable(uintptr_t context, VersionChecker::CVersionCheckRequest* request) override;
    void OnVersionUpToDate(uintptr_t context, VersionChecker::CVersionCheckRequest* request) override;
    void OnDirectory(uintptr_t context, VersionChecker::CVersionCheckRequest* request,
                     const std::string& directory) override;
    void OnFile(uintptr_t context, VersionChecker::CVersionCheckRequest* request,
                const VersionChecker::CNewFile& file) override;
    void OnFileListComplete(uintptr_t context, VersionChecker::CVersionCheckRequest* request) override;
    void OnRefusedName(uintptr_t context, VersionChecker::CVersionCheckRequest* request,
                       const std::string& name) override;
    // ---- the web requests' calls ------------------------------------------------------------------
    void OnRequestFailed(void* context, uintptr_t request, const std::string& text) override;
    void OnSize(void* context, uintptr_t request, uint32_t size) override;
    void OnFileComplete(void* context, uintptr_t request) override;
    void OnFileProgress(void* context, uintptr_t request, uint32_t received, uint32_t total) override;

    void OnDraw(platform::gdi::CDC* dc) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    struct TEvent;
    struct TItem {
        std::unique_ptr<CUpdateFile> file;
    };

    bool EnsureWindow();
    void Queue(TEvent event);
    void Drain();
    void Handle(const TEvent& event);

    void StartVersionCheck();
    void StartUpdate();
    void StartFileList();
    void OnCheckEvent(const TEvent& event);
    void OnListEvent(const TEvent& event);
    void AddFile(const VersionChecker::CNewFile& entry);
    void OnListComplete();
    void OnManifest(EManifestResult result);
    void StartSizeQuery(size_t index, bool zipped);
    void OnSizeKnown(size_t index, uint32_t size);
    void StartDownloads();
    void StartDownload(size_t index);
    void OnDownloadProgress(uint32_t received);
    void OnDownloadComplete();
    void OnWebFailure(uintptr_t request);
    void InstallUpdates();
    void OnTick();
    void Restart();
    void OnUpdateNow();
    void OnCancelButton();
    // The folder and the targets are the user's and writable; else error 977.
    bool CheckInstallRights();
    void CancelRequests();
    void End(int result);

    std::string Text(uint32_t id) const;
    void ShowBusy(const std::string& text);
    void ShowUpdateAvailable(const std::string& text);
    void ShowError(const std::string& text);
    void ShowDone(const std::string& text);
    void SetStatus(EState state, const std::string& text);
    // Text N formatted with the file name, a line break and text 963.
    void FailWith(uint32_t id, const std::string& name);
    void FailAlone(const std::string& text);
    std::string DownloadUrl(const CUpdateFile& file, bool zipped) const;
    void SetColumn(size_t index, int column, const std::string& text);
    void AddRow(const VersionChecker::CNewFile& entry);
    void ShowButton(int id, bool show);
    void SetButtonText(int id, const std::string& text);
    void EnableButton(int id, bool enable);
    void DrawIcon(platform::gdi::CDC& dc, int x, int y) const;

    TServices m_services;
    platform::win::HWND m_owner;
    VersionChecker::CVersionChecker& m_checker;
    CWebRequestZupWrapper& m_wrapper;
    bool m_bUpdateMode = false;
    bool m_bCheckOnly = false;
    bool m_bWaitingForZup = false;
    int32_t m_reason = 0;
    EState m_state = EState::Idle;
    std::string m_status;
    std::string m_directory;  // "/" and the directory the list names
    std::string m_folder;
    bool m_bUnsafeName = false;
    VersionChecker::CVersionCheckRequest* m_pCheck = nullptr;
    VersionChecker::CVersionCheckRequest* m_pFileList = nullptr;
    uintptr_t m_uiZippedSize = 0;
    uintptr_t m_uiPlainSize = 0;
    uintptr_t m_uiDownload = 0;
    size_t m_current = 0;  // the file being sized or downloaded
    CUpdateManifest m_manifest;
    std::unique_ptr<CManifestFetch> m_manifestFetch;
    std::vector<TItem> m_items;
    std::vector<VersionChecker::CNewFile> m_obsolete;
    int m_countdown = 0;
    int m_endResult = 0;
    platform::win::ModalLoop* m_loop = nullptr;

    platform::Mutex m_eventsLock;
    std::vector<TEvent> m_events GUARDED_BY(m_eventsLock);
};

// Opens the window modally for the program and returns how it ended. The
// version check's new-version notice, the logon refusal for an outdated
// client and the switch `DoLiveUpdate` open it in update mode; the menu
// command "Check for Update..." in check-first mode.
int RunLiveUpdate(platform::win::HWND owner, bool updateMode, int32_t reason, ILiveUpdateHost& host);

// The program's host: the kernel, the command line and the shell's restart;
// `exit` asks the main window to end.
std::unique_ptr<ILiveUpdateHost> MakeProgramLiveUpdateHost(
    std::function<void(int exitCode, const std::string& reason)> exit);

// The live update's texts into the string table.
void RegisterLiveUpdateTexts();

}  // namespace ui::account
