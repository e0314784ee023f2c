#pragma once
// DNS messages (RFC 1035): the question that the framework's DNS client
// sends, a bounded reader of replies, the full record parse that the system
// resolver's answers go through, and the decoder of the DNS client's replies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tav::Ng::Dns::_Private {

// Record types used here.
enum : uint16_t {
    kTypeA = 1,
    kTypeNs = 2,
    kTypeCname = 5,
    kTypePtr = 12,
    kTypeMx = 15,
    kTypeTxt = 16,
};

// Longest name on the wire (length octets and final zero included).
inline constexpr size_t kMaxNameLength = 255;
inline constexpr size_t kMaxLabelLength = 63;

// One question in a message buffer of 1024 bytes.
class CDnsPacket {
public:
    static constexpr size_t kCapacity = 1024;

    // Writes the header (`id`, recursion desired, one question) and the
    // question for `name` with `type`, class IN. A trailing dot makes no
    // difference; "" and "." are the root. False, with nothing kept, for a
    // name that no server would take: an empty label inside it, a label of
    // more than 63 octets or more than 255 octets in all.
    bool EncodeQuestion(uint16_t id, const std::string& name, uint16_t type);

    const uint8_t* GetData() const { return m_data; }
    size_t GetLength() const { return m_length; }

private:
    uint8_t m_data[kCapacity] = {};
    size_t m_length = 0;
};

// "d.c.b.a.in-addr.arpa" for the dotted address "a.b.c.d"; "" for a text
// that is not four decimal numbers from 0 to 255 (nothing is asked then).
std::string ReverseLookupName(const std::string& dottedAddress);

// The address (network order) that a reverse look-up name
// "d.c.b.a.in-addr.arpa" asks for; false for any other name.
bool ParseReverseLookupName(const std::string& name, uint32_t& networkOrder);

// A reader over a message. A read past the end sets the error flag and
// yields 0; so do names that are not well formed.
class CDnsReader {
public:
    // Pointers followed within one name at most.
    static constexpr int kMaxPointers = 128;

    CDnsReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}

    uint8_t Read8();
    uint16_t Read16();
    uint32_t Read32();
    // Moves on by `count` octets; false (and the error flag) past the end.
    bool Skip(size_t count);
    // A name in text form, each label followed by a dot ("." for the root).
    // Compression pointers are followed (the reader moves on past the first
    // one); a pointer chain longer than kMaxPointers (a loop), a name longer
    // than 255 octets, a label running past the end and the reserved label
    // types set the error flag and give "".
    std::string ReadName();

    size_t GetPosition() const { return m_position; }
    void SetPosition(size_t position);
    size_t GetLength() const { return m_length; }
    bool HasError() const { return m_error; }

private:
    const uint8_t* m_data;
    size_t m_length;
    size_t m_position = 0;
    bool m_error = false;
};

enum ESection : uint8_t { secQuestion = 0, secAnswer = 1, secAuthority = 2, secAdditional = 3 };

// One record of a parsed message; questions are records without data.
struct CDnsRecord {
    ESection section = secQuestion;
    std::string name;  // text form, trailing dot kept
    uint16_t type = 0;
    uint16_t recordClass = 0;
    uint32_t ttl = 0;
    uint16_t dataLength = 0;
    uint32_t address = 0;            // A with 4 octets of data: the address in network order
    uint16_t preference = 0;         // MX
    std::string host;                // CNAME, PTR, NS, MX: the name in the data, trailing dot kept
    std::vector<std::string> texts;  // TXT: the character strings
};

struct CDnsMessage {
    uint16_t id = 0;
    uint16_t flags = 0;
    uint16_t counts[4] = {};  // QDCOUNT, ANCOUNT, NSCOUNT, ARCOUNT
    std::vector<CDnsRecord> records;

    bool IsResponse() const { return (flags & 0x8000) != 0; }
    bool IsTruncated() const { return (flags & 0x0200) != 0; }
    int GetResponseCode() const { return flags & 0x000F; }
};

// Parses the header, the questions and the answers, and with `allSections`
// the authority and additional records too. Every record's data is read
// within its own length. False for a message that is not well formed.
bool ParseDnsMessage(const uint8_t* data, size_t length, CDnsMessage& message, bool allSections);

// Removes dots at both ends of a name.
std::string TrimDots(const std::string& name);

// "%u.%u.%u.%u" of an address in network order.
std::string FormatAddress(uint32_t networkOrder);

// The decoder of the framework DNS client's replies: the last question's
// name (without dots at either end) and the answers it understands: the
// addresses of A records, the host names of PTR and MX records (without
// their preference) and each character string of TXT records. Other records
// (CNAME among them) are passed over.
class CDnsDecoder {
public:
    // True when the message is well formed and gave at least one answer.
    bool Decode(const uint8_t* data, size_t length);
    // Whether the last message decoded was well formed, and its RCODE.
    bool IsWellFormed() const { return m_wellFormed; }
    int GetResponseCode() const { return m_responseCode; }

    uint16_t GetId() const { return m_id; }
    const std::string& GetQuestionName() const { return m_questionName; }
    const std::vector<std::string>& GetAnswers() const { return m_answers; }

private:
    uint16_t m_id = 0;
    bool m_wellFormed = false;
    int m_responseCode = 0;
    std::string m_questionName;
    std::vector<std::string> m_answers;
};

}  // namespace Tav::Ng::Dns::_Private
