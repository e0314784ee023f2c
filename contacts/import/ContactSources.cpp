#include "contacts/import/ContactSources.h"

namespace contacts::import {

void CUnavailableSource::Start(platform::win::HWND owner, uint32_t message) {
    m_result = kSourceNotAvailable;
    if (owner != nullptr)
        platform::win::PostMessage(owner, message, static_cast<platform::win::WPARAM>(m_result),
                                   reinterpret_cast<platform::win::LPARAM>(&m_results));
}

}  // namespace contacts::import
