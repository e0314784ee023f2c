#pragma once
// Reads and writes of an owner's fields under the owner's lock, with a flag
// that tells whether a write changed anything since the flag was cleared.
// The owner keeps the fields; the record only gets references to them. The
// lock may be recursive (the framework-wide one is), so an accessor may be
// called by a thread that holds it already.
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/sync/Sync.h"

namespace ui::shell {

class CGuardedFields {
public:
    // `lock` is the owner's and must outlive the record.
    explicit CGuardedFields(platform::RecursiveMutex* lock) : m_lock(lock) {}

    bool IsModified() const {
        const std::lock_guard<platform::RecursiveMutex> guard(*m_lock);
        return m_modified;
    }
    void ClearModified() {
        const std::lock_guard<platform::RecursiveMutex> guard(*m_lock);
        m_modified = false;
    }

    // Each setter assigns and sets the flag only when the new value differs
    // (texts exactly, letter case included; doubles with ==, so a field
    // holding NaN always changes); true when it changed the field.
    bool SetString(std::string& field, std::string value) { return Set(field, std::move(value)); }
    std::string GetString(const std::string& field) const { return Get(field); }
    bool SetBool(bool& field, bool value) { return Set(field, value); }
    bool GetBool(const bool& field) const { return Get(field); }
    bool SetValue(int32_t& field, int32_t value) { return Set(field, value); }
    bool SetValue(uint32_t& field, uint32_t value) { return Set(field, value); }
    int32_t GetValue(const int32_t& field) const { return Get(field); }
    uint32_t GetValue(const uint32_t& field) const { return Get(field); }
    bool SetDouble(double& field, double value) { return Set(field, value); }
    double GetDouble(const double& field) const { return Get(field); }

private:
    template <typename T>
    bool Set(T& field, T value) {
        const std::lock_guard<platform::RecursiveMutex> guard(*m_lock);
        if (field == value) return false;
        field = std::move(value);
        m_modified = true;
        return true;
    }
    template <typename T>
    T Get(const T& field) const {
        const std::lock_guard<platform::RecursiveMutex> guard(*m_lock);
        return field;
    }

    platform::RecursiveMutex* const m_lock;  // not owned
    bool m_modified = false;                 // guarded by *m_lock
};

}  // namespace ui::shell
