#include "framework/connections/tcp/LinkIdentificationMessage.h"

namespace Tav::Ng::Connections {

namespace {

const char* ProcessName(CAsyncTcp64LinkIdentificationMessage::EProcess process) {
    return process == CAsyncTcp64LinkIdentificationMessage::prUnknown ? "prUnknown" : "unknown";
}

}  // namespace

CAsyncTcp64LinkIdentificationMessage::IEIdentification::IEIdentification() {
    m_hostName.SetName("sHostName   ");
    m_process.SetName("eProcess    ");
    m_application.SetName("sApplication");
    m_instanceText.SetName("sInstance   ");
    m_instance.SetName("iInstance   ");
    m_version.SetName("sVersion    ");
    Tav::Ng::Messaging::CEnumFieldSpecificFeatures<EProcess>::RegisterNameFunction(&ProcessName);
}

}  // namespace Tav::Ng::Connections
