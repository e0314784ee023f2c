#pragma once
// The Skype client's hidden window "SkypeImportClass" on a worker thread of
// its own: it hands the window's messages to the client, carries the
// client's commands to the Skype program as WM_COPYDATA, broadcasts the
// discover message and keeps the client's one time-out as a window timer.
#include <atomic>
#include <memory>
#include <thread>

#include "contacts/import/SkypeImport.h"
#include "platform/sync/Sync.h"

namespace ui::contacts {

class CSkypeImportLink final : public ::contacts::import::ISkypeLink {
public:
    CSkypeImportLink() = default;
    ~CSkypeImportLink() override { Close(); }
    CSkypeImportLink(const CSkypeImportLink&) = delete;
    CSkypeImportLink& operator=(const CSkypeImportLink&) = delete;

    bool Open(::contacts::import::CSkypeImport& client) override;
    void Close() override;
    platform::win::HWND OwnWindow() override;
    bool Send(platform::win::HWND peer, const std::string& command) override;
    void BroadcastDiscover() override;
    void SetTimeout(uint32_t ms) override;
    void KillTimeout() override;

private:
    class CHiddenWindow;
    void Run(::contacts::import::CSkypeImport& client);

    std::thread m_worker;
    platform::Event m_ready{platform::Event::Reset::Manual};
    std::atomic<platform::win::HWND> m_window{nullptr};
    std::atomic<platform::win::DWORD> m_thread{0};
    std::atomic<uint32_t> m_discover{0};
};

}  // namespace ui::contacts
