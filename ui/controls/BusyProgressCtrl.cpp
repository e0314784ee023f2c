#include "ui/controls/BusyProgressCtrl.h"

#include <algorithm>

#include "ui/skin/MemDC.h"

namespace ui::controls {

using namespace platform::win;

CKCBusyProgressCtrl::CKCBusyProgressCtrl(int blocks, int position)
    : m_numBlocks(blocks), m_pos(position), m_steps(blocks * 5), m_colBkg(kButtonFaceColour) {}

// The steps are timer messages of this window: they end with it.
CKCBusyProgressCtrl::~CKCBusyProgressCtrl() = default;

bool CKCBusyProgressCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    if (!CStatic::Create(style, rect, parent, id, "BusyProgressCtrl")) return false;
    RecalcLayout();
    return true;
}

void CKCBusyProgressCtrl::Repaint() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CKCBusyProgressCtrl::SetNumBlocks(int blocks) {
    m_numBlocks = blocks;
    RecalcLayout();
    Repaint();
}

void CKCBusyProgressCtrl::SetPos(int position) {
    m_pos = position;
    Repaint();
}

void CKCBusyProgressCtrl::SetGap(int gap) {
    m_gap = gap;
    RecalcLayout();
    Repaint();
}

void CKCBusyProgressCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

void CKCBusyProgressCtrl::SetMode(int mode) {
    StopThread();
    if (mode != kBusy && mode != kProgress) return;
    m_mode = mode;
    if (mode == kProgress) m_direction = 1;
}

void CKCBusyProgressCtrl::StartThread() {
    if (m_mode != kBusy || m_hWnd == nullptr) return;
    if (m_running) StopThread();
    m_running = SetTimer(kStepTimer, static_cast<UINT>(m_speed > 0 ? m_speed : 1)) != 0;
}

void CKCBusyProgressCtrl::StopThread() {
    if (m_running && m_hWnd != nullptr) KillTimer(kStepTimer);
    m_running = false;
}

void CKCBusyProgressCtrl::Step() {
    if (m_mode == kBusy) {
        const int size = m_busyFill == kOneBlock ? m_numBlocks : m_busyFill == kGrowingFill ? m_steps : 0;
        if (m_busyType == kBackAndForth) {
            if (m_pos >= size - 1) m_direction = -1;
            if (m_pos <= 0) m_direction = 1;
        } else if (m_busyType == kCyclicForwards) {
            if (m_pos + 1 == size) m_pos = -1;
        } else if (m_busyType == kCyclicBackwards) {
            if (m_pos == 0) m_pos = size;
        }
    }
    m_pos += m_direction;
    Repaint();
}

void CKCBusyProgressCtrl::SetBusyType(int type) {
    m_busyType = type;
    if (m_mode != kBusy) return;
    if (type == kCyclicForwards) m_direction = 1;
    if (type == kCyclicBackwards) m_direction = -1;
}

void CKCBusyProgressCtrl::SetBusyFill(int fill) {
    if (m_mode != kBusy) return;
    m_busyFill = fill;
    Reset();
    if (fill == kGrowingFill) m_steps = m_numBlocks * m_granularity;
}

void CKCBusyProgressCtrl::SetGranularity(int steps) {
    m_granularity = steps;
    SetBusyFill(m_busyFill);
}

void CKCBusyProgressCtrl::RecalcLayout() {
    if (m_drawRect.right <= m_drawRect.left || m_drawRect.bottom <= m_drawRect.top) {
        if (m_hWnd != nullptr) GetClientRect(m_hWnd, &m_drawRect);
    }
    if (m_numBlocks <= 0) {
        m_blockWidth = 0.0;
    } else {
        const int usable = (m_drawRect.right - m_drawRect.left) - m_numBlocks * m_gap;
        m_blockWidth = static_cast<double>(usable) / m_numBlocks;
    }
    m_blockHeight = m_drawRect.bottom - m_drawRect.top;
}

void CKCBusyProgressCtrl::LayoutToClient() {
    m_drawRect = {};
    RecalcLayout();
    Repaint();
}

void CKCBusyProgressCtrl::Reset() {
    if (m_mode == kBusy) {
        if (m_busyType == kCyclicBackwards)
            m_pos = m_busyFill == kGrowingFill ? m_numBlocks * m_granularity : m_numBlocks;
        else
            m_pos = 0;
        m_direction = m_busyType == kCyclicBackwards ? -1 : 1;
    } else {
        m_pos = 0;
        m_direction = 1;
    }
}

void CKCBusyProgressCtrl::UseSysColour(bool use) {
    m_useSysColour = use;
    if (use) m_colBkg = kButtonFaceColour;
    Repaint();
}

void CKCBusyProgressCtrl::SetColours(COLORREF blockFace, COLORREF blockEdge, COLORREF highlightFace,
                                     COLORREF highlightEdge) {
    m_colBlockFace = blockFace;
    m_colBlockEdge = blockEdge;
    m_colHighFace = highlightFace;
    m_colHighEdge = highlightEdge;
    Repaint();
}

