#pragma once
// The sockets of the DNS client run on one Asio I/O context served by a
// thread of its own; their handlers take the framework lock, as the
// framework's socket callbacks run with it held.
#include <asio/io_context.hpp>

namespace Tav::Ng::Dns::_Private {

// The process-wide I/O context; its thread starts on the first call and runs
// until the process ends.
asio::io_context& GetIoContext();

}  // namespace Tav::Ng::Dns::_Private
