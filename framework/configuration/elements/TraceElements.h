#pragma once
// The elements through which the trace module and the storage module get
// their configuration from the push service (set subscriptions).
#include <cstdint>
#include <string>

#include "framework/configuration/ConfigurationBindings.h"

namespace Tav::Ng::LogTrace {

// One key of "storage\trace\activities\activity": complete only when it holds
// "applicationpart", "activity" and "enable".
class CActivityElement : public Configuration::CConfigurationBindings {
public:
    CActivityElement();

    int32_t m_applicationPart = 0;
    int32_t m_activity = 0;
    int32_t m_enable = 0;
};

// One key of "storage\trace\activities\applicationpart": complete only when
// it holds "applicationpart" and "enable".
class CApplicationPartElement : public Configuration::CConfigurationBindings {
public:
    CApplicationPartElement();

    int32_t m_applicationPart = 0;
    int32_t m_enable = 0;
};

}  // namespace Tav::Ng::LogTrace

namespace Tav::Ng::Storage {

// The storage module's element of one log kind under "Storage\<kind>\local"
// (a file element: "enable" default 1, "directory" default "", "maxfilesize"
// default 50 MiB for the log and 250 MiB for the other kinds) or
// "Storage\<kind>\remote" (a connection element: "enable" default 1,
// "connectionname" default "").
class CStorageElement : public Configuration::CConfigurationBindings {
public:
    enum ELogKind : int32_t { lkStatus = 0, lkFunStatus = 1, lkLog = 2, lkTrace = 3 };
    static constexpr int32_t kLogMaxFileSize = 52428800;
    static constexpr int32_t kOtherMaxFileSize = 262144000;

    CStorageElement(int32_t logKind, bool fileElement);

    bool IsFileElement() const { return m_class == 1; }

    int32_t m_class;  // 1 file element, 0 connection element
    int32_t m_logKind;
    int32_t m_enable = 0;
    std::string m_text;  // the directory, or the connection name
    int32_t m_maxFileSize;
};

}  // namespace Tav::Ng::Storage
