#include "ui/settings/Dashboard.h"

#include <utility>

#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/Kernel.h"
#include "platform/text/Format.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/dialogs/Menu.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/settings/OptionsPictures.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::settings {

using namespace platform::win;
namespace gdi = platform::gdi;
using ui::controls::CGraphCtrl;
using ui::controls::CSpeedMeterCtrl;

namespace {

constexpr UINT kGaugePeriod = 250, kGraphPeriod = 500;
constexpr int kFilterCapacity = 8192;
constexpr double kFilterScale = 50000;
// The audio engine's version as the expert view names it.
constexpr int kEngineMajor = 1, kEngineMinor = 0;
constexpr double kDelayBox[4] = {0.384341, 0.7544448, 0.62, 0.86};
constexpr double kSmallBox[4] = {0.386667, 0.76, 0.613333, 0.853333};
constexpr const char* kNoValue = "- -";

DialogItem Item(const char* className, const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0) {
    return DialogItem{className, text, id, x, y, cx, cy, WS_CHILD | WS_VISIBLE | style, 0};
}

void ShowGauge(CSpeedMeterCtrl* gauge, double value, const std::string& text) {
    if (gauge == nullptr) return;
    gauge->SetValue(value);
    gauge->SetText(text);
}

}  // namespace

void RegisterDashboardTexts() {
    static const std::pair<uint32_t, const char*> kTexts[] = {
        {824, "Dashboard (VoiceEngine version %d.%02d)"},
        {828, "Audio delay"},
        {878,
         "This meter indicates the total audiodelay\r\nexperienced during a call.\r\nThe value is expressed in "
         "milliseconds.\r\n\r\nPress the right mouse button for more options."},
    };
    for (const auto& [id, text] : kTexts)
        if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
}

class CKernelDashboardSource final : public IDashboardSource {
public:
    int32_t FirstConnectedCall() override { return CKernel::GetInstance().GetFirstConnectedCallId(); }
    bool Statistics(int32_t call, CKernelCallStatistics& statistics) override {
        return CKernel::GetInstance().GetCallStatistics(call, statistics);
    }
    // The call's echo filter: the values of its adaptive filter, as many as it has.
    size_t FilterValues(int32_t call, float* values, size_t capacity) override {
        uint32_t count = 0;
        CKernel::GetInstance().GetCallEchoFilter(call, values, static_cast<uint32_t>(capacity), count);
        return static_cast<size_t>(count);
    }
};

IDashboardSource& KernelDashboardSource() {
    static CKernelDashboardSource source;
    return source;
}

// ------------------------------------------------------------------- views

CDashboardView::CDashboardView(DialogTemplate dialogTemplate) : CDialog(std::move(dialogTemplate)) {}

CDashboardView::~CDashboardView() {
    if (m_hWnd != nullptr) DestroyWindow();
}

HWND CDashboardView::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.className == CSpeedMeterCtrl::kClassName) {
        auto gauge = std::make_unique<CSpeedMeterCtrl>();
        if (!gauge->Create(item.style, rect, m_hWnd, item.id)) return nullptr;
        HWND hwnd = gauge->m_hWnd;
        m_gauges.push_back(std::move(gauge));
        return hwnd;
    }
    if (item.className == "TAVGraphCtrl") {
        m_graph = std::make_unique<CGraphCtrl>();
        return m_graph->Create(item.style, rect, m_hWnd, item.id) ? m_graph->m_hWnd : nullptr;
    }
    return CDialog::CreateItem(item, rect);
}

CSpeedMeterCtrl* CDashboardView::Gauge(int id) const {
    HWND item = GetDlgItem(id);
    for (const auto& gauge : m_gauges)
        if (item != nullptr && gauge->m_hWnd == item) return gauge.get();
    return nullptr;
}

void CDashboardView::SetUpGauge(int id, double maximum, const double (&box)[4]) {
    CSpeedMeterCtrl* gauge = Gauge(id);
    if (gauge == nullptr) return;
    RECT client{};
    GetClientRect(gauge->m_hWnd, &client);
    gdi::HBITMAP dial = MakeDialPicture(client.right, client.bottom);
    gauge->SetImage(dial);
    gdi::DeleteObject(dial);
    gauge->SetRange(0, maximum);
    gauge->SetAnimation(20, 250);
    gauge->SetNeedle(0.6, 0);
    gauge->SetTextBox(box[0], box[1], box[2], box[3], false);
    gauge->SetText(kNoValue);
}

