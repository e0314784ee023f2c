#pragma once
// The service's name-resolution web page over HTTP(S) through libcurl: the
// request address with the name escaped, a blocking fetch for the resolver
// service and the query worker, and the requester that asks it on a thread
// of its own and hands its reply over line by line (the client's web-request
// session, unless another is put in its place).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/web/WebRequestCallbacks.h"

namespace Tav::Ng::Dns {

// The request address for `name` on the page `page`: the page, "?dnsrequest="
// and the name with every character outside the unreserved set
// percent-escaped. A page given without a scheme is asked over https; one
// that names http:// or https:// keeps it.
std::string BuildWebDnsRequest(const std::string& page, const std::string& name);

struct CWebReply {
    bool transferred = false;  // an HTTP status was read
    long status = 0;
    std::string body;
    int errorCode = 0;  // libcurl's code when nothing was transferred
    std::string errorText;
};

// Fetches `url` (http or https only; https verifies the server's certificate
// and name against the system's trusted certificates, or those that
// SSL_CERT_FILE and SSL_CERT_DIR name) on the calling thread with the user
// agent `agent`.
void FetchWebText(const std::string& url, const std::string& agent, CWebReply& reply);

// The lines of a reply body; carriage returns at line ends are dropped.
std::vector<std::string> SplitLines(const std::string& body);

// Starts and cancels text requests for a caller on a thread of its own.
class IWebTextRequester {
public:
    virtual ~IWebTextRequester() = default;
    // Starts the request and writes its handle; false, with no callback
    // ever, when its thread cannot be started.
    virtual bool RequestText(const std::string& url, IWebRequestText* callback, void* context, uintptr_t& request) = 0;
    // A cancelled request makes no further callbacks, and none is running
    // once this returns.
    virtual void Cancel(uintptr_t request) = 0;
};

// The requester in use: the client's web-request session (its callbacks run
// on the request's thread with the session's lock held, the framework lock
// unless the session was given another, and its failures carry the
// session's texts), or another put in its place.
IWebTextRequester& GetWebTextRequester();
IWebTextRequester* SetWebTextRequester(IWebTextRequester* requester);

}  // namespace Tav::Ng::Dns
