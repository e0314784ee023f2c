#include "framework/configuration/elements/TraceElements.h"

namespace Tav::Ng::LogTrace {

CActivityElement::CActivityElement() {
    BindBool(m_applicationPart, "applicationpart");
    BindBool(m_activity, "activity");
    BindBool(m_enable, "enable");
}

CApplicationPartElement::CApplicationPartElement() {
    BindBool(m_applicationPart, "applicationpart");
    BindBool(m_enable, "enable");
}

}  // namespace Tav::Ng::LogTrace

namespace Tav::Ng::Storage {

CStorageElement::CStorageElement(int32_t logKind, bool fileElement)
    : m_class(fileElement ? 1 : 0),
      m_logKind(logKind),
      m_maxFileSize(logKind == lkLog ? kLogMaxFileSize : kOtherMaxFileSize) {
    BindInteger(m_enable, "enable", 1);
    if (fileElement) {
        BindString(m_text, "directory", "");
        BindInteger(m_maxFileSize, "maxfilesize", m_maxFileSize);
    } else {
        BindString(m_text, "connectionname", "");
    }
}

}  // namespace Tav::Ng::Storage