LRESULT CDashboardView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;  // only the frame closes
    if (message == WM_CONTEXTMENU) return SendMessage(GetParent(m_hWnd), message, wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

DialogTemplate CDashboardCompact::Template() {
    DialogTemplate t;
    t.cx = 172;
    t.cy = 146;
    t.style = WS_CHILD | DS_CONTROL;
    t.items = {Item(CSpeedMeterCtrl::kClassName, "", kDelayId, 4, 3, 164, 139)};
    return t;
}

CDashboardCompact::CDashboardCompact() : CDashboardView(Template()) {}

BOOL CDashboardCompact::OnInitDialog() {
    CDialog::OnInitDialog();
    RegisterDashboardTexts();
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    SetUpGauge(kDelayId, 300, kDelayBox);
    SetWindowText(m_hWnd, ui::shell::LoadTranslatedString(828));
    if (CSpeedMeterCtrl* gauge = Gauge(kDelayId))
        m_tip.CreateAutoShow(gauge->m_hWnd, static_cast<int>(GetDoubleClickTime()),
                             ui::shell::LoadTranslatedString(878));
    return 1;
}

DialogTemplate CDashboardExpert::Template() {
    DialogTemplate t;
    t.cx = 385;
    t.cy = 261;
    t.style = WS_CHILD | DS_CONTROL;
    t.items = {
        Item("Static", "Short term\r\nnetwork delay (ms)", IDC_STATIC, 3, 0, 93, 17, SS_CENTER),
        Item(CSpeedMeterCtrl::kClassName, "", kShortDelayId, 3, 18, 93, 87),
        Item("Static", "Long term\r\nnetwork delay (ms)", IDC_STATIC, 98, 0, 93, 17, SS_CENTER),
        Item(CSpeedMeterCtrl::kClassName, "", kLongDelayId, 98, 18, 93, 87),
        Item("Static", "Loss rate (%)", IDC_STATIC, 193, 8, 93, 9, SS_CENTER),
        Item(CSpeedMeterCtrl::kClassName, "", kLossId, 193, 18, 93, 87),
        Item("Static", "Rx rate (kbit/s)", IDC_STATIC, 288, 8, 93, 9, SS_CENTER),
        Item(CSpeedMeterCtrl::kClassName, "", kRxRateId, 288, 18, 93, 87),
        Item("Static", "Lost packets:", IDC_STATIC, 3, 113, 58, 9),
        Item("Edit", "", kLostPacketsId, 63, 110, 41, 14, ES_READONLY | ES_RIGHT),
        Item("Static", "Silence periods:", IDC_STATIC, 120, 113, 72, 9),
        Item("Edit", "", kSilenceId, 195, 110, 41, 14, ES_READONLY | ES_RIGHT),
        Item("Static", "Device freq.:", IDC_STATIC, 246, 113, 62, 9),
        Item("Edit", "", kFrequencyId, 309, 110, 51, 14, ES_READONLY | ES_RIGHT),
        Item("Static", "Hz.", IDC_STATIC, 364, 113, 18, 9),
        Item("Static", "Speakerbuffer (ms)", IDC_STATIC, 3, 127, 132, 9, SS_CENTER),
        Item(CSpeedMeterCtrl::kClassName, "", kBufferId, 3, 136, 132, 122),
        Item("TAVGraphCtrl", "", kGraphId, 138, 136, 243, 122),
    };
    return t;
}

CDashboardExpert::CDashboardExpert() : CDashboardView(Template()) {}

BOOL CDashboardExpert::OnInitDialog() {
    CDialog::OnInitDialog();
    RegisterDashboardTexts();
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    SetUpGauge(kBufferId, 300, kDelayBox);
    SetUpGauge(kShortDelayId, 30, kSmallBox);
    SetUpGauge(kLongDelayId, 50, kSmallBox);
    SetUpGauge(kLossId, 5, kSmallBox);
    SetUpGauge(kRxRateId, 100, kSmallBox);
    gdi::LOGFONT font;
    look::BodyFont()->GetLogFont(&font);
    font.lfHeight = -10;
    m_font.CreateFontIndirect(&font);
    for (int id : {kShortDelayId, kLongDelayId, kLossId, kRxRateId})
        if (CSpeedMeterCtrl* gauge = Gauge(id)) gauge->SetFont(&m_font);
    if (CGraphCtrl* graph = Graph()) {
        graph->SetXRange(0, 1000);
        graph->SetXStep(100);
        graph->SetYRange(-10000, 10000);
        graph->SetYStep(1000);
        graph->SetPointRadius(0);
        graph->SetConnect(true);
    }
    SetWindowText(m_hWnd, ui::shell::FormatTranslatedString(824, kEngineMajor, kEngineMinor));
    return 1;
}

// ------------------------------------------------------------------- frame

DialogTemplate CDashboard::Template() {
    DialogTemplate t;
    t.caption = "Dashboard";
    t.cx = 198;
    t.cy = 148;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    return t;
}

CDashboard::CDashboard(HWND parent, IDashboardSource& source)
    : CDialog(Template()), m_parent(parent), m_source(source) {}

CDashboard::~CDashboard() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CDashboard::Show() {
    if (m_hWnd == nullptr && !CreateModeless(m_parent)) return false;
    ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

BOOL CDashboard::OnInitDialog() {
    CDialog::OnInitDialog();
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, false);
    m_compact.CreateModeless(m_hWnd);
    m_expert.CreateModeless(m_hWnd);
    if (m_standard)
        ShowView(m_compact, m_expert);
    else
        ShowView(m_expert, m_compact);
    if (!ui::shell::RestoreWindowPosition(m_hWnd, "Dashboard", false, nullptr)) {
        RECT work{0, 0, 1024, 768}, r{};
        GetWorkArea(&work);
        GetWindowRect(m_hWnd, &r);
        MoveWindow(m_hWnd, (work.left + work.right - (r.right - r.left)) / 2,
                   (work.top + work.bottom - (r.bottom - r.top)) / 2, r.right - r.left, r.bottom - r.top, 0);
    }
    SetTimer(kGaugeTimer, kGaugePeriod);
    SetTimer(kGraphTimer, kGraphPeriod);
    return 1;
}

void CDashboard::ShowView(CDashboardView& show, CDashboardView& hide) {
    ShowWindow(hide.m_hWnd, SW_HIDE);
    RECT view{}, frame{}, client{};
    GetClientRect(show.m_hWnd, &view);
    GetWindowRect(m_hWnd, &frame);
    GetClientRect(m_hWnd, &client);
    const int width = view.right + (frame.right - frame.left) - client.right;
    const int height = view.bottom + (frame.bottom - frame.top) - client.bottom;
    MoveWindow(m_hWnd, frame.left, frame.top, width, height, 1);
    MoveWindow(show.m_hWnd, 0, 0, view.right, view.bottom, 1);
    ShowWindow(show.m_hWnd, SW_SHOW);
    SetWindowText(m_hWnd, GetWindowText(show.m_hWnd));
}

void CDashboard::OnSwitchMode() {
    m_standard = !m_standard;
    if (m_standard)
        ShowView(m_compact, m_expert);
    else
        ShowView(m_expert, m_compact);
}

void CDashboard::ClearGauges() {
    m_quarter = 0;
    for (CSpeedMeterCtrl* gauge :
         {m_compact.Gauge(CDashboardCompact::kDelayId), m_expert.Gauge(CDashboardExpert::kBufferId)})
        if (gauge != nullptr) gauge->SetAnimation(20, 250);
    ShowGauge(m_compact.Gauge(CDashboardCompact::kDelayId), 0, kNoValue);
    for (int id : {CDashboardExpert::kShortDelayId, CDashboardExpert::kLongDelayId, CDashboardExpert::kBufferId,
                   CDashboardExpert::kRxRateId, CDashboardExpert::kLossId})
        ShowGauge(m_expert.Gauge(id), 0, kNoValue);
    for (int id : {CDashboardExpert::kLostPacketsId, CDashboardExpert::kSilenceId, CDashboardExpert::kFrequencyId})
        SetDlgItemText(m_expert.m_hWnd, id, "");
}

void CDashboard::OnGaugeTimer() {
    const int32_t call = m_source.FirstConnectedCall();
    if (call < 0) return ClearGauges();
    CKernelCallStatistics s;
    if (!m_source.Statistics(call, s)) return;
    const bool second = m_quarter % 4 == 0;
    const std::string delay = platform::text::Format("%u", s.m_uiPlayoutDelay);
    if (CSpeedMeterCtrl* gauge = m_compact.Gauge(CDashboardCompact::kDelayId)) {
        gauge->SetAnimation(20, 1000);
        if (second) ShowGauge(gauge, s.m_uiPlayoutDelay, delay);
    }
    SetDlgItemText(m_expert.m_hWnd, CDashboardExpert::kLostPacketsId, platform::text::Format("%u", s.m_uiFramesLost));
    SetDlgItemText(m_expert.m_hWnd, CDashboardExpert::kSilenceId,
                   platform::text::Format("%u", s.m_uiSilenceInsertions));
    SetDlgItemText(m_expert.m_hWnd, CDashboardExpert::kFrequencyId, platform::text::Format("%.2f", s.m_dDeviceClock));
    ShowGauge(m_expert.Gauge(CDashboardExpert::kShortDelayId), s.m_uiJitter,
              platform::text::Format("%u", s.m_uiJitter));
    ShowGauge(m_expert.Gauge(CDashboardExpert::kLongDelayId), s.m_uiJitter2,
              platform::text::Format("%u", s.m_uiJitter2));
    if (CSpeedMeterCtrl* gauge = m_expert.Gauge(CDashboardExpert::kBufferId)) {
        gauge->SetAnimation(20, 1000);
        if (second) ShowGauge(gauge, s.m_uiPlayoutDelay, delay);
    }
    ++m_quarter;
    ShowGauge(m_expert.Gauge(CDashboardExpert::kRxRateId), s.m_uiBitRate, platform::text::Format("%u", s.m_uiBitRate));
    // The needle stops at the end of the range; the text tells the value.
    ShowGauge(m_expert.Gauge(CDashboardExpert::kLossId), std::min(s.m_dLossPercentage, 5.0),
              platform::text::Format("%.2f", s.m_dLossPercentage));
}

void CDashboard::OnGraphTimer() {
    CGraphCtrl* graph = m_expert.Graph();
    if (graph == nullptr) return;
    const int32_t call = m_source.FirstConnectedCall();
    if (call < 0) return graph->ClearPoints();
    m_filter.assign(kFilterCapacity, 0.0f);
    const size_t count = m_source.FilterValues(call, m_filter.data(), m_filter.size());
    if (count == 0) return;
    graph->ClearPoints();
    graph->SetXRange(0, static_cast<double>(count));
    for (size_t i = 0; i < count && i < m_filter.size(); ++i)
        graph->AddPoint(static_cast<double>(i), m_filter[i] * kFilterScale, false);
    InvalidateRect(graph->m_hWnd, nullptr, 1);
    if (count != std::exchange(m_drawnPoints, count))
        Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Dashboard - the graph draws %zu points", count);
}

void CDashboard::OnTimer(UINT_PTR id) {
    if (id == kGaugeTimer) OnGaugeTimer();
    if (id == kGraphTimer) OnGraphTimer();
}

void CDashboard::OnContextMenu(gdi::POINT point) {
    HMENU menu = CreatePopupMenu();
    std::string text = m_standard ? "Switch to expert mode" : "Switch to standard mode";
    theTranslator().TranslateText(text);
    AppendMenu(menu, MF_STRING, m_standard ? kSwitchToExpert : kSwitchToStandard, text);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("Dashboard - the context menu is shown at %d,%d",
                                                                point.x, point.y);
    TrackPopupMenu(menu, TPM_LEFTBUTTON, point.x, point.y, 0, m_hWnd);
    DestroyMenu(menu);
}

LRESULT CDashboard::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case WM_CONTEXTMENU:
            OnContextMenu(
                gdi::POINT{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)});
            return 0;
        case WM_COMMAND:
            if (CommandId(wParam) == static_cast<int>(kSwitchToExpert) ||
                CommandId(wParam) == static_cast<int>(kSwitchToStandard)) {
                OnSwitchMode();
                return 0;
            }
            break;
        case WM_CLOSE:
            ui::shell::SaveWindowPosition(m_hWnd, "Dashboard", false);
            EndDialog(1);
            DestroyWindow();
            return 0;
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::settings
