// What the kernel gives the calls.
#include <cstring>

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

void CKernel::LoadSounds(IKernelSoundSource& source) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    for (size_t i = 0; i < kKernelSoundResources.size(); ++i) {
        CWaveBuffer wave;
        if (!source.LoadWave(kKernelSoundResources[i], wave)) wave = CWaveBuffer();
        m_Sounds[i] = std::move(wave);
    }
}

const CWaveBuffer* CKernel::GetSound(int32_t resource) {
    for (size_t i = 0; i < kKernelSoundResources.size(); ++i)
        if (kKernelSoundResources[i] == resource) return m_Sounds[i].IsEmpty() ? nullptr : &m_Sounds[i];
    return nullptr;
}
