#pragma once
// The message in which two framework processes on a TCP engine connection
// tell each other who they are (identification frames, codes 6 and 7).
#include <cstdint>

#include "framework/messaging/Messaging.h"

namespace Tav::Ng::Connections {

class CAsyncTcp64LinkIdentificationMessage : public Tav::Ng::Messaging::CMessage {
public:
    // The kind of framework process; the client is 0.
    enum EProcess : int32_t { prUnknown = 0 };

    class IEIdentification : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEIdentification, "Identification")
        IEIdentification();
        Tav::Ng::Messaging::CStringField m_hostName;
        Tav::Ng::Messaging::CEnumField<EProcess> m_process;
        Tav::Ng::Messaging::CStringField m_application;
        Tav::Ng::Messaging::CStringField m_instanceText;
        Tav::Ng::Messaging::CIntField m_instance;
        Tav::Ng::Messaging::CStringField m_version;
    };

    CAsyncTcp64LinkIdentificationMessage() { BuildIETable(); }

    IEIdentification m_identification;
};

}  // namespace Tav::Ng::Connections
