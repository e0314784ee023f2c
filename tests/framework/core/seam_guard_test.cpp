// The guard of a process-wide seam: what it installs goes again, in
// reverse, and a moved guard undoes once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/SeamGuard.h"

namespace {

using Tav::Ng::Startup::CModuleHooks;
using Tav::Ng::Startup::CSeamGuard;
using Tav::Ng::Startup::IModule;

// A seam of a value type, with a record of every change.
struct CSeam {
    std::string value = "built-in";
    std::vector<std::string> changes;
    std::function<std::string(std::string)> Exchange() {
        return [this](std::string next) {
            changes.push_back(next);
            return std::exchange(value, std::move(next));
        };
    }
};

TEST(SeamGuard, MembersUndoInReverseAndPutBackWhatWasThere) {
    CSeam a, b;
    {
        struct CTwo {
            CSeamGuard<std::string> first, second;
        } two{{a.Exchange(), "first"}, {b.Exchange(), "second"}};
        EXPECT_EQ(a.value, "first");
        EXPECT_EQ(b.value, "second");
        // A guard over a guard of the same seam.
        CSeamGuard<std::string> inner(a.Exchange(), "inner");
        EXPECT_EQ(a.value, "inner");
    }
    EXPECT_EQ(a.value, "built-in");
    EXPECT_EQ(b.value, "built-in");
    EXPECT_EQ(a.changes, (std::vector<std::string>{"first", "inner", "first", "built-in"}));
}

TEST(SeamGuard, AMovedGuardUndoesOnceAndInstallUndoesTheOldValueFirst) {
    CSeam seam;
    CSeamGuard<std::string> empty;
    EXPECT_FALSE(empty.IsInstalled());
    {
        CSeamGuard<std::string> guard(seam.Exchange(), "mine");
        CSeamGuard<std::string> moved(std::move(guard));
        EXPECT_FALSE(guard.IsInstalled());  // NOLINT(bugprone-use-after-move): moved-from is empty
        EXPECT_TRUE(moved.IsInstalled());
        moved.Install(seam.Exchange(), "again");
        EXPECT_EQ(seam.value, "again");
        empty = std::move(moved);
    }
    EXPECT_EQ(seam.value, "again");  // the moved-to guard still holds it
    empty.Restore();
    empty.Restore();
    EXPECT_EQ(seam.value, "built-in");
    EXPECT_EQ(seam.changes, (std::vector<std::string>{"mine", "built-in", "again", "built-in"}));
}

TEST(SeamGuard, AModuleSlotGoesBackToTheBuiltInModule) {
    CModuleHooks& hooks = CModuleHooks::GetInstance();
    IModule& builtIn = hooks.Module(Tav::Ng::Startup::eMail);
    IModule mine;
    {
        CSeamGuard<IModule*> slot([&hooks](IModule* m) { return hooks.SetModule(Tav::Ng::Startup::eMail, m); }, &mine);
        EXPECT_EQ(&hooks.Module(Tav::Ng::Startup::eMail), &mine);
    }
    EXPECT_EQ(&hooks.Module(Tav::Ng::Startup::eMail), &builtIn);
}

}  // namespace
