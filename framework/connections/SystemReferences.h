#pragma once
// Status messages.
//
// CStatusMessage is the record that framework modules post to the
// monitoring service: a status type, a status number and typed fields kept
// in ascending order of field id. Some fields are key fields: they name what
// the report is about, so that a later report on the same subject (same
// code and key fields) replaces it.
//
// Field kinds: 0 byte, 2 unsigned 16-bit, 3 signed 32-bit, 4 unsigned
// 32-bit, 5 NUL-terminated text, 6 bytes, 7 enumeration (a 32-bit value
// holding field id x 10000 + the enumerated value). Numbers are held in host
// order; the binary form (Encode, Decode) is big-endian:
//
//   code (4) | type (1) | per field, by ascending id:
//   tag 2 (1) | length L = N + 10 (4) | kind (1; 7 goes as 4) | id (4) |
//   key flag (1) | N (4) | value (N; kind 7 as value - id x 10000)
//
// The framework's system references (ids of listeners and name-resolution
// requests) are the core's: framework/core/startup/SystemReferences.h.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/startup/ModuleHooks.h"

// The status types the monitoring side knows.
enum EStatusType : int32_t {
    stOk = 1,
    stError = 2,
    stUnattended = 3,
    stInfo = 4,
    stWatchDog = 5,
    stClearAll = 6,
    stMaintenance = 7,
};

class CStatusMessage {
public:
    using TFieldTypeStructV1 = Tav::Ng::Startup::TStatusField;

    static constexpr size_t kMaxTextLength = 1749;
    // Bytes of the code and the type in front of the fields.
    static constexpr uint32_t kHeaderSize = 5;
    // Bytes of a field element in front of its value.
    static constexpr uint32_t kFieldHeaderSize = 15;

    CStatusMessage();
    CStatusMessage(int32_t statusNumber, int32_t statusType);
    ~CStatusMessage();

    void Clear();
    // Inserts in order of field id; false (and nothing inserted) when a
    // field of that id is present.
    bool InsertField(const TFieldTypeStructV1& field);
    // Copies the value (kind 2: 2 bytes, kinds 3 and 4: 4 bytes, any other:
    // `size` bytes; zeros for a null value); false when a field of that id
    // is present (it keeps its value).
    bool AddField(uint32_t kind, uint32_t id, const void* data, uint32_t size, uint8_t flag);
    bool AddTextField(uint32_t id, const char* text);
    bool AddTextFieldFormat(uint32_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool AddStringField(uint32_t id, const char* text);
    bool AddStringFieldFormat(uint32_t id, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool AddUInt16Field(uint32_t id, uint16_t value);
    bool AddInt32Field(uint32_t id, int32_t value);
    bool AddCodeField(uint32_t id, int32_t value);

    int32_t GetStatusType() const { return m_nStatusType; }
    int32_t GetStatusNumber() const { return m_nStatusNumber; }
    void SetStatusType(int32_t type) { m_nStatusType = type; }
    void SetStatusNumber(int32_t number) { m_nStatusNumber = number; }
    const std::vector<TFieldTypeStructV1>& GetFields() const { return m_fields; }
    // A field's value as text (kind 5) or number (kinds 2, 3, 4, 7); empty
    // or 0 when absent.
    std::string GetText(uint32_t id) const;
    int64_t GetNumber(uint32_t id) const;
    const std::string& GetLastError() const { return m_lastError; }
    void SetLastError(const std::string& text) { m_lastError = text; }

    // The application the report concerns (empty, instance -1, process 0 by
    // default).
    const std::string& GetRelatedName() const { return m_relatedName; }
    int32_t GetRelatedInstance() const { return m_nRelatedInstance; }
    int32_t GetRelatedProcess() const { return m_nRelatedProcess; }
    void SetRelated(const std::string& name, int32_t process, int32_t instance) {
        m_relatedName = name;
        m_nRelatedProcess = process;
        m_nRelatedInstance = instance;
    }

    // The binary form. Encode: true with the length written; false with the
    // error text set when the capacity is too small. Decode: the message is
    // cleared and rebuilt; false (the message left empty) with the error
    // text set when the bytes are short or a field runs past their end.
    // Decoding skips elements of other tags, a second field of an id, and a
    // number field whose value is shorter than its kind.
    bool Encode(uint8_t* buffer, uint32_t capacity, uint32_t& length);
    bool Decode(const uint8_t* buffer, uint32_t length);

    // Same code, and every key field of each has a key field of the other
    // with the same id and an equal value (the types may differ).
    bool KeyMatches(const CStatusMessage& other) const;
    // Same code, type and fields (key flags, ids and values).
    bool IsEqual(const CStatusMessage& other) const;
    // Clear, then code, type and every field (the related application is
    // not copied). Always true.
    bool CopyFrom(const CStatusMessage& other);

    // Walks the fields in id order: false when there is none (left).
    bool GetFirstField(size_t& position, uint32_t& id, uint32_t& kind, const uint8_t*& value, uint32_t& size,
                       bool& key) const;
    bool GetNextField(size_t& position, uint32_t& id, uint32_t& kind, const uint8_t*& value, uint32_t& size,
                      bool& key) const;

    // The key fields' values, each followed by "-" (texts in upper case).
    std::string GetKeyText() const;
    // The message as text: multi-line when `separator` is "\n", else one
    // line with the separator after every part. Dump names the code and
    // the field ids; DumpNumeric prints them as numbers.
    std::string Dump(const std::string& separator, bool showTypes) const;
    std::string DumpNumeric(const std::string& separator, bool showTypes) const;
    // "Ok", "Error", "Unattended", "Info", "WatchDog", "ClearAll",
    // "Maintenance", else "Unknown".
    static const char* GetStatusTypeName(int32_t type);

private:
    bool AddText(uint32_t id, const char* text, uint8_t flag);

    int32_t m_nStatusType = stOk;
    std::string m_relatedName;
    int32_t m_nRelatedInstance = -1;
    int32_t m_nRelatedProcess = 0;
    int32_t m_nStatusNumber = -1;
    bool m_bDefaultConstructed = false;
    std::string m_lastError;
    std::vector<TFieldTypeStructV1> m_fields;
};

// The status-report interface of the framework's modules. While status
// reports are switched off (CTav::COptions::m_bStatusMessages) a post does
// nothing and returns 1. Otherwise it goes whole to the core's status poster
// (Startup::CModuleHooks::StatusPoster, its result), which the framework's
// status-message connection puts in place while it runs; the core's own
// poster takes only its text field 1043. A test may watch what is posted
// instead (1).
//
// The related name (null: the message's own), process (0: the message's)
// and instance (-1: the message's) name the application the report concerns;
// no-merge keeps a report from merging with a cached one; log writes it to
// the log. The usual call passes (message, nullptr, 0, -1, 0, 1). The form
// with a modifiable message clears it once it was handed on (status reports
// on), so the caller can reuse it.
class CStatusMessageInterface {
public:
    using Observer = void (*)(const CStatusMessage& message, void* context);

    static int PostStatusMessage(const CStatusMessage& message, const char* relatedName, int32_t relatedProcess,
                                 int32_t relatedInstance, int32_t noMerge, int32_t log);
    static int PostStatusMessage(CStatusMessage& message, const char* relatedName, int32_t relatedProcess,
                                 int32_t relatedInstance, int32_t noMerge, int32_t log);
    // Sees every message posted (null: none); returns the previous observer.
    static Observer SetObserver(Observer observer, void* context);
};
