#pragma once
// Status messages.
//
// CStatusMessage is the record that framework modules post to the
// monitoring service: a status type, a status number and typed fields kept
// in ascending order of field id.
//
// The framework's system references (ids of listeners and name-resolution
// requests) are the core's: framework/core/startup/SystemReferences.h.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
    struct TFieldTypeStructV1 {
        uint32_t m_dwFieldKind = 0;
        uint32_t m_dwFieldId = 0;
        std::vector<uint8_t> m_data;
        uint32_t m_dwSize = 0;
        uint8_t m_flag = 0;
    };

    static constexpr size_t kMaxTextLength = 1749;

    CStatusMessage();
    CStatusMessage(int32_t statusNumber, int32_t statusType);
    ~CStatusMessage();

    void Clear();
    // Inserts in order of field id; false (and nothing inserted) when a
    // field of that id is present.
    bool InsertField(const TFieldTypeStructV1& field);
    // Copies the value (kind 2: 2 bytes, kinds 3 and 4: 4 bytes, any other:
    // `size` bytes); an id already present keeps its first value. True.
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

private:
    bool AddText(uint32_t id, const char* text, uint8_t flag);

    int32_t m_nStatusType = stOk;
    std::string m_auxiliaryText;
    int32_t m_nAuxiliary1 = -1;
    int32_t m_nAuxiliary2 = 0;
    int32_t m_nStatusNumber = -1;
    bool m_bDefaultConstructed = false;
    std::string m_lastError;
    std::vector<TFieldTypeStructV1> m_fields;
};

// The status-report interface. Status reports are switched off in the
// client, so posting returns 1 at once; a test may watch what is posted.
class CStatusMessageInterface {
public:
    using Observer = void (*)(const CStatusMessage& message, void* context);

    static int PostStatusMessage(const CStatusMessage& message, const char* host, int32_t processType, int32_t instance,
                                 int32_t flag1, int32_t flag2);
    // Sees every message posted (null: none); returns the previous observer.
    static Observer SetObserver(Observer observer, void* context);
};
