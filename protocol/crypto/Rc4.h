#pragma once
// RC4 key streams, written here: the system's signalling and media ciphers
// speak RC4, which OpenSSL 3 keeps only in its legacy provider.
//
// A CRc4 remembers the state its key set up, so a stream can start again at
// position 0 without the key (the "final" processing of the signalling
// cipher). The state is wiped when the object goes.
#include <array>
#include <cstddef>
#include <cstdint>

namespace protocol_crypto {

class CRc4 {
public:
    CRc4() = default;
    ~CRc4();
    CRc4(const CRc4& other) = default;
    CRc4& operator=(const CRc4& other) = default;

    // Sets the key (1 to 256 bytes) and starts its stream at position 0.
    // False, and no key held, for an empty or longer key.
    bool SetKey(const uint8_t* key, size_t length);
    bool HasKey() const { return m_hasKey; }
    // Forgets the key and wipes the state.
    void Clear();

    // XORs the next `length` bytes of the key stream into the data.
    void Process(uint8_t* data, size_t length);
    // Consumes `length` bytes of the key stream without data.
    void Skip(uint64_t length);
    // The stream starts again at position 0.
    void Restart();

private:
    struct State {
        std::array<uint8_t, 256> s{};
        uint8_t i = 0;
        uint8_t j = 0;
    };
    State m_start;
    State m_state;
    bool m_hasKey = false;
};

}  // namespace protocol_crypto
