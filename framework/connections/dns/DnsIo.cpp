#include "framework/connections/dns/DnsIo.h"

#include <asio/executor_work_guard.hpp>

#include "platform/thread/Thread.h"

namespace Tav::Ng::Dns::_Private {

namespace {

class CIoThread {
public:
    CIoThread() {
        m_thread.Start([this] {
            platform::SetCurrentThreadName("DnsIo");
            for (;;) {
                try {
                    m_context.run();
                    return;
                } catch (...) {
                    // A handler that threw: the others go on.
                }
            }
        });
    }

    asio::io_context m_context;
    asio::executor_work_guard<asio::io_context::executor_type> m_work{m_context.get_executor()};
    platform::Thread m_thread;
};

}  // namespace

asio::io_context& GetIoContext() {
    // Never destroyed: sockets of requests that are still open at exit must
    // not outlive their context.
    static CIoThread* const io = new CIoThread;
    return io->m_context;
}

}  // namespace Tav::Ng::Dns::_Private
