#pragma once
// The main window's fixed numbers: its messages, timers, page and control
// ids and the own online states.
#include <cstdint>

#include "ui/mainwindow/base/MainWindowMessages.h"

namespace ui::mainwindow {

// Timers.
inline constexpr uint32_t kTimerLogonBlink = 4;
inline constexpr uint32_t kTimerLogoffBlink = 5;
inline constexpr uint32_t kTimerAutoAway = 6;
inline constexpr uint32_t kTimerKeepAwake = 12;
inline constexpr uint32_t kTimerRingBlink = 31;
// The online contacts asked for again while signed in.
inline constexpr uint32_t kTimerOnlineContacts = 40;
inline constexpr uint32_t kTimerCommandLine = 50;

// Pages: the ids of their tab buttons.
inline constexpr int kPageStart = 1050;
inline constexpr int kPageContacts = 1051;
inline constexpr int kPageDialpad = 1052;
inline constexpr int kPageDirectCall = 1053;
inline constexpr int kPageSms = 1054;
inline constexpr int kPageCallList = 1055;
inline constexpr int kPageActiveCalls = 1056;
inline constexpr int kPageCount = 7;
// The skin element of the active-calls tab.
inline constexpr const char* kActiveCallsTab = "show.activecalls";

// Controls.
inline constexpr int kIdOffHook = 1029;
inline constexpr int kIdOnHook = 1030;
inline constexpr int kIdDirectCall = 1099;
inline constexpr int kIdNumberEntry = 1096;
inline constexpr int kIdUserName = 1610;
inline constexpr int kIdPresence = 1611;
inline constexpr int kIdCreditLabel = 1612;
inline constexpr int kIdCredit = 1613;
inline constexpr int kIdBanner = 1614;

// The own online status.
enum : int {
    kStatusOffline = 2,
    kStatusOnline = 3,
    kStatusAway = 4,
    kStatusNotAvailable = 5,
    kStatusBusy = 6,
    kStatusAppearOffline = 7,
};

}  // namespace ui::mainwindow
