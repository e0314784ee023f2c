// The configuration tree in memory: values, bindings, key rules, lookups and
// the walks over the tree.
#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "framework/configuration/ConfigurationBindings.h"
#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/KeyPath.h"

namespace config_test {
namespace {

using cfg::CConfigurationBindings;
using cfg::CConfigurationStore;
using cfg::CConfigurationValue;

TEST(ConfigurationValue, SettersClearEverythingAndCopiesKeepEverything) {
    CConfigurationValue value;
    EXPECT_EQ(value.GetType(), CConfigurationValue::vtNone);
    value.SetString("abc");
    value.SetEncrypted(true);
    value.SetHideFromTrace(true);
    // Copied before the next setter, so that the copy shows both flags while the original loses
    // them.
    const CConfigurationValue copy = value;
    EXPECT_TRUE(copy.IsEncrypted());
    EXPECT_TRUE(copy.IsHiddenFromTrace());
    value.SetInteger(7);
    EXPECT_EQ(value.GetType(), CConfigurationValue::vtInteger);
    EXPECT_FALSE(value.IsEncrypted());
    EXPECT_FALSE(value.IsHiddenFromTrace());
    EXPECT_EQ(value.GetString(), "");
    // No conversion between the two: the integer of a string is its field.
    EXPECT_EQ(copy.GetInteger(), 0);
    // The cast turns nullptr into a null const char*. It is taken as an empty text: the type
    // becomes vtString and does not go back to vtNone.
    value.SetString(static_cast<const char*>(nullptr));
    EXPECT_EQ(value.GetType(), CConfigurationValue::vtString);
    EXPECT_EQ(value.GetString(), "");
}

// Two values are equal when type, content and encrypted flag agree. Text is compared with case and
// there is no conversion between types. An empty value equals nothing, not even another empty one,
// so equality cannot be used to ask whether a value is still unset.
TEST(ConfigurationValue, Equality) {
    struct Case {
        const char* what;
        CConfigurationValue a;
        CConfigurationValue b;
        bool equal;
    };
    CConfigurationValue hidden = Str("x");
    hidden.SetHideFromTrace(true);
    const Case cases[] = {
        {"same integers", Int(5), Int(5), true},
        {"other integers", Int(5), Int(6), false},
        {"same texts", Str("a"), Str("a"), true},
        {"other texts", Str("a"), Str("b"), false},
        {"texts differing in case", Str("Abc"), Str("aBC"), false},
        {"a text spelling the integer", Int(5), Str("5"), false},
        {"integer and text", Int(0), Str(""), false},
        {"encrypted flag differs", Str("a", true), Str("a"), false},
        {"both encrypted", Str("a", true), Str("a", true), true},
        {"hide-from-trace is not compared", hidden, Str("x"), true},
        {"two empty values never equal", CConfigurationValue(), CConfigurationValue(), false},
    };
    for (const Case& c : cases) {
        // Both operators are checked for each case, because != has to be the exact opposite of ==,
        // also for the two empty values.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
    }
}

class Element : public CConfigurationBindings {
public:
    // The constructor ties names to the member variables, and the lists of missing values follow
    // this order. "port" and "host" have defaults to fall back on; "name" has none, so a round
    // without it stays incomplete.
    Element() {
        BindBool(m_required, "Required");
        BindInteger(m_port, "port", 80);
        BindString(m_host, "host", "localhost");
        BindString(m_name, "name");
    }
    // Starting at -1, which is neither a default nor a value assigned in the tests, makes it
    // visible whether a round has written the variable.
    int32_t m_required = -1;
    int32_t m_port = -1;
    std::string m_host;
    std::string m_name;
};

TEST(ConfigurationBindings, AnAssignmentRoundFillsDefaultsAndListsWhatIsMissing) {
    Element element;
    // Before the first round every binding counts as assigned.
    std::vector<std::string> names{"stale"};
    std::vector<uint8_t> defaults{7};
    element.GetMissingValues(names, defaults);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(defaults.empty());
    EXPECT_EQ(element.GetAssignedCount(), 4u);

    // Starting a round clears the assigned marks and the key but not the variables, which is why
    // m_name still holds "n" in the second round below.
    element.BeginAssign();
    EXPECT_EQ(element.GetAssignedCount(), 0u);
    struct Assignment {
        const char* name;
        // Chooses AssignInteger with the value 1 or AssignString with the text, and so also which
        // type is offered to the binding.
        bool integer;
        const char* text;
        bool accepted;
    };
    const Assignment assignments[] = {
        {"REQUIRED", true, nullptr, true},         // names compare without case
        {"port", false, "not an integer", false},  // wrong type
        {"Host", true, nullptr, false},            // wrong type
        {"unknown", false, "x", false},            // no such binding
        {"NAME", false, "n", true},
    };
    for (const Assignment& a : assignments) {
        // A refused assignment leaves its binding unassigned. "port" and "Host" are both offered
        // the wrong type here, so they are the two reported as missing afterwards.
        const bool accepted = a.integer ? element.AssignInteger(a.name, 1) : element.AssignString(a.name, a.text);
        EXPECT_EQ(accepted, a.accepted) << a.name;
    }
    // A BindBool variable is an int32_t and takes its value through AssignInteger.
    EXPECT_EQ(element.m_required, 1);
    EXPECT_EQ(element.m_name, "n");
    element.GetMissingValues(names, defaults);
    EXPECT_EQ(names, (std::vector<std::string>{"port", "host"}));
    // This list runs parallel to the names; a 1 says that the missing value has a default.
    EXPECT_EQ(defaults, (std::vector<uint8_t>{1, 1}));
    // Two values were assigned and the other two are filled from their defaults, so all four count
    // and the round is complete. Until this call "port" still held its old value.
    EXPECT_TRUE(element.EndAssign("\\k"));
    EXPECT_EQ(element.m_port, 80);
    EXPECT_EQ(element.m_host, "localhost");
    EXPECT_EQ(element.GetKey(), "\\k");
    EXPECT_EQ(element.GetAssignedCount(), 4u);

    // A value without default that is absent: the round is incomplete, the
    // value listed as missing without default, its variable untouched.
    element.BeginAssign();
    EXPECT_EQ(element.GetKey(), "");
    EXPECT_TRUE(element.AssignInteger("required", 2));
    EXPECT_TRUE(element.AssignInteger("required", 3)) << "a second assignment counts once";
    EXPECT_FALSE(element.EndAssign("\\k"));
    // The three are "required", which counts once in spite of two assignments, and the defaults of
    // "port" and "host".
    EXPECT_EQ(element.GetAssignedCount(), 3u);
    // After EndAssign only the values without a default are still missing, so "name" is listed
    // alone with a 0.
    element.GetMissingValues(names, defaults);
    EXPECT_EQ(names, (std::vector<std::string>{"name"}));
    EXPECT_EQ(defaults, (std::vector<uint8_t>{0}));
    EXPECT_EQ(element.m_name, "n");
    EXPECT_EQ(element.m_required, 3);
}

TEST(ConfigurationBindings, ListsCompareByNamesFlagsDefaultsAndAssignedValues) {
    // Each case assigns both lists in one round and compares them.
    struct Case {
        const char* what;
        void (*a)(Element&);
        void (*b)(Element&);
        bool equal;
    };
    // The reference assignment: every case but the last puts it on the left side. "port" and
    // "host" are left out, so EndAssign gives both sides the same defaults and only "required" and
    // "name" can differ.
    const auto full = [](Element& e) {
        e.AssignInteger("required", 1);
        e.AssignString("name", "n");
    };
    const Case cases[] = {
        {"the same values in other variables", full, full, true},
        {"another integer", full,
         [](Element& e) {
             e.AssignInteger("required", 2);
             e.AssignString("name", "n");
         },
         false},
        {"another text", full,
         [](Element& e) {
             e.AssignInteger("required", 1);
             // Names are matched without case when assigning, but the texts themselves are
             // compared with it.
             e.AssignString("name", "N");
         },
         false},
        {"a value only in one", full, [](Element& e) { e.AssignInteger("required", 1); }, false},
        // The unassigned variables hold different leftovers: they are not read.
        {"both without the value", [](Element& e) { e.AssignString("name", "n"); },
         [](Element& e) {
             // The left side still has its initial -1 in this variable. With the value unassigned
             // on both sides, -1 against 99 must not count as a difference.
             e.m_required = 99;
             e.AssignString("name", "n");
         },
         true},
    };
    for (const Case& c : cases) {
        // New objects for each case, so that nothing assigned in one case can reach the next.
        Element a;
        Element b;
        a.BeginAssign();
        b.BeginAssign();
        c.a(a);
        c.b(b);
        // The result is not checked because incomplete rounds are wanted here too: the last case
        // leaves out "required" on both sides and is still compared.
        a.EndAssign("\\k");
        b.EndAssign("\\k");
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }

    // Other lists: other defaults, other names, another length.
    class OtherDefault : public CConfigurationBindings {
    public:
        OtherDefault() {
            BindBool(m_required, "Required");
            // The default is the difference between this list and Element's: 81 against 80.
            BindInteger(m_port, "port", 81);
            BindString(m_host, "host", "localhost");
            BindString(m_name, "name");
        }
        int32_t m_required = 0, m_port = 0;
        std::string m_host, m_name;
    };
    class OtherName : public CConfigurationBindings {
    public:
        OtherName() {
            // The spelling of this one name is the difference between this list and Element's:
            // "required" against "Required".
            BindBool(m_required, "required");
            BindInteger(m_port, "port", 80);
            BindString(m_host, "host", "localhost");
            BindString(m_name, "name");
        }
        int32_t m_required = 0, m_port = 0;
        std::string m_host, m_name;
    };
    class Shorter : public CConfigurationBindings {
    public:
        // A list of one binding against Element's four.
        Shorter() { BindBool(m_required, "Required"); }
        int32_t m_required = 0;
    };
    Element element;
    OtherDefault otherDefault;
    OtherName otherName;
    Shorter shorter;
    // The list type is spelled out because the three pointers have different types and their
    // common base is not deduced from a braced list.
    for (CConfigurationBindings* other :
         std::initializer_list<CConfigurationBindings*>{&otherDefault, &otherName, &shorter}) {
        EXPECT_FALSE(element == *other);
        EXPECT_TRUE(element != *other);
    }
}

class StoreTest : public ConfigTest {
protected:
    // A new store for each test, without a physical store. The tests fill its tree directly
    // through InsertLoaded, so no worker or waiting is involved.
    CConfigurationStore m_store;
};

TEST_F(StoreTest, KeyRules) {
    struct Case {
        const char* base;  // nullptr: root
        const char* key;
        int scope;
        const char* absolute;
    };
    const Case cases[] = {
        {"pc1", "x", 0, "\\machines\\pc1\\app\\0\\system\\x"},
        {"pc1", "System\\Foo", 0, "\\machines\\pc1\\app\\0\\system\\system\\foo"},
        {"pc1", "a\\", 0, "\\machines\\pc1\\app\\0\\system\\a"},
        {"pc1", "a\\\\", 1, "\\machines\\pc1\\app\\0\\application\\a"},
        {"pc1", "a", 7, "\\machines\\pc1\\app\\0\\a"},
        {"pc1", "", 0, "\\machines\\pc1\\app\\0\\system"},
        {"pc1", "\\A\\", 0, "\\a\\"},
        {"pc1", "\\A\\B", 1, "\\a\\b"},
        {nullptr, "x", 0, "\\system\\x"},
        {nullptr, "", 2, "\\"},
        {nullptr, "ÄBC", 0, "\\system\\äbc"},
    };
    for (const Case& c : cases) {
        // The text of base only tells the two kinds apart. The base itself is set in capitals to
        // show that it is stored in lower case.
        if (c.base) {
            m_store.SetInstanceBase("PC1", "App", "0");
        } else {
            m_store.SetRootBase();
        }
        // MakeAbsoluteKey changes its argument in place, so it needs a string of its own.
        std::string key = c.key;
        m_store.MakeAbsoluteKey(key, c.scope);
        EXPECT_EQ(key, c.absolute) << c.key << " scope " << c.scope;
    }

    m_store.SetMachineBase("PC1");
    EXPECT_EQ(m_store.GetBase(), "\\machines\\pc1\\");
    const std::pair<const char*, const char*> relative[] = {
        {"\\Machines\\PC1\\Application\\a", "a"},
        {"\\machines\\pc1\\system\\b\\c", "b\\c"},
        {"\\machines\\pc1\\other", "other"},
        {"\\elsewhere\\x", "\\elsewhere\\x"},
        {"Rel", "rel"},
    };
    for (const auto& [key, expected] : relative) {
        std::string k = key;
        m_store.MakeRelativeKey(k);
        EXPECT_EQ(k, expected) << key;
    }
    m_store.SetRootBase();
    std::string k = "\\system\\x";
    m_store.MakeRelativeKey(k);
    EXPECT_EQ(k, "\\system\\x") << "the root base shortens nothing";
}

TEST_F(StoreTest, LookupsInsertsAndRemovals) {
    m_store.SetInstanceBase("pc1", "app", "0");
    // The return value tells a new entry (true) from a replaced one (false). The second insert
    // differs in case only and so meets the same entry.
    EXPECT_TRUE(m_store.InsertLoaded("\\Machines\\PC1\\App\\0\\System\\Foo", "Port", Int(1)));
    EXPECT_FALSE(m_store.InsertLoaded("\\machines\\pc1\\app\\0\\system\\foo", "port", Int(2)))
        << "an existing entry is replaced";
    CConfigurationValue value = Str("untouched");
    ASSERT_TRUE(m_store.GetValue("System\\..\\x", "port", value) == false);
    // A lookup that finds nothing leaves the caller's value alone, so a default can be put there
    // beforehand.
    EXPECT_EQ(value.GetString(), "untouched");
    // Resolved with the base and scope 0 to \machines\pc1\app\0\system\foo, where the second
    // insert left its 2.
    ASSERT_TRUE(m_store.GetValue("FOO", "PORT", value));
    EXPECT_EQ(value.GetInteger(), 2);
    // The key is absolute, so scope 1 changes nothing.
    ASSERT_TRUE(m_store.LookupValue("\\machines\\pc1\\app\\0\\system\\foo", "port", value, 1));

    m_store.InsertLoaded("\\k", "a", Int(1));
    m_store.InsertLoaded("\\k", "b", Int(2));
    m_store.InsertLoaded("\\k\\sub", "a", Int(3));
    // An empty name removes all values of the key, but only of this key.
    m_store.RemoveValue("\\K", "");
    EXPECT_FALSE(m_store.LookupValue("\\k", "a", value, 0));
    EXPECT_FALSE(m_store.LookupValue("\\k", "b", value, 0));
    EXPECT_TRUE(m_store.LookupValue("\\k\\sub", "a", value, 0)) << "deeper keys keep their values";
    m_store.RemoveValue("\\k\\sub", "A");
    EXPECT_FALSE(m_store.LookupValue("\\k\\sub", "a", value, 0));
    // Of the four different entries only port is left: a and b went together, and the a in \k\sub
    // by name.
    EXPECT_EQ(m_store.GetEntryCount(), 1u);
}

TEST_F(StoreTest, FindFirstWalksTheKeyAndEverythingBelowItByText) {
    m_store.SetRootBase();
    // The keys are chosen around the prefix \a\b: the key itself, a real sub key, a neighbour that
    // only begins with the same text, and two that do not match at all.
    for (const char* key : {"\\a\\b", "\\a\\b\\c", "\\a\\bc", "\\a\\c", "\\z"}) m_store.InsertLoaded(key, "v", Int(1));
    m_store.InsertLoaded("\\a\\b", "w", Int(2));
    std::string subKey, absolute, name;
    CConfigurationValue value;
    std::vector<std::string> seen;
    // FindFirst sets up the walk inside the store and FindNext goes on from there, so the prefix
    // is not given again.
    for (bool found = m_store.FindFirst("\\a\\b", subKey, absolute, name, value, 0); found;
         found = m_store.FindNext(subKey, absolute, name, value)) {
        seen.push_back(absolute + "|" + subKey + "|" + name);
    }
    // The sub key is what follows the prefix, without a backslash in front. \a\b\c and \a\bc
    // therefore both give c, and only the absolute key tells them apart. The prefix key itself
    // gives an empty sub key.
    EXPECT_EQ(seen, (std::vector<std::string>{"\\a\\b||v", "\\a\\b||w", "\\a\\b\\c|c|v", "\\a\\bc|c|v"}));
    EXPECT_FALSE(m_store.FindFirst("\\nothing", subKey, absolute, name, value, 0));

    std::vector<std::string> all;
    std::string key;
    // This walk has no prefix and gives the whole tree, ordered by key and then by name: five
    // entries called v and the one called w.
    for (bool found = m_store.GetFirstEntry(key, name, value); found; found = m_store.GetNextEntry(key, name, value))
        all.push_back(key + "|" + name);
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(all.front(), "\\a\\b|v");
    EXPECT_EQ(all.back(), "\\z|v");
}

class Connection : public CConfigurationBindings {
public:
    // "host" has no default, so a key without it is incomplete and is not given by the
    // enumeration; a missing "port" becomes 80.
    Connection() {
        BindString(m_host, "host");
        BindInteger(m_port, "port", 80);
    }
    std::string m_host;
    int32_t m_port = 0;
};

TEST_F(StoreTest, SubKeyEnumerationGivesCompleteDirectChildren) {
    m_store.SetRootBase();
    m_store.InsertLoaded("\\c", "host", Str("own"));  // the prefix key itself
    m_store.InsertLoaded("\\c\\a", "host", Str("alpha"));
    m_store.InsertLoaded("\\c\\a\\deep", "host", Str("deep"));  // deeper: never given
    m_store.InsertLoaded("\\c\\b", "port", Int(1));             // "host" missing, no default
    m_store.InsertLoaded("\\c\\d", "host", Str("delta"));
    m_store.InsertLoaded("\\c\\d", "port", Int(8080));
    // In text order "-" comes before the backslash, so this key falls between \c and \c\a. The
    // enumeration has to step over it and must not end there. FindFirst, in contrast, would take
    // it.
    m_store.InsertLoaded("\\c-x", "host", Str("shares the text only"));
    m_store.InsertLoaded("\\cz", "host", Str("shares the text only"));

    Connection element;
    std::vector<std::string> seen;
    // The prefix is given in capitals and still matches. The same element is filled anew for each
    // key, so its values have to be read before the enumeration goes on.
    for (bool found = m_store.EnumerateSubKeysInScope("\\C", element, 0); found;
         found = m_store.ContinueEnumeration(element)) {
        seen.push_back(element.GetKey() + "=" + element.m_host + ":" + std::to_string(element.m_port));
    }
    // The prefix key comes first as it is complete itself. \c\b is passed over because it has no
    // host, and the 8080 of \c\d shows that a stored port wins over the default.
    EXPECT_EQ(seen, (std::vector<std::string>{"\\c=own:80", "\\c\\a=alpha:80", "\\c\\d=delta:8080"}));

    // The edge case of a prefix with a complete and an incomplete child.
    CConfigurationStore store;
    store.SetRootBase();
    store.InsertLoaded("\\p\\a", "host", Str("h"));
    store.InsertLoaded("\\p\\b", "port", Int(1));
    EXPECT_TRUE(store.EnumerateSubKeysInScope("\\p", element, 0));
    EXPECT_EQ(element.GetKey(), "\\p\\a");
    // The only key left is \p\b without its host, so the walk ends here and must not report an
    // incomplete element as found.
    EXPECT_FALSE(store.ContinueEnumeration(element));
    EXPECT_FALSE(store.EnumerateSubKeys("\\none", element));
    // A prefix whose last child has only deeper keys ends without a key.
    store.InsertLoaded("\\q\\x\\y", "host", Str("deep"));
    EXPECT_FALSE(store.EnumerateSubKeysInScope("\\q", element, 0));
}

TEST_F(StoreTest, RequestsWithoutAKeepingStoreCompleteNothingAndLeakNothing) {
    cfg::CPhysicalStoreNone none;
    RecordingOwner owner;
    // Both a missing physical store and one that keeps nothing answer 0. The owner is not called
    // after a 0, so a caller must not wait for a result then.
    EXPECT_EQ(m_store.Load(&owner, 1), 0) << "no physical store yet";
    m_store.SetPhysicalStore(&none);
    EXPECT_EQ(m_store.Load(&owner, 1), 0);
    EXPECT_EQ(m_store.WriteValue("\\k", "v", Int(1), &owner, 2, true), 0);
    EXPECT_EQ(m_store.DeleteValue("\\k", "v", &owner, 3, true), 0);
    EXPECT_EQ(m_store.Commit(&owner, 4), 0);
    EXPECT_EQ(m_store.Reconnect(&owner, 5), 0);
    EXPECT_TRUE(owner.Results().empty());
    EXPECT_EQ(m_store.GetEntryCount(), 0u) << "writes do not change the tree";
}

TEST(KeyPath, AbsoluteAndRelativeFormsByMode) {
    // The root ends in a backslash, so a relative key can simply be appended to it, and an empty
    // key gives the root itself.
    const std::string root = "\\machines\\pc1\\app\\0\\";
    struct Case {
        const char* key;
        uint32_t mode;
        const char* absolute;
        const char* relative;
    };
    const Case cases[] = {
        // Modes 0 and 2 resolve relative keys against the root.
        {"Foo\\Bar", cfg::cskMemoryInstance, "\\machines\\pc1\\app\\0\\foo\\bar", "foo\\bar"},
        {"foo", cfg::cskRegistry, "\\machines\\pc1\\app\\0\\foo", "foo"},
        {"", cfg::cskMemoryInstance, "\\machines\\pc1\\app\\0\\", ""},
        // An absolute key stays exactly as given, its capitals included;
        // its relative form loses the root only where it matches exactly.
        {"\\Machines\\PC1\\App\\0\\X", cfg::cskMemoryInstance, "\\Machines\\PC1\\App\\0\\X",
         "\\machines\\pc1\\app\\0\\x"},
        {"\\machines\\pc1\\app\\0\\X", cfg::cskRegistry, "\\machines\\pc1\\app\\0\\X", "x"},
        {"\\machines\\pc1\\app\\0\\", cfg::cskMemoryInstance, "\\machines\\pc1\\app\\0\\", ""},
        {"\\elsewhere", cfg::cskMemoryInstance, "\\elsewhere", "\\elsewhere"},
        // The other modes leave relative keys relative and cut nothing.
        {"Foo", cfg::cskMemory, "foo", "foo"},
        {"Foo", cfg::cskDatabase, "foo", "foo"},
        {"\\machines\\pc1\\app\\0\\X", cfg::cskDatabase2, "\\machines\\pc1\\app\\0\\X", "\\machines\\pc1\\app\\0\\x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cfg::MakeAbsoluteKeyPath(c.key, root, c.mode), c.absolute) << c.key << " mode " << c.mode;
        // The root is compared before the key is lowered. \Machines\PC1\App\0\X therefore does not
        // match it, keeps its full length and is only lowered, while \machines\pc1\app\0\X matches
        // and becomes x.
        EXPECT_EQ(cfg::MakeRelativeKeyPath(c.key, root, c.mode), c.relative) << c.key << " mode " << c.mode;
    }
}

TEST_F(StoreTest, TheShortFormsUseTheFrameworksStoreBaseAndKind) {
    // This is the one store of the process and not the fixture's m_store, so its base outlives the
    // test and is set back to the root at the end.
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    store.SetInstanceBase("PC1", "App", "0");
    cfg::FrameworkTestOverrides().storeKind = cfg::cskMemoryInstance;
    // Without further arguments the function takes the root from that store's base and the mode
    // from the store kind. Once the kind is cskMemory the same calls neither add nor cut the root.
    EXPECT_EQ(cfg::MakeAbsoluteKeyPath("Sub"), "\\machines\\pc1\\app\\0\\sub");
    EXPECT_EQ(cfg::MakeRelativeKeyPath("\\machines\\pc1\\app\\0\\Sub"), "sub");
    cfg::FrameworkTestOverrides().storeKind = cfg::cskMemory;
    EXPECT_EQ(cfg::MakeAbsoluteKeyPath("Sub"), "sub");
    EXPECT_EQ(cfg::MakeRelativeKeyPath("\\machines\\pc1\\app\\0\\Sub"), "\\machines\\pc1\\app\\0\\sub");
    store.SetRootBase();
}

TEST(KeyPath, TrimLowerAndPrefix) {
    const std::pair<const char*, const char*> trims[] = {
        {"\\", "\\"}, {"\\\\", "\\\\"}, {"", ""}, {"\\a\\b\\\\", "\\a\\b"}, {"a\\", "a"}, {"\\a", "\\a"},
    };
    for (const auto& [key, trimmed] : trims) EXPECT_EQ(cfg::TrimKeyPath(key), trimmed) << key;

    // The umlaut shows that lowering is not limited to ASCII letters; the key and the value name
    // are both changed in place.
    std::string key = "\\Machines\\ÄB";
    std::string valueName = "Port";
    cfg::LowerKeyAndValueName(key, valueName);
    EXPECT_EQ(key, "\\machines\\äb");
    EXPECT_EQ(valueName, "port");
    std::string text = "ABC";
    cfg::LowerKeyPath(text);
    EXPECT_EQ(text, "abc");

    // A comparison of the text from the start: an empty prefix fits any key, and a prefix longer
    // than the key fits none. Case counts, so both sides need the same spelling beforehand.
    EXPECT_TRUE(cfg::KeyPathStartsWith("\\a\\b", "\\a"));
    EXPECT_TRUE(cfg::KeyPathStartsWith("\\a", ""));
    EXPECT_FALSE(cfg::KeyPathStartsWith("\\a\\b", "\\A")) << "exact comparison";
    EXPECT_FALSE(cfg::KeyPathStartsWith("\\a", "\\a\\b"));
}

TEST(KeyPath, WalkFromAValueUpToTheRoot) {
    struct Case {
        cfg::CKeyPair start;
        std::vector<std::string> walk;  // key|value name|level after each step
    };
    const Case cases[] = {
        {{"\\a\\b", "x"}, {"\\a\\b||0", "\\a||1", "\\||2"}},
        {{"\\a\\b\\c", ""}, {"\\a\\b||1", "\\a||2", "\\||3"}},
        {{"\\a\\b\\", ""}, {"\\a\\b||1", "\\a||2", "\\||3"}},
        {{"a", ""}, {"||1"}},
        {{"a\\b", "v"}, {"a\\b||0", "a||1", "||2"}},
        {{"\\", "v"}, {"\\||0"}},
        {{"\\", ""}, {}},
        {{"", ""}, {}},
    };
    for (const Case& c : cases) {
        cfg::CKeyPair pair = c.start;
        // The level has to start at 0 and be handed from step to step, since StepToParentKey
        // counts on from the value it is given.
        int level = 0;
        std::vector<std::string> walk;
        while (cfg::StepToParentKey(pair, level))
            walk.push_back(pair.first + "|" + pair.second + "|" + std::to_string(level));
        EXPECT_EQ(walk, c.walk) << c.start.first << " / " << c.start.second;
    }
}

}  // namespace
}  // namespace config_test