CKCBusyProgressCtrl::Fill CKCBusyProgressCtrl::ComputeFill() const {
    const double span = m_mode == kBusy ? m_steps : m_upper - m_lower;
    // An empty span shows no fill instead of dividing by zero.
    if (span == 0.0) return Fill{};
    const double f = m_pos / span;
    Fill fill;
    fill.full = static_cast<int>(m_numBlocks * f) - 1;
    const double rest = f * m_numBlocks - 1 - fill.full;
    fill.partial = static_cast<int>(m_blockWidth * rest);
    return fill;
}

void CKCBusyProgressCtrl::DrawBackground(CDC& dc, const RECT& rect) { dc.FillSolidRect(rect, m_colBkg); }

void CKCBusyProgressCtrl::DrawBlock(CDC& dc, const RECT& rect) {
    dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
}

void CKCBusyProgressCtrl::DrawHighlightBlock(CDC& dc, const RECT& rect) {
    platform::gdi::CPen pen(platform::gdi::PS_SOLID, 1, m_colHighEdge);
    platform::gdi::CBrush brush(m_colHighFace);
    platform::gdi::CPen* oldPen = dc.SelectObject(&pen);
    platform::gdi::CBrush* oldBrush = dc.SelectObject(&brush);
    dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CKCBusyProgressCtrl::DrawPartialBlock(CDC& dc, const RECT& rect, int width) {
    RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    inner.right = std::min(inner.left + width, rect.right - 1);
    dc.FillSolidRect(inner, m_colHighFace);
}

void CKCBusyProgressCtrl::Paint(CDC& target, const RECT& client) {
    CMemDCOld dc(&target, &client);
    DrawBackground(dc, m_drawRect);
    platform::gdi::CPen pen(platform::gdi::PS_SOLID, 0, m_colBlockEdge);
    platform::gdi::CBrush brush(m_colBlockFace);
    platform::gdi::CPen* oldPen = dc.SelectObject(&pen);
    platform::gdi::CBrush* oldBrush = dc.SelectObject(&brush);
    const bool filling = m_mode == kProgress || (m_mode == kBusy && m_busyFill == kGrowingFill);
    const Fill fill = filling ? ComputeFill() : Fill{};
    RECT block{0, 0, static_cast<int>(m_blockWidth), static_cast<int>(m_blockHeight)};
    double x = 0.0;
    for (int i = 0; i < m_numBlocks; ++i) {
        if (!filling) {
            if (m_mode == kBusy && i == m_pos)
                DrawHighlightBlock(dc, block);
            else
                DrawBlock(dc, block);
        } else if (i <= fill.full) {
            DrawHighlightBlock(dc, block);
        } else {
            DrawBlock(dc, block);
            if (i == fill.full + 1 && fill.partial != 0) DrawPartialBlock(dc, block, fill.partial);
        }
        x += m_gap + m_blockWidth;
        block.left = static_cast<int>(x);
        block.right = static_cast<int>(x + m_blockWidth);
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

bool CKCBusyProgressCtrl::HandleColour(UINT message, WPARAM wParam) {
    const auto colour = static_cast<COLORREF>(wParam);
    switch (message) {
        case kSetColBkg:
            m_colBkg = colour;
            break;
        case kSetColBlockFace:
            m_colBlockFace = colour;
            break;
        case kSetColBlockEdge:
            m_colBlockEdge = colour;
            break;
        case kSetColHighFace:
            m_colHighFace = colour;
            break;
        case kSetColHighEdge:
            m_colHighEdge = colour;
            break;
        default:
            return false;
    }
    Repaint();
    return true;
}

bool CKCBusyProgressCtrl::HandleCommand(UINT message, WPARAM wParam, LPARAM lParam) {
    const int value = static_cast<int>(wParam);
    switch (message) {
        case kSetNumBlocks:
            SetNumBlocks(value);
            return true;
        case kSetPos:
            SetPos(value);
            return true;
        case kSetGap:
            SetGap(value);
            return true;
        case kSetSpeed:
            SetSpeed(value);
            return true;
        case kSetRange:
            SetRange(value, static_cast<int>(lParam));
            return true;
        case kSetMode:
            SetMode(value);
            return true;
        case kStart:
            StartThread();
            return true;
        case kStop:
            StopThread();
            return true;
        case kStep:
            Step();
            return true;
        case kSetBusyType:
            SetBusyType(value);
            return true;
        case kSetBusyFill:
            SetBusyFill(value);
            return true;
        case kSetGranularity:
            SetGranularity(value);
            return true;
        case kRecalc:
            RecalcLayout();
            return true;
        case kReset:
            Reset();
            return true;
        case kUseSysCol:
            UseSysColour(wParam != 0);
            return true;
        default:
            return HandleColour(message, wParam);
    }
}

LRESULT CKCBusyProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= kSetNumBlocks && message <= kUseSysCol) {
        HandleCommand(message, wParam, lParam);
        return 0;
    }
    if (message == WM_TIMER && wParam == kStepTimer) {
        if (m_running) Step();
        return 0;
    }
    if (message == WM_DESTROY) StopThread();
    return CStatic::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
