// The main window after the options sheet's OK: which setting changes ask
// for another connection.
#include <gtest/gtest.h>

#include "ui/mainwindow/MainWindowOptions.h"

namespace {

TEST(MainWindowOptions, OnlyTheOwnPortSwitchOrThePortWhileItIsOnReconnects) {
    struct TCase {
        int useBefore, portBefore, useAfter, portAfter;
        bool reconnects;
    } cases[] = {
        {0, 3830, 1, 3830, true}, {1, 3830, 0, 3830, true},  {0, 3830, 0, 5060, false},
        {1, 3830, 1, 5060, true}, {1, 3830, 1, 3830, false}, {0, 3830, 0, 3830, false},
    };
    for (const TCase& c : cases) {
        settings::CMainWindowSettings before, after;
        before.UsePortSetting = c.useBefore;
        before.UseOwnerPort = c.portBefore;
        after.UsePortSetting = c.useAfter;
        after.UseOwnerPort = c.portAfter;
        EXPECT_EQ(ui::mainwindow::PortSettingChanged(before, after), c.reconnects)
            << c.useBefore << " " << c.portBefore << " -> " << c.useAfter << " " << c.portAfter;
    }
}

}  // namespace
