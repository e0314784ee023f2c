#pragma once
// What a click-to-call uses of the session kernel, the call router and the
// application shell. The program's host forwards to CKernel and CCallRouter
// and takes the shell's facts from the composition root; tests give their own.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "protocol/signaling/VoipSignalingMessageV2.h"

class CP2PReference;

namespace calls {

class IClick2CallHost {
public:
    virtual ~IClick2CallHost() = default;
    // The kernel's connection state is LOGGED_ON.
    virtual bool IsLoggedOn() = 0;
    // Takes a call-id slot of the call router for `owner`.
    virtual bool AllocateCallId(CP2PReference* owner, int32_t& callId) = 0;
    // Sends a message on the server route (no call).
    virtual bool SendToServer(CVoipSignalingMessageV2& message) = 0;
    // The kernel's public signalling key as text (at most `limit` characters).
    virtual bool GetPublicKeyText(std::string& text, size_t limit) = 0;
    // The running program's product version.
    virtual bool GetProductVersion(int32_t& major, int32_t& minor, int32_t& build) = 0;
    virtual bool GetMacAddress(std::array<uint8_t, 6>& address) = 0;
    // The account's caller-id choice is "presentation restricted".
    virtual bool IsPresentationRestricted() = 0;
    // The auto-phonebook option.
    virtual bool IsAutoPhonebookEnabled() = 0;
    // Counts one of the usage counters (11 StartClick2Call, 12 ConnClick2Call).
    virtual void CountUsage(int32_t counter) = 0;
};

// The program's host: the kernel and the router of the process, and the
// shell's facts as the composition root sets them (none until then; the
// auto-phonebook option on, as its setting defaults).
class CClick2CallProgramHost final : public IClick2CallHost {
public:
    struct TShellFacts {
        std::function<bool(int32_t&, int32_t&, int32_t&)> m_productVersion;
        std::function<bool(std::array<uint8_t, 6>&)> m_macAddress;
        std::function<bool()> m_presentationRestricted;
        std::function<bool()> m_autoPhonebook;
        std::function<void(int32_t)> m_countUsage;
    };
    // Set once by the composition root before any click-to-call exists.
    // Returns the facts before.
    TShellFacts SetShellFacts(TShellFacts facts) { return std::exchange(m_facts, std::move(facts)); }

    bool IsLoggedOn() override;
    bool AllocateCallId(CP2PReference* owner, int32_t& callId) override;
    bool SendToServer(CVoipSignalingMessageV2& message) override;
    bool GetPublicKeyText(std::string& text, size_t limit) override;
    bool GetProductVersion(int32_t& major, int32_t& minor, int32_t& build) override;
    bool GetMacAddress(std::array<uint8_t, 6>& address) override;
    bool IsPresentationRestricted() override;
    bool IsAutoPhonebookEnabled() override;
    void CountUsage(int32_t counter) override;

private:
    TShellFacts m_facts;
};

// The host of the process's click-to-calls.
CClick2CallProgramHost& GetClick2CallProgramHost();

}  // namespace calls
