#include "protocol/crypto/Rc4.h"

#include <openssl/crypto.h>

#include <utility>

namespace protocol_crypto {

CRc4::~CRc4() { Clear(); }

bool CRc4::SetKey(const uint8_t* key, size_t length) {
    Clear();
    if (key == nullptr || length == 0 || length > 256) return false;
    State& st = m_start;
    for (size_t n = 0; n < 256; ++n) st.s[n] = static_cast<uint8_t>(n);
    uint8_t j = 0;
    for (size_t n = 0; n < 256; ++n) {
        j = static_cast<uint8_t>(j + st.s[n] + key[n % length]);
        std::swap(st.s[n], st.s[j]);
    }
    st.i = 0;
    st.j = 0;
    m_state = m_start;
    m_hasKey = true;
    return true;
}

void CRc4::Clear() {
    OPENSSL_cleanse(&m_start, sizeof(m_start));
    OPENSSL_cleanse(&m_state, sizeof(m_state));
    m_hasKey = false;
}

namespace {

// Runs the generator `length` steps; with data, XORs its bytes into it.
template <bool kWithData>
void RunStream(std::array<uint8_t, 256>& state, uint8_t& iRef, uint8_t& jRef, uint8_t* data, uint64_t length) {
    uint8_t i = iRef;
    uint8_t j = jRef;
    uint8_t* s = state.data();
    for (uint64_t n = 0; n < length; ++n) {
        i = static_cast<uint8_t>(i + 1);
        const uint8_t si = s[i];
        j = static_cast<uint8_t>(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        if constexpr (kWithData) data[n] ^= s[static_cast<uint8_t>(si + sj)];
    }
    iRef = i;
    jRef = j;
}

}  // namespace

void CRc4::Process(uint8_t* data, size_t length) { RunStream<true>(m_state.s, m_state.i, m_state.j, data, length); }

void CRc4::Skip(uint64_t length) { RunStream<false>(m_state.s, m_state.i, m_state.j, nullptr, length); }

void CRc4::Restart() { m_state = m_start; }

}  // namespace protocol_crypto
