#include "zup/Gateways.h"

#include "zup/Zup.h"

namespace Zup::ZupTcpServerSession {

CZupTcpServerSession& CZupTcpServerSession::GetInstance() { return CZup::GetInstance().GetTcpServerSession(); }

bool CZupTcpServerSession::Start(void* context, const std::string& server, IZupTcpServerSession* callback,
                                 CZupTcpServerSession*& session, std::string& error) {
    return m_zup.TcpStart(context, server, callback, session, error);
}

bool CZupTcpServerSession::Send(CZupTcpServerSession* session, const uint8_t* data, uint32_t length, int) {
    return m_zup.TcpSend(session, data, length);
}

void CZupTcpServerSession::Cancel(CZupTcpServerSession* session) { m_zup.TcpCancel(session); }

}  // namespace Zup::ZupTcpServerSession

namespace Zup::InternetExplorerProxy {

CBrowserProxy& CBrowserProxy::GetInstance() { return CZup::GetInstance().GetBrowserProxy(); }

void CBrowserProxy::Start() { m_zup.Trace("Zup: no local browser proxy; the browser opens pages directly"); }

void CBrowserProxy::Stop() { m_zup.Trace("Zup: local browser proxy stop (none is running)"); }

}  // namespace Zup::InternetExplorerProxy
