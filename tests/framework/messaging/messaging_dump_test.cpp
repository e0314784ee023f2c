// Message dumps and definition texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messaging/Messaging.h"

// This file's names, apart from those of the files compiled in its batch.
namespace messaging_dump_test {

using namespace Tav::Ng::Messaging;

namespace {

// Fills messages, dumps them and compares the text, with special attention to values that must be
// masked; the last tests check the definition texts of IEs and messages. Field names set in the
// constructors and the declaration order of members both show in the output, so changing either
// changes the expected texts. CDumpMessage puts the IE classes together and starts with none
// present, and a test sets those it wants to see. This first IE has no fields and serves as a
// nested member.
class CInnerIE : public CIE {
public:
    TAV_NG_IE(CInnerIE, "Inner")
};

class CResultIE : public CIE {
public:
    TAV_NG_IE(CResultIE, "Result")
    CResultIE() {
        m_code.SetName("Code");
        m_text.SetName("Text");
    }
    CIntField m_code;
    CStringField m_text;
};

class CUserIE : public CIE {
public:
    TAV_NG_IE(CUserIE, "UserName")
    CUserIE() {
        m_name.SetName("Name");
        m_password.SetName("Password");
        m_blob.SetName("Blob");
        m_numbers.SetName("Numbers");
        m_codes.SetName("Codes");
        // Codes is masked because of this call. Password gets no such call here and is dumped as
        // secret all the same.
        m_codes.MakeSecret();
        m_when.SetName("When");
        m_amount.SetName("Amount");
        m_address.SetName("Address");
        m_flag.SetName("Flag");
    }
    CStringField m_name;
    CStringField m_password;
    // Stays without a name and is dumped under its type instead, as "Int= 3".
    CIntField m_unnamed;
    CBinaryField m_blob;
    Fields::FieldArray m_numbers;
    CFieldArray<CIntField> m_codes;
    CDateTimeField m_when;
    CDecimalField m_amount;
    CIPAddressField m_address;
    CBoolField m_flag;
    CInnerIE m_inner;
};

// An IE of credentials: none of its values is shown, whatever their names.
class CCredentialsIE : public CIE {
public:
    TAV_NG_IE(CCredentialsIE, "Credentials")
    CCredentialsIE() {
        m_value.SetName("Value");
        m_list.SetName("List");
    }
    CStringField m_value;
    Fields::FieldArray m_list;
    // The same class as the message's m_result, whose values are shown. Inside this IE they are
    // masked, so secrecy passes down to nested IEs.
    CResultIE m_nested;
};

class CEntryElement : public CIEArrayElement {
public:
    TAV_NG_IE(CEntryElement, "Entry")
    CEntryElement() { m_value.SetName("Value"); }
    CIntField m_value;
};

class CNestedMessage : public CMessage {
public:
    CNestedMessage() { BuildIETable(); }
    CResultIE m_result;
};

class CWrapperIE : public CIE {
public:
    TAV_NG_IE(CWrapperIE, "Wrapper")
    CWrapperIE() {
        m_nested.SetName("Nested");
        m_hidden.SetName("Hidden");
        m_hidden.MakeSecret();
    }
    CInnerIE m_inner;
    CMessageField<CNestedMessage> m_nested;
    // Has the same type as m_nested, so the difference between their dumps comes from MakeSecret.
    CMessageField<CNestedMessage> m_hidden;
};

class CDumpMessage : public CMessage {
public:
    CDumpMessage() { BuildIETable(); }
    CResultIE m_result;
    CUserIE m_user;
    CCredentialsIE m_credentials;
    CIEArray<CEntryElement> m_entries;
    CWrapperIE m_wrapper;
};

TEST(MessagingDump, EmptyMessageDumpsAsEmptyText) {
    CDumpMessage message;
    EXPECT_EQ(message.Dump(), "");
}

TEST(MessagingDump, FieldsOfEveryKind) {
    CDumpMessage message;
    CUserIE& user = message.m_user;
    user.SetPresent(true);
    user.m_name = "bob";
    user.m_password = "hunter2";
    user.m_unnamed = 3;
    const uint8_t bytes[] = {1, 2, 3};
    user.m_blob.SetData(bytes, 3);
    user.m_codes.Add(1);
    user.m_codes.Add(2);
    user.m_when.SetDate(2009, 3, 15);
    user.m_when.SetTime(23, 59, 7);
    user.m_amount.Set(-1.5, 1);
    user.m_address.SetText("10.1.2.3");
    user.m_flag = true;
    // The argument is the indent of the IE's name, and its fields stand two further in. A binary
    // field shows its length but not its bytes; a secret array shows its count and masks the
    // elements. The absent m_inner adds no line.
    EXPECT_EQ(message.Dump(2),
              "  UserName:\n"
              "    Name= \"bob\"\n"
              "    Password (secret)= *****\n"
              "    Int= 3\n"
              "    Blob, length  3\n"
              "    Numbers (array[0])\n"
              "    Codes (secret) (array[2]):\n"
              "      [0]:*****\n"
              "      [1]:*****\n"
              "    When= 2009-03-15 23:59:07\n"
              "    Amount= -1.500000\n"
              "    Address= 10.1.2.3\n"
              "    Flag= true");

    user.m_numbers.Add("a");
    user.m_numbers.Add("b");
    // Without an argument the IE's name is not indented, so the field stands at 2 spaces and its
    // elements at 4.
    const std::string dump = message.Dump();
    EXPECT_NE(dump.find("  Numbers (array[2]):\n    [0]:\"a\"\n    [1]:\"b\"\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("hunter2"), std::string::npos);
}

TEST(MessagingDump, NothingInsideACredentialsIEIsShown) {
    CDumpMessage message;
    CCredentialsIE& credentials = message.m_credentials;
    credentials.SetPresent(true);
    credentials.m_value = "s3cret";
    credentials.m_list.Add("k1");
    credentials.m_nested.m_code = 77;
    credentials.m_nested.SetPresent(true);
    EXPECT_EQ(message.Dump(),
              "Credentials:\n"
              "  Value (secret)= *****\n"
              "  List (secret) (array[1]):\n"
              "    [0]:*****\n"
              "  Result:\n"
              "    Code (secret)= *****\n"
              "    Text (secret)= *****");
}

TEST(MessagingDump, ArraysNestedIEsAndMessageFields) {
    CDumpMessage message;
    CEntryElement entry;
    entry.m_value = 1;
    message.m_entries.Add(entry);
    // Add has stored a copy, so changing entry does not touch the first element: the dump shows 1
    // and 2.
    entry.m_value = 2;
    message.m_entries.Add(entry);
    message.m_wrapper.SetPresent(true);
    EXPECT_EQ(message.Dump(),
              "Entry (array[2]):\n"
              "  Element[0]:\n"
              "    Value= 1\n"
              "  Element[1]:\n"
              "    Value= 2\n"
              "Wrapper:\n"
              "  Nested=\n"
              "\n"
              "  Hidden (secret)=\u2022\u2022\u2022\u2022\u2022");

    message.m_wrapper.m_inner.SetPresent(true);
    message.m_wrapper.m_nested->m_result.m_code = 5;
    message.m_wrapper.m_nested->m_result.m_text = "ok";
    message.m_wrapper.m_nested->m_result.SetPresent(true);
    // The hidden message now has contents, and its dump must look the same as when it was empty.
    message.m_wrapper.m_hidden->m_result.SetPresent(true);
    const std::string dump = message.Dump();
    EXPECT_NE(dump.find("Wrapper:\n"
                        "  Inner:\n"
                        "  Nested=\n"
                        "    Result:\n"
                        "      Code= 5\n"
                        "      Text= \"ok\"\n"
                        "  Hidden (secret)=\u2022\u2022\u2022\u2022\u2022"),
              std::string::npos)
        << dump;
}

TEST(MessagingDump, IEWithOnlyAnAbsentNestedIEDumpsItsNameAlone) {
    class COnlyNestedIE : public CIE {
    public:
        TAV_NG_IE(COnlyNestedIE, "Wrapper")
        CInnerIE m_inner;
    };
    class CMessageOfOne : public CMessage {
    public:
        CMessageOfOne() { BuildIETable(); }
        COnlyNestedIE m_only;
    };
    CMessageOfOne message;
    message.m_only.SetPresent(true);
    // Newlines separate the lines and none follows the last one, so a single name stands without
    // one.
    EXPECT_EQ(message.Dump(), "Wrapper:");
}

TEST(MessagingDump, UnknownIEsAndMembers) {
    CDumpMessage message;
    // Result from a newer sender with 3 appended bytes, then an unknown IE.
    const uint8_t input[] = {0x8E, 0xEA, 0x62, 0x08, 0x4C, 0xA7, 0xE5, 0x41, 0, 0, 0, 0x0F, 2, 0, 0, 0, 0, 0, 7, 0, 0,
                             0,    1,    0,    0xAA, 0xBB, 0xCC, 1,    2,    3, 4, 5, 6,    7, 8, 0, 0, 0, 3, 9, 9, 9};
    // Result has 15 bytes (0x0F): a 2 and two zero bytes, 00000007 for Code, 00000001 00 for the
    // empty Text, and AA BB CC, which belong to no member. The unknown IE is reported with its
    // hash and length included: 8 + 4 + 3 = 15.
    ASSERT_TRUE(message.Decode(input, sizeof input)) << message.GetErrorText();
    EXPECT_EQ(message.Dump(1),
              " Result:\n"
              "   Code= 7\n"
              "   Text= \"\"\n"
              "   Unknown member(s), length 3\n"
              " Unknown Information Element, length 15");
}

TEST(MessagingDump, IndentsAreAtMost99Spaces) {
    CDumpMessage message;
    message.m_result.SetPresent(true);
    const std::string dump = message.Dump(150);
    // The 150 is cut to 99, and 99 spaces with the 7 characters of "Result:" make the 106 compared
    // here.
    EXPECT_EQ(dump.substr(0, 106), std::string(99, ' ') + "Result:");
    std::string indent;
    AppendIndent(-3, indent);
    EXPECT_EQ(indent, "");
}

TEST(MessagingDump, DefinitionTexts) {
    CDumpMessage message;
    std::string text;
    message.m_result.GetMessageMethods().Definition(text);
    // The number is the IE's hash in decimal: 10298151285721392449 is 8EEA62084CA7E541, the eight
    // bytes that begin the input in UnknownIEsAndMembers. A dot closes each field, the member list
    // and the IE, hence three dots at the end.
    EXPECT_EQ(text, "I'Result',10298151285721392449,mf'Code','Int'.f'Text','String'...");

    text.clear();
    message.m_entries.GetMessageMethods().Definition(text);
    // The array is empty; its text describes the element class and needs no element.
    EXPECT_EQ(text, "A'Entry',13351176869945249225,mf'Value','Int'...");

    text.clear();
    message.m_wrapper.GetMessageMethods().Definition(text);
    // Inner has no members, so its list closes at once as "m..". A message field is given as the
    // type Message, without the IEs of that message.
    EXPECT_EQ(text,
              "I'Wrapper',16296739738946063392,mI'Inner',11630623659222994941,m..f'Nested','Message'."
              "f'Hidden (secret)','Message'...");

    class COddIE : public CIE {
    public:
        TAV_NG_IE(COddIE, "Odd.Name's")
        COddIE() { m_field.SetName("a.b'c"); }
        CIntField m_field;
    };
    COddIE odd;
    text.clear();
    odd.GetMessageMethods().Definition(text);
    // Dots and quotes are delimiters in this text, so inside names they are replaced by x.
    EXPECT_EQ(text, "I'OddxNamexs',9662754033584918227,mf'axbxc','Int'...");
}

TEST(MessagingDump, DefinitionTextOfAMessage) {
    CDumpMessage message;
    // Lists the message's own IEs in declaration order although none is present. Nested ones such
    // as Inner do not appear.
    EXPECT_EQ(message.GetDefinitionText(),
              " - Message definition contains IEs:[Result][UserName][Credentials][Entry][Wrapper]");
}

}  // namespace

}  // namespace messaging_dump_test
