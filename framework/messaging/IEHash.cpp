#include "framework/messaging/IEHash.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "framework/messaging/Wire.h"

namespace Tav::Ng::Messaging {

uint64_t ComputeIEHash(const void* data, size_t length) {
    if (data == nullptr) return 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(data, length, digest, &digestLength, EVP_md5(), nullptr) != 1 || digestLength < 8) {
        // Without MD5 no message can be identified; nothing sensible can go on.
        std::abort();
    }
    return Wire::Get64(digest);
}

uint64_t ComputeIEHash(const char* name) {
    if (name == nullptr) return 0;
    return ComputeIEHash(name, std::strlen(name));
}

}  // namespace Tav::Ng::Messaging
