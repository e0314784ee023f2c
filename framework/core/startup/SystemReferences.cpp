/*
 * Keeps the table that turns numeric ids into object pointers and back. The static functions of
 * CTav pass straight to the one table object, where Add picks a free id, Get and Find look it up
 * and Release drops it. Each table operation takes the framework lock, so the counter and the
 * table change together.
 */
#include "framework/core/startup/SystemReferences.h"

#include <cstdio>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/sync/Synchronization.h"

using Tav::Ng::Synchronization::CFrameworkLock;

CTav::CSystemReferences& CTav::CSystemReferences::GetInstance() {
    // Never destroyed: objects released on pool threads that outlive main
    // (a UDP listener ending) still give their references back.
    static CSystemReferences* const instance = new CSystemReferences;
    return *instance;
}

CTav::CSystemReferences::CSystemReferences() = default;

uint32_t CTav::AddSystemReference(ISystemReferenced* object) { return CSystemReferences::GetInstance().Add(object); }

CTav::ISystemReferenced* CTav::GetSystemReference(uint32_t id) { return CSystemReferences::GetInstance().Get(id); }

bool CTav::DestroySystemReference(uint32_t id) { return CSystemReferences::GetInstance().Release(id); }

uint32_t CTav::CSystemReferences::Advance(uint32_t id) {
    // The unsigned step past the last id wraps: 4294967295 + 1 is 0, which is below 2 and so
    // becomes 2.
    ++id;
    return id < kFirstId ? kFirstId : id;
}

void CTav::CSystemReferences::Init() {
    CFrameworkLock lock;
    m_nextId = kFirstId;
    m_table.Insert(kReservedId, nullptr, CMemDbs<CMemDbsUInt, IReferenced*>::kAtTail);
}

uint32_t CTav::CSystemReferences::Add(IReferenced* object) {
    CFrameworkLock lock;
    // After a wrap, ids may still be held, so the counter moves on until the table has no entry
    // for it. With 2 and 3 held and the counter at 2, the new id is 4 and the counter is left at
    // 5.
    IReferenced* existing = nullptr;
    while (m_nextId < kFirstId || m_table.Lookup(m_nextId, existing)) m_nextId = Advance(m_nextId);
    const uint32_t id = m_nextId;
    m_table.Add(id, object);
    m_nextId = Advance(id);
    return id;
}

bool CTav::CSystemReferences::Release(uint32_t id) {
    CFrameworkLock lock;
    // The reserved id stays: releasing it would let the counter hand it out.
    if (id >= kFirstId && m_table.Remove(id)) return true;
    // The message depends on the option, the result does not: an id that is not held gives false
    // either way.
    if (CTav::GetOptions().m_bStatusMessages) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The application tried to destroy system reference %u more than once (program logic error)", id);
        Tav::Ng::Startup::CModuleHooks::GetInstance().StatusPoster().PostStatusMessage(kStatusType, kStatusCode,
                                                                                       kStatusTextField, text);
    }
    return false;
}

CTav::CSystemReferences::IReferenced* CTav::CSystemReferences::Get(uint32_t id) {
    CFrameworkLock lock;
    IReferenced* object = nullptr;
    if (m_table.Lookup(id, object)) return object;
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
        "The application tried to fetch non existing system reference %u(hex:%x) (program logic error)", id, id);
    return nullptr;
}

CTav::CSystemReferences::IReferenced* CTav::CSystemReferences::Find(uint32_t id) {
    CFrameworkLock lock;
    IReferenced* object = nullptr;
    return m_table.Lookup(id, object) ? object : nullptr;
}

// The counter is not set back, so ids given out afterwards go on from where it stood; only Init
// returns it to 2.
void CTav::CSystemReferences::RemoveAll() {
    CFrameworkLock lock;
    m_table.RemoveAll();
}

// The reserved entry made by Init is counted too.
int32_t CTav::CSystemReferences::GetCount() {
    CFrameworkLock lock;
    return m_table.GetCount();
}

void CTav::CSystemReferences::SetNextIdForTests(uint32_t next) {
    // A value of 0 or 1 is accepted here; Add moves it up to 2 before use.
    CFrameworkLock lock;
    m_nextId = next;
}
