#pragma once
// System references: numeric handles (ids) for framework objects, so that a
// caller keeps an id instead of a pointer and an id that was released is
// reported instead of being used. Ids start at 2; 0 and 1 are never handed
// out (1 stays reserved with no object).
//
// Callers hold the framework lock; every operation takes it as well.
#include <cstdint>

#include "framework/core/startup/Tav.h"
#include "framework/memdbs/MemDbs.h"

class CTav::CSystemReferences {
public:
    // What can be referenced: framework objects that are found again by id
    // (UDP listeners, name-resolution requests), each of its own type.
    using IReferenced = CTav::ISystemReferenced;

    static constexpr uint32_t kReservedId = 1;
    static constexpr uint32_t kFirstId = 2;
    // Status message of a release of an unknown id.
    static constexpr uint32_t kStatusType = 3;
    static constexpr uint32_t kStatusCode = 1750;
    static constexpr uint32_t kStatusTextField = 1043;

    // The framework's references, built on first use, destroyed at exit.
    static CSystemReferences& GetInstance();

    CSystemReferences();
    CSystemReferences(const CSystemReferences&) = delete;
    CSystemReferences& operator=(const CSystemReferences&) = delete;

    // Next id 2; id 1 reserved.
    void Init();
    // A new id for `object`.
    uint32_t Add(IReferenced* object);
    // Drops the id. An id that is not held is a program error: a status
    // message says so and the result is false.
    bool Release(uint32_t id);
    // The object of the id; null (and a log line) when the id is not held.
    IReferenced* Get(uint32_t id);
    // The object of the id, or null, without the log line (for callers that
    // are told to ignore an unknown id).
    IReferenced* Find(uint32_t id);
    // Drops every reference; the objects themselves stay.
    void RemoveAll();

    int32_t GetCount();
    // For tests of the counter's wrap.
    void SetNextIdForTests(uint32_t next);

private:
    // The next id after `id` that can be handed out (never 0 or 1).
    static uint32_t Advance(uint32_t id);

    CMemDbs<CMemDbsUInt, IReferenced*> m_table{CMemDbs<CMemDbsUInt, IReferenced*>::kUnique};
    uint32_t m_nextId = kFirstId;
};
