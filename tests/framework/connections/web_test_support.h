#pragma once
// Helpers of the web request tests: a test CA and a certificate for
// 127.0.0.1 that it signed, made by openssl.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace webtest {

inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// ca.pem (the trust file), server.pem and server.key in `folder`.
inline bool MakeCertificates(const std::filesystem::path& folder) {
    const std::string d = folder.string();
    std::ofstream(folder / "server.ext") << "subjectAltName=IP:127.0.0.1\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    return Shell("openssl req -x509" + ec + " -days 2 -subj /CN=TalmoTestCA -keyout " + d + "/ca.key -out " + d +
                 "/ca.pem") &&
           Shell("openssl req" + ec + " -subj /CN=testservice -keyout " + d + "/server.key -out " + d +
                 "/server.csr") &&
           Shell("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                 "/ca.key -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " + d + "/server.pem");
}

}  // namespace webtest
