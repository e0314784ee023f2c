// What the kernel gives the calls.
#include <cstring>
#include <utility>

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"

bool CKernel::GetServerSessionKey(CVoipSignalingTypes::IECryptoKeyV1& key) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    if (m_uiServerSessionKeyLength == 0 || m_uiServerSessionKeyLength > key.Key.size()) return false;
    key.Length = m_uiServerSessionKeyLength;
    std::memcpy(key.Key.data(), m_abServerSessionKey.data(), m_uiServerSessionKeyLength);
    return true;
}

// The name the server checks every message against: the stored account's
// (the one set here only when no account is stored).
std::string CKernel::GetAccountUserName() {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    return AccountUserName();
}

namespace {

CWaveBuffer LoadSound(IKernelSoundSource& source, int32_t resource) {
    CWaveBuffer wave;
    if (!source.LoadWave(resource, wave)) wave = CWaveBuffer();
    return wave;
}

}  // namespace

void CKernel::LoadSounds(IKernelSoundSource& source) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    m_pSoundSource = nullptr;
    for (size_t i = 0; i < kKernelSoundResources.size(); ++i) {
        m_Sounds[i] = LoadSound(source, kKernelSoundResources[i]);
        m_SoundAsked[i] = true;
    }
}

IKernelSoundSource* CKernel::SetSoundSource(IKernelSoundSource* source) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    IKernelSoundSource* const previous = std::exchange(m_pSoundSource, source);
    if (source == nullptr) return previous;
    for (size_t i = 0; i < kKernelSoundResources.size(); ++i) {
        m_Sounds[i].Free();
        m_SoundAsked[i] = false;
    }
    return previous;
}

const CWaveBuffer* CKernel::GetSound(int32_t resource) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    for (size_t i = 0; i < kKernelSoundResources.size(); ++i) {
        if (kKernelSoundResources[i] != resource) continue;
        if (!m_SoundAsked[i] && m_pSoundSource != nullptr) {
            m_Sounds[i] = LoadSound(*m_pSoundSource, resource);
            m_SoundAsked[i] = true;
        }
        return m_Sounds[i].IsEmpty() ? nullptr : &m_Sounds[i];
    }
    return nullptr;
}
