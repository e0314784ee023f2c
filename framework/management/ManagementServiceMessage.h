#pragma once
// The configuration-management protocol's one message. Framework processes
// form a tree (an application, the management service of its machine, the
// management services above that); every exchange on it is this message:
// registrations for configuration and status keys, values to insert or
// delete, the initial-configuration request and its answer, status values.
//
// The message travels as one length-prefixed frame on the framework's TCP
// engine. Field names are padded as they show in dumps; the blanks belong to
// the names. Use it under the framework lock, as every message.
#include <cstdint>

#include "framework/messaging/Messaging.h"

namespace Tav::Ng::Configuration {

class CManagementServiceMessage : public Tav::Ng::Messaging::CMessage {
public:
    enum EMessageType : int32_t {
        eMT_REGISTER_FOR_CONFIGURATION = 0,
        eMT_CONFIGURATION = 2,
        eMT_INITIAL_CONFIGURATION_REQUEST = 3,
        eMT_INITIAL_CONFIGURATION_ANSWER = 4,
        eMT_STATUS = 5,
        eMT_FUNSTATUS = 6,
        eMT_REGISTER_FOR_STATUS = 7,
        eMT_UNREGISTER_FOR_STATUS = 8,
        eMT_GET_CONFIG = 100,
        eMT_SET_CONFIG = 101,
    };
    enum EOperation : int32_t { eO_INSERT = 0, eO_DELETE = 1 };
    // A protocol version number; it has no names.
    enum EVersion : int32_t {};

    // The version every message this system sends carries.
    static constexpr int32_t kCurrentVersion = 2;

    class CMessageType : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CMessageType, "MessageType")
        CMessageType();
        Tav::Ng::Messaging::CEnumField<EMessageType> m_messageType;
    };

    class CRegisterElement : public Tav::Ng::Messaging::CIEArrayElement {
    public:
        TAV_NG_IE(CRegisterElement, "RegisterElement")
        CRegisterElement();
        CRegisterElement(const CRegisterElement&) = default;
        CRegisterElement& operator=(const CRegisterElement&) = default;
        Tav::Ng::Messaging::CStringField m_key;
        Tav::Ng::Messaging::CStringField m_valueName;
        Tav::Ng::Messaging::CBoolField m_unregister;
    };

    class CIntDataElement : public Tav::Ng::Messaging::CIEArrayElement {
    public:
        TAV_NG_IE(CIntDataElement, "IntDataElement")
        CIntDataElement();
        CIntDataElement(const CIntDataElement&) = default;
        CIntDataElement& operator=(const CIntDataElement&) = default;
        Tav::Ng::Messaging::CEnumField<EOperation> m_operation;
        Tav::Ng::Messaging::CStringField m_key;
        Tav::Ng::Messaging::CStringField m_valueName;
        Tav::Ng::Messaging::CIntField m_data;
    };

    class CStringDataElement : public Tav::Ng::Messaging::CIEArrayElement {
    public:
        TAV_NG_IE(CStringDataElement, "StringDataElement")
        CStringDataElement();
        CStringDataElement(const CStringDataElement&) = default;
        CStringDataElement& operator=(const CStringDataElement&) = default;
        Tav::Ng::Messaging::CEnumField<EOperation> m_operation;
        Tav::Ng::Messaging::CStringField m_key;
        Tav::Ng::Messaging::CStringField m_valueName;
        Tav::Ng::Messaging::CStringField m_data;
        Tav::Ng::Messaging::CBoolField m_encrypt;
        Tav::Ng::Messaging::CBoolField m_hideFromTrace;
        Tav::Ng::Messaging::CBoolField m_isAlreadyEncrypted;
    };

    class CKeyDataElement : public Tav::Ng::Messaging::CIEArrayElement {
    public:
        TAV_NG_IE(CKeyDataElement, "KeyDataElement")
        CKeyDataElement();
        CKeyDataElement(const CKeyDataElement&) = default;
        CKeyDataElement& operator=(const CKeyDataElement&) = default;
        Tav::Ng::Messaging::CStringField m_key;
    };

    class CInitial : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CInitial, "Initial")
        CInitial();
        Tav::Ng::Messaging::CStringField m_key;
    };

    class CApplicationInfo : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CApplicationInfo, "ApplicationInfo")
        CApplicationInfo();
        Tav::Ng::Messaging::CStringField m_applicationName;
        Tav::Ng::Messaging::CStringField m_applicationVersion;
    };

    class CMessageInfo : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CMessageInfo, "MessageInfo")
        CMessageInfo();
        Tav::Ng::Messaging::CEnumField<EVersion> m_version;
    };

    class CResult : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CResult, "Result")
        CResult();
        Tav::Ng::Messaging::CBoolField m_success;
        Tav::Ng::Messaging::CStringField m_description;
    };

    class CKey : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CKey, "Key")
        Tav::Ng::Messaging::CStringField m_key;
    };

    class CLevelCount : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CLevelCount, "LevelCount")
        Tav::Ng::Messaging::CUnsignedIntField m_count;
    };

    CManagementServiceMessage() { BuildIETable(); }

    // Sets the message type and marks it present.
    void SetType(EMessageType type);
    // MessageInfo present with the version.
    void SetVersion(int32_t version);
    // The received version: MessageInfo's, 0 without it.
    int32_t GetVersion() const;
    // Appends a data element (inserts carry Data; deletes carry it too).
    void AddInt(EOperation operation, const std::string& key, const std::string& valueName, int32_t data);
    void AddString(EOperation operation, const std::string& key, const std::string& valueName, const std::string& data,
                   bool encrypt, bool hideFromTrace, bool isAlreadyEncrypted = false);
    void AddRegister(const std::string& key, const std::string& valueName, bool unregister);

    CMessageType m_messageType;
    Tav::Ng::Messaging::CIEArray<CRegisterElement> m_registerElement;
    Tav::Ng::Messaging::CIEArray<CIntDataElement> m_intDataElement;
    Tav::Ng::Messaging::CIEArray<CStringDataElement> m_stringDataElement;
    Tav::Ng::Messaging::CIEArray<CKeyDataElement> m_keyDataElement;
    CInitial m_initial;
    CApplicationInfo m_applicationInfo;
    CMessageInfo m_messageInfo;
    CResult m_result;
    CKey m_key;
    CLevelCount m_levelCount;
};

// "eMT_CONFIGURATION", ...; "UNKNOWN" outside the table.
const char* ManagementMessageTypeName(CManagementServiceMessage::EMessageType type);
// "eO_INSERT", "eO_DELETE"; "UNKNOWN" otherwise.
const char* ManagementOperationName(CManagementServiceMessage::EOperation operation);

}  // namespace Tav::Ng::Configuration
