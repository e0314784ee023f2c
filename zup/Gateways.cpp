#include "zup/Gateways.h"

#include "zup/Zup.h"

namespace Zup::ZupTcpServerSession {

CZupTcpServerSession& CZupTcpServerSession::GetInstance() { return CZup::GetInstance().GetTcpServerSession(); }

bool CZupTcpServerSession::Start(void*, const std::string& server, IZupTcpServerSession*,
                                 CZupTcpServerSession*& session, std::string& error) {
    session = nullptr;
    error = kNoFreeSessions;
    m_zup.Trace("Zup: TCP session to [" + server + "] refused: " + error);
    return false;
}

bool CZupTcpServerSession::Send(CZupTcpServerSession*, const uint8_t*, uint32_t, int) { return false; }

void CZupTcpServerSession::Cancel(CZupTcpServerSession*) {}

}  // namespace Zup::ZupTcpServerSession

namespace Zup::InternetExplorerProxy {

CBrowserProxy& CBrowserProxy::GetInstance() { return CZup::GetInstance().GetBrowserProxy(); }

void CBrowserProxy::Start() { m_zup.Trace("Zup: no local browser proxy; the browser opens pages directly"); }

void CBrowserProxy::Stop() { m_zup.Trace("Zup: local browser proxy stop (none is running)"); }

}  // namespace Zup::InternetExplorerProxy
