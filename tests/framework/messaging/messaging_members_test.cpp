// IE contents: member lists, nested IEs, definition versions and retired
// members, and how members attach to their owners while constructed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/messaging/Messaging.h"
#include "tests/framework/messaging/messaging_test_support.h"

// This file's names, apart from those of the files compiled in its batch.
namespace messaging_members_test {

using namespace Tav::Ng::Messaging;
using messaging_test::EncodeContents;
using messaging_test::Hex;

namespace {

bool DecodeContents(CIEMessageMethods& ie, const std::vector<uint8_t>& bytes) {
    return ie.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

class CCounterIE : public CIE {
public:
    TAV_NG_IE(CCounterIE, "Counter")
    CCounterIE() { m_value.SetName("Value"); }
    CIntField m_value;
};

class CEmptyIE : public CIE {
public:
    TAV_NG_IE(CEmptyIE, "Inner")
};

class CWrapperIE : public CIE {
public:
    TAV_NG_IE(CWrapperIE, "Wrapper")
    CWrapperIE() {
        m_before.SetName("Before");
        m_after.SetName("After");
    }
    CIntField m_before;
    CEmptyIE m_inner;
    CCounterIE m_counter;
    CStringField m_after;
};

// Three members, the second retired by version 2 of the definition.
class CRetiringIE : public CIE {
public:
    TAV_NG_IE(CRetiringIE, "Profile")
    CRetiringIE() {
        m_a.SetName("A");
        m_b.SetName("B");
        m_c.SetName("C");
        GetMemberList().SetVersion(2);
        GetMemberList().RetireField(m_b, 2);
    }
    CIntField m_a;
    CStringField m_b;
    CIntField m_c;
};

class CMembersMessage : public CMessage {
public:
    CMembersMessage() { BuildIETable(); }
    CCounterIE m_counter;
    CWrapperIE m_wrapper;
};

TEST(MessagingMembers, FieldsAndNestedIEsAttachToTheInnermostOwner) {
    CMembersMessage message;
    ASSERT_EQ(message.GetIECount(), 2u);
    EXPECT_EQ(&message.GetIE(0), &message.m_counter.GetMessageMethods());
    EXPECT_EQ(&message.GetIE(1), &message.m_wrapper.GetMessageMethods());
    EXPECT_EQ(message.m_counter.GetMemberList().GetMemberCount(), 1u);
    // Before, Inner, Counter, After: the nested IEs did not swallow After.
    EXPECT_EQ(message.m_wrapper.GetMemberList().GetMemberCount(), 4u);
    EXPECT_EQ(message.m_wrapper.m_inner.GetMemberList().GetMemberCount(), 0u);
    EXPECT_EQ(message.m_wrapper.m_counter.GetMemberList().GetMemberCount(), 1u);
    // At rest the construction stack holds one frame with one slot.
    EXPECT_EQ(CConstructionStack::GetInstance().GetFrameCount(), 1u);
    EXPECT_EQ(CConstructionStack::GetInstance().GetOwnerCount(), 1u);
}

// IEs nested N deep, each level between two fields.
template <int N>
class TDeepIE : public CIE {
public:
    TAV_NG_IE(TDeepIE, "Deep")
    TDeepIE() {
        m_before.SetName("Before");
        m_after.SetName("After");
    }
    CIntField m_before;
    TDeepIE<N - 1> m_inner;
    CIntField m_after;
};

template <>
class TDeepIE<0> : public CIE {
public:
    TAV_NG_IE(TDeepIE, "Deepest")
    TDeepIE() { m_value.SetName("Value"); }
    CIntField m_value;
};

class CDeepMessage : public CMessage {
public:
    CDeepMessage() { BuildIETable(); }
    TDeepIE<40> m_deep;
    CCounterIE m_counter;
};

// Nesting deeper than the construction stack keeps at hand, in the bottom
// frame and in a frame pushed for a message built at run time.
TEST(MessagingMembers, DeeplyNestedIEsAttachToTheirOwners) {
    auto check = [](const CDeepMessage& message) {
        ASSERT_EQ(message.GetIECount(), 2u);
        EXPECT_EQ(&message.GetIE(1), &message.m_counter.GetMessageMethods());
        EXPECT_EQ(message.m_deep.GetMemberList().GetMemberCount(), 3u);
        EXPECT_EQ(message.m_deep.m_inner.m_inner.GetMemberList().GetMemberCount(), 3u);
        EXPECT_EQ(message.m_counter.GetMemberList().GetMemberCount(), 1u);
    };
    CDeepMessage onStack;
    check(onStack);
    {
        CConstructionFrame frame;
        auto onHeap = std::make_unique<CDeepMessage>();
        check(*onHeap);
        EXPECT_EQ(CConstructionStack::GetInstance().GetFrameCount(), 2u);
    }
    CCounterIE standalone;
    EXPECT_EQ(standalone.GetMemberList().GetMemberCount(), 1u);
    EXPECT_EQ(CConstructionStack::GetInstance().GetFrameCount(), 1u);
    CDeepMessage again;
    check(again);
    EXPECT_EQ(CConstructionStack::GetInstance().GetOwnerCount(), 1u);
}

// A message held by an object that lives until the process ends (a
// singleton's member) is destroyed after the exit-time destructors that ran
// before it; the construction stack it asks for must still be there.
std::unique_ptr<CMembersMessage> g_heldUntilExit;

TEST(MessagingMembers, AMessageDestroyedAtExitFindsTheConstructionStack) {
    EXPECT_EXIT(
        {
            g_heldUntilExit = std::make_unique<CMembersMessage>();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Objects of one class share the class's IE table; each still reaches and
// encodes its own IEs, wherever it lies (stack, heap, inside another
// object).
TEST(MessagingMembers, ObjectsOfOneClassEachUseTheirOwnIEs) {
    auto heap = std::make_unique<CMembersMessage>();
    struct Holder {
        int before = 0;
        CMembersMessage message;
    } held;
    CMembersMessage local;
    CMembersMessage* messages[] = {heap.get(), &held.message, &local};
    for (int i = 0; i < 3; ++i) {
        CMembersMessage& m = *messages[i];
        ASSERT_EQ(m.GetIECount(), 2u);
        EXPECT_EQ(&m.GetIE(0), &m.m_counter.GetMessageMethods());
        EXPECT_EQ(&m.GetIE(1), &m.m_wrapper.GetMessageMethods());
        EXPECT_EQ(m.m_wrapper.GetMemberList().GetMemberCount(), 4u);
        m.m_counter.m_value = 10 + i;
        m.m_counter.SetPresent(true);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(messages[i]->Encode());
        std::vector<uint8_t> expected = Hex("64D129224A5377B6 00000005 01");  // MD5("Counter")
        expected.insert(expected.end(), {0, 0, 0, static_cast<uint8_t>(10 + i)});
        EXPECT_EQ(std::vector<uint8_t>(CMessage::GetEncodeBuffer(),
                                       CMessage::GetEncodeBuffer() + messages[i]->GetEncodedSize()),
                  expected);
    }
    EXPECT_THROW(local.GetIE(2), std::out_of_range);
}

// A class whose base declares IEs as well: the table of each class lists
// the IEs its objects have.
class CPlainBaseMessage : public CMessage {
public:
    CCounterIE m_counter;
};
class CDerivedMessage : public CPlainBaseMessage {
public:
    CDerivedMessage() { BuildIETable(); }
    CWrapperIE m_wrapper;
};

// A message that leaves its table to its first use, and other messages
// built in between: it keeps the IEs it was built with.
TEST(MessagingMembers, ATableBuiltOnFirstUseListsTheMessagesOwnIEs) {
    for (int round = 0; round < 2; ++round) {  // the second round finds the classes' tables kept
        CDerivedMessage derived;
        CPlainBaseMessage late;
        CMembersMessage between;
        CDerivedMessage again;
        ASSERT_EQ(derived.GetIECount(), 2u);
        EXPECT_EQ(&derived.GetIE(0), &derived.m_counter.GetMessageMethods());
        EXPECT_EQ(&derived.GetIE(1), &derived.m_wrapper.GetMessageMethods());
        ASSERT_EQ(late.GetIECount(), 1u);
        EXPECT_EQ(&late.GetIE(0), &late.m_counter.GetMessageMethods());
        EXPECT_EQ(&again.GetIE(1), &again.m_wrapper.GetMessageMethods());
        EXPECT_EQ(between.GetIECount(), 2u);
        late.m_counter.m_value = 7;
        late.m_counter.SetPresent(true);
        ASSERT_TRUE(late.Encode());
        CDerivedMessage target;
        ASSERT_TRUE(target.Decode(CMessage::GetEncodeBuffer(), late.GetEncodedSize()));
        EXPECT_EQ(target.m_counter.m_value.Get(), 7);
        EXPECT_TRUE(target.GetUnknownIEs().empty());
    }
}

TEST(MessagingMembers, StandaloneIEsAttachToNoMessage) {
    CMembersMessage message;
    {
        CCounterIE first;
        first.m_value = 1;
    }
    CCounterIE second;  // must not look at the destroyed first IE
    second.m_value = 2;
    second.SetPresent(true);
    EXPECT_EQ(message.GetIECount(), 2u);
    EXPECT_EQ(EncodeContents(second.GetMessageMethods()), Hex("01 00000002"));
}

TEST(MessagingMembers, ContentsLayout) {
    CWrapperIE ie;
    EXPECT_EQ(EncodeContents(ie.GetMessageMethods()), Hex("01 00000000 00 00 00000001 00"));
    ie.m_before = 7;
    ie.m_inner.SetPresent(true);
    ie.m_counter.m_value = 9;
    ie.m_counter.SetPresent(true);
    ie.m_after = "z";
    EXPECT_EQ(EncodeContents(ie.GetMessageMethods()),
              Hex("01 00000007 01 00000001 01 01 00000005 01 00000009 00000002 7A00"));

    CCounterIE counter;
    counter.m_value = 0x01020304;
    EXPECT_EQ(EncodeContents(counter.GetMessageMethods()), Hex("01 01020304"));
}

TEST(MessagingMembers, DecodingContents) {
    struct Case {
        const char* name;
        const char* bytes;
        bool ok;
        bool innerPresent;
        bool counterPresent;
    };
    const Case cases[] = {
        {"all present", "01 00000007 01 00000001 01 01 00000005 01 00000009 00000002 7A00", true, true, true},
        {"presence byte 2 is absent", "01 00000007 02 00 00000002 7A00", true, false, false},
        {"no bytes: the version is missing", "", false, false, false},
        {"ends in a field", "01 000000", false, false, false},
        {"nested length beyond the contents", "01 00000007 01 00000009 01", false, false, false},
        {"nested length field cut", "01 00000007 01 0000", false, false, false},
        {"nested contents fail", "01 00000007 01 00000000 00", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWrapperIE ie;
        EXPECT_EQ(DecodeContents(ie.GetMessageMethods(), Hex(c.bytes)), c.ok);
        // The IE counts as present even when its contents failed.
        EXPECT_TRUE(ie.IsPresent());
        if (c.ok) {
            EXPECT_EQ(ie.m_inner.IsPresent(), c.innerPresent);
            EXPECT_EQ(ie.m_counter.IsPresent(), c.counterPresent);
            EXPECT_EQ(EncodeContents(ie.GetMessageMethods()).empty(), false);
        }
    }
}

TEST(MessagingMembers, OlderSenderLeavesTheRestAtTheirDefaults) {
    CWrapperIE ie;
    ie.m_after = "old";
    ie.m_counter.SetPresent(true);
    // Version 0: only Before and Inner.
    ASSERT_TRUE(DecodeContents(ie.GetMessageMethods(), Hex("00 00000007 00")));
    EXPECT_EQ(ie.m_before.Get(), 7);
    EXPECT_FALSE(ie.m_counter.IsPresent());
    EXPECT_EQ(ie.m_after.Get(), "");
}

TEST(MessagingMembers, NewerSendersAppendedMembersAreKeptAndSentOn) {
    CCounterIE ie;
    ASSERT_TRUE(DecodeContents(ie.GetMessageMethods(), Hex("03 00 00 00000005 AABBCC")));
    EXPECT_EQ(ie.m_value.Get(), 5);
    EXPECT_EQ(EncodeContents(ie.GetMessageMethods()), Hex("01 00000005 AABBCC"));
    // Copies keep them too.
    CCounterIE copy(ie);
    EXPECT_EQ(EncodeContents(copy.GetMessageMethods()), Hex("01 00000005 AABBCC"));
    CCounterIE assigned;
    assigned = ie;
    EXPECT_EQ(EncodeContents(assigned.GetMessageMethods()), Hex("01 00000005 AABBCC"));
    // Clearing drops them.
    ie.GetMessageMethods().Clear();
    EXPECT_FALSE(ie.IsPresent());
    EXPECT_EQ(EncodeContents(ie.GetMessageMethods()), Hex("01 00000005"));
}

TEST(MessagingMembers, RetiredMembersAreListedAndNotWritten) {
    CRetiringIE ie;
    ie.m_a = 1;
    ie.m_b = "gone";
    ie.m_c = 3;
    // Version 2, lowest retired-since 2, one retired member: number 2.
    EXPECT_EQ(EncodeContents(ie.GetMessageMethods()), Hex("02 02 01 02 00000001 00000003"));
    EXPECT_EQ(ie.GetMemberList().GetRetiredCount(), 1u);

    struct Case {
        const char* name;
        const char* bytes;
        int32_t a;
        const char* b;
        int32_t c;
    };
    const Case cases[] = {
        {"same version", "02 02 01 02 00000001 00000003", 1, "", 3},
        {"version 1 sender still had B", "01 00000001 00000002 6200 00000003", 1, "b", 3},
        {"version 1 sender's contents end after A", "01 00000001", 1, "", 0},
        {"version 3 sender with a member more", "03 02 01 02 00000001 00000003 0000000A", 1, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRetiringIE target;
        target.m_c = 99;
        ASSERT_TRUE(DecodeContents(target.GetMessageMethods(), Hex(c.bytes)));
        EXPECT_EQ(target.m_a.Get(), c.a);
        EXPECT_EQ(target.m_b.Get(), c.b);
        EXPECT_EQ(target.m_c.Get(), c.c);
    }
}

// A message decoded again keeps nothing of the message before: IEs the new
// bytes lack are cleared (also when the decode stops at a malformed
// record), and a class's own Clear still runs first.
TEST(MessagingMembers, ADecodeKeepsNothingOfTheMessageBefore) {
    class CCountingMessage : public CMembersMessage {
    public:
        void Clear() override {
            CMembersMessage::Clear();
            ++m_clears;
            m_wrapper.m_before = 0;  // a plain field, which Clear of the IE keeps
        }
        int m_clears = 0;
    };
    auto encoded = [](bool counter, bool wrapper) {
        CMembersMessage source;
        source.m_counter.m_value = 5;
        source.m_counter.SetPresent(counter);
        source.m_wrapper.m_before = 8;
        source.m_wrapper.m_inner.SetPresent(true);
        source.m_wrapper.SetPresent(wrapper);
        EXPECT_TRUE(source.Encode());
        return std::vector<uint8_t>(CMessage::GetEncodeBuffer(), CMessage::GetEncodeBuffer() + source.GetEncodedSize());
    };
    const std::vector<uint8_t> both = encoded(true, true);
    const std::vector<uint8_t> counterOnly = encoded(true, false);
    const std::vector<uint8_t> wrapperOnly = encoded(false, true);
    std::vector<uint8_t> malformed = counterOnly;
    malformed.insert(malformed.end(), {0xAB, 0xCD});  // a record header cut short

    CCountingMessage message;
    ASSERT_TRUE(message.Decode(both.data(), static_cast<uint32_t>(both.size())));
    EXPECT_TRUE(message.m_counter.IsPresent());
    EXPECT_TRUE(message.m_wrapper.IsPresent());
    EXPECT_TRUE(message.m_wrapper.m_inner.IsPresent());
    EXPECT_EQ(message.m_wrapper.m_before.Get(), 8);

    ASSERT_TRUE(message.Decode(counterOnly.data(), static_cast<uint32_t>(counterOnly.size())));
    EXPECT_EQ(message.m_clears, 2);
    EXPECT_TRUE(message.m_counter.IsPresent());
    EXPECT_FALSE(message.m_wrapper.IsPresent());
    EXPECT_FALSE(message.m_wrapper.m_inner.IsPresent());
    EXPECT_EQ(message.m_wrapper.m_before.Get(), 0);

    ASSERT_TRUE(message.Decode(wrapperOnly.data(), static_cast<uint32_t>(wrapperOnly.size())));
    EXPECT_FALSE(message.m_counter.IsPresent());
    EXPECT_TRUE(message.m_wrapper.m_inner.IsPresent());

    EXPECT_FALSE(message.Decode(malformed.data(), static_cast<uint32_t>(malformed.size())));
    EXPECT_TRUE(message.m_counter.IsPresent());
    EXPECT_FALSE(message.m_wrapper.IsPresent());
    EXPECT_FALSE(message.m_wrapper.m_inner.IsPresent());

    // Clear outside a decode clears every IE at once.
    message.Clear();
    EXPECT_FALSE(message.m_counter.IsPresent());
}

// A member the sender's definition no longer has is not read; one with
// contents of its own is emptied, as if the IE had been cleared first.
TEST(MessagingMembers, ARetiredMemberNotSentIsEmptied) {
    class CRetiredBinaryIE : public CIE {
    public:
        TAV_NG_IE(CRetiredBinaryIE, "Attachment")
        CRetiredBinaryIE() {
            m_old.SetName("Old");
            m_size.SetName("Size");
            GetMemberList().SetVersion(2);
            GetMemberList().RetireField(m_old, 2);
        }
        CBinaryField m_old;
        CIntField m_size;
    };
    CRetiredBinaryIE ie;
    // A version 1 sender still writes the binary member.
    ASSERT_TRUE(DecodeContents(ie.GetMessageMethods(), Hex("01 00000002 AABB 00000004")));
    EXPECT_EQ(ie.m_old.GetLength(), 2u);
    const char* senders[] = {"02 02 01 01 00000004", "03 02 01 01 00000004"};
    for (const char* bytes : senders) {
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(DecodeContents(ie.GetMessageMethods(), Hex("01 00000002 AABB 00000004")));
        ASSERT_TRUE(DecodeContents(ie.GetMessageMethods(), Hex(bytes)));
        EXPECT_EQ(ie.m_old.GetLength(), 0u);
        EXPECT_EQ(ie.m_size.Get(), 4);
    }
}

TEST(MessagingMembers, RetiredMembersSurviveCopies) {
    class CRetiringElement : public CIEArrayElement {
    public:
        TAV_NG_IE(CRetiringElement, "Entry")
        CRetiringElement() {
            GetMemberList().SetVersion(2);
            GetMemberList().RetireField(m_old, 2);
        }
        CIntField m_old;
        CIntField m_new;
    };
    class CRetiringMessage : public CMessage {
    public:
        CRetiringMessage() { BuildIETable(); }
        CIEArray<CRetiringElement> m_entries;
    };
    CRetiringMessage message;
    CRetiringElement element;
    element.m_new = 4;
    message.m_entries.Add(element);  // a new pool element, copy-constructed
    EXPECT_EQ(EncodeContents(message.m_entries.GetMessageMethods()), Hex("00000001 00000008 02 02 01 01 00000004"));
}

TEST(MessagingMembers, EqualityAndCopy) {
    CWrapperIE a;
    CWrapperIE b;
    EXPECT_TRUE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));  // both absent
    a.SetPresent(true);
    EXPECT_FALSE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));
    b.SetPresent(true);
    EXPECT_TRUE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));
    a.m_counter.m_value = 3;
    a.m_counter.SetPresent(true);
    EXPECT_FALSE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));

