#pragma once
// One thing installed into a process-wide seam, taken out again when the
// guard goes.
//
// A seam is a setter that installs a value and returns the one it replaces
// (`T* Set(T*)`, `TSource Set(TSource)`). The guard installs its value on
// construction and puts the previous one back on destruction, so a list of
// guards held as members in start-up order undoes itself in reverse:
//
//     CSeamGuard<IModule*> m_tcp{[](IModule* m) { return Hooks().SetModule(eTcp, m); }, &m_tcpModule};
//
// Move-only; a default-constructed or moved-from guard holds nothing.
#include <functional>
#include <utility>

namespace Tav::Ng::Startup {

template <typename V>
class CSeamGuard {
public:
    // Installs `value`, returns the value installed before.
    using TExchange = std::function<V(V)>;

    CSeamGuard() = default;
    CSeamGuard(TExchange exchange, V value) : m_exchange(std::move(exchange)) {
        m_previous = m_exchange(std::move(value));
    }
    ~CSeamGuard() { Restore(); }

    CSeamGuard(CSeamGuard&& other) noexcept
        : m_exchange(std::exchange(other.m_exchange, nullptr)), m_previous(std::move(other.m_previous)) {}
    CSeamGuard& operator=(CSeamGuard&& other) noexcept {
        if (this != &other) {
            Restore();
            m_exchange = std::exchange(other.m_exchange, nullptr);
            m_previous = std::move(other.m_previous);
        }
        return *this;
    }
    CSeamGuard(const CSeamGuard&) = delete;
    CSeamGuard& operator=(const CSeamGuard&) = delete;

    bool IsInstalled() const { return static_cast<bool>(m_exchange); }

    // Puts back what this guard holds, then installs `value` (assigning a
    // new guard would install the new value before the old one is undone).
    void Install(TExchange exchange, V value) {
        Restore();
        m_exchange = std::move(exchange);
        m_previous = m_exchange(std::move(value));
    }

    // Puts the previous value back (once; the destructor then does nothing).
    void Restore() {
        if (!m_exchange) return;
        TExchange exchange = std::exchange(m_exchange, nullptr);
        exchange(std::move(m_previous));
        m_previous = V();
    }

private:
    TExchange m_exchange;
    V m_previous{};
};

}  // namespace Tav::Ng::Startup