    a.m_after = "text";
    b.GetMessageMethods().Copy(a.GetMessageMethods());
    EXPECT_TRUE(b.IsPresent());
    EXPECT_TRUE(b.m_counter.IsPresent());
    EXPECT_EQ(b.m_counter.m_value.Get(), 3);
    EXPECT_EQ(b.m_after.Get(), "text");
    EXPECT_TRUE(a.GetMessageMethods().IsEqual(b.GetMessageMethods()));

    // Field names and flags belong to the definition and travel with copies.
    CWrapperIE c(a);
    EXPECT_EQ(c.m_after.GetName(), "After");
    EXPECT_EQ(c.m_after.Get(), "text");
    EXPECT_EQ(c.GetMemberList().GetMemberCount(), 4u);
    EXPECT_TRUE(a.GetMessageMethods().IsEqual(c.GetMessageMethods()));
}

TEST(MessagingMembersDeathTest, TwoIEsWithOneNameStopTheProgram) {
    class CTwinA : public CIE {
    public:
        TAV_NG_IE(CTwinA, "Twin")
    };
    class CTwinB : public CIE {
    public:
        TAV_NG_IE(CTwinB, "Twin")
    };
    class CTwinMessage : public CMessage {
    public:
        CTwinMessage() { BuildIETable(); }
        CTwinA m_a;
        CTwinB m_b;
    };
    EXPECT_DEATH({ CTwinMessage message; }, "same hash 'Twin'");
}

TEST(MessagingMembersDeathTest, FieldOutsideEveryIEStopsTheProgram) {
    EXPECT_DEATH({ CIntField loose; }, "field constructed outside every IE");
}

}  // namespace

}  // namespace messaging_members_test
