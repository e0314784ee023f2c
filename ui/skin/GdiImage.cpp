#include "ui/skin/GdiImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win/Resources.h"
#include "platform/win/WindowDisplay.h"

namespace ui::controls {

namespace gdi = platform::gdi;

namespace {

constexpr float kIdentity[25] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

std::atomic<bool> g_started{false};
std::atomic<bool> g_shutdownRequested{false};
std::atomic<int> g_instances{0};

bool DefaultFrameWait(platform::Event& stop, uint32_t milliseconds) { return stop.Wait(milliseconds); }
std::atomic<CGdiImage::FrameWait> g_frameWait{&DefaultFrameWait};

// A new bitmap with every pixel fully transparent.
gdi::BitmapPtr TransparentBitmap(int width, int height) {
    gdi::BitmapPtr bitmap(gdi::CreateBitmap(width, height));
    if (!bitmap) return bitmap;
    int stride = 0;
    uint32_t* p = gdi::BeginPixelAccess(bitmap.get(), &stride);
    for (int y = 0; y < height; ++y)
        std::fill(p + static_cast<size_t>(y) * stride, p + static_cast<size_t>(y) * stride + width, 0u);
    gdi::EndPixelAccess(bitmap.get());
    return bitmap;
}

std::shared_ptr<const ImageFrames> SingleFrame(gdi::BitmapPtr bitmap) {
    gdi::BITMAP info;
    gdi::GetBitmapInfo(bitmap.get(), &info);
    std::vector<gdi::BitmapPtr> frames;
    frames.push_back(std::move(bitmap));
    return std::make_shared<ImageFrames>(info.bmWidth, info.bmHeight, std::move(frames));
}

uint32_t ColourKey(COLORREF colour) {
    return (gdi::GetRValue(colour) << 16) | (gdi::GetGValue(colour) << 8) | gdi::GetBValue(colour);
}

bool HasColour(gdi::Bitmap* bitmap, int width, int height, uint32_t key) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((gdi::GetBitmapPixel(bitmap, x, y) & 0xFFFFFF) == key) return true;
    return false;
}

void ClearColour(gdi::Bitmap* bitmap, int width, int height, uint32_t key) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((gdi::GetBitmapPixel(bitmap, x, y) & 0xFFFFFF) == key) gdi::SetBitmapPixel(bitmap, x, y, 0);
}

}  // namespace

ImageFrames::ImageFrames(int width, int height, std::vector<gdi::BitmapPtr> frames)
    : m_width(width), m_height(height), m_count(frames.size()), m_frames(std::move(frames)) {}

ImageFrames::ImageFrames(int width, int height, size_t count, std::string name,
                         std::shared_ptr<const std::string> bytes, Decoder decoder, std::optional<uint32_t> transparent)
    : m_width(width),
      m_height(height),
      m_count(count),
      m_name(std::move(name)),
      m_bytes(std::move(bytes)),
      m_decoder(decoder),
      m_transparent(transparent) {}

const std::vector<gdi::BitmapPtr>& ImageFrames::Frames() const {
    if (m_bytes == nullptr) return m_frames;
    std::call_once(m_decoded, [this] {
        gdi::DecodedImage decoded;
        // Bytes that decoded once decode alike; anything else shows nothing.
        if (!m_decoder(m_name, *m_bytes, &decoded) || decoded.width != m_width || decoded.height != m_height ||
            decoded.frames.size() != m_count)
            return;
        if (m_transparent)
            for (gdi::BitmapPtr& frame : decoded.frames) ClearColour(frame.get(), m_width, m_height, *m_transparent);
        m_frames = std::move(decoded.frames);
    });
    return m_frames;
}

std::shared_ptr<const ImageFrames> ImageFrames::WithTransparent(uint32_t key) const {
    const platform::MutexLock guard(m_variantLock);
    if (!m_variant || m_variantKey != key) {
        m_variant = std::make_shared<ImageFrames>(m_width, m_height, m_count, m_name, m_bytes, m_decoder, key);
        m_variantKey = key;
    }
    return m_variant;
}

void CGdiImage::StartGdiplus() {
    g_shutdownRequested = false;
    g_started = true;
}

void CGdiImage::ShutdownGdiplus() {
    g_shutdownRequested = true;
    if (g_instances == 0 && g_started) g_started = false;
}

int CGdiImage::InstanceCount() { return g_instances; }

void CGdiImage::SetFrameWait(FrameWait wait) { g_frameWait = wait != nullptr ? wait : &DefaultFrameWait; }

CGdiImage::CGdiImage() {
    StartGdiplus();
    ++g_instances;
    ResetColorMatrix();
}

CGdiImage::CGdiImage(const CGdiImage& other) : CGdiImage() { CopyFrom(other); }

CGdiImage::CGdiImage(HBITMAP bitmap) : CGdiImage() { LoadFromHBitmap(bitmap); }

CGdiImage::~CGdiImage() {
    Release();
    if (--g_instances == 0 && g_shutdownRequested) ShutdownGdiplus();
}

void CGdiImage::ResetColorMatrix() { std::memcpy(m_colorMatrix, kIdentity, sizeof kIdentity); }

void CGdiImage::Release() {
    m_resourceId = 0;
    if (m_animationThread.joinable()) {
        PauseAnimation(false);
        m_stopEvent.Set();
        m_animationThread.join();
    }
    ResetColorMatrix();
    m_frameCount = 0;
    m_frameDelays.clear();
    if (!m_image) return;
    m_image.reset();
    m_activeFrame = 0;
    m_ownsImage = false;
}

void CGdiImage::ReadFrameInformation() {
    m_frameDelays.clear();
    m_frameCount = 0;
    if (!m_image) return;
    m_frameCount = static_cast<uint32_t>(m_image->Count());
}

bool CGdiImage::LoadFromMemory(const void* bytes, int size) {
    Release();
    m_resourceId = 0;
    if (bytes == nullptr || size <= 0) return false;
    gdi::DecodedImage decoded;
    if (!gdi::DecodeImage(bytes, static_cast<size_t>(size), &decoded)) {
        ReadFrameInformation();
        return false;
    }
    return LoadFromDecoded(std::move(decoded));
}

bool CGdiImage::LoadFromDecoded(gdi::DecodedImage decoded) {
    Release();
    m_resourceId = 0;
    if (decoded.frames.empty()) {
        ReadFrameInformation();
        return false;
    }
    m_image = std::make_shared<ImageFrames>(decoded.width, decoded.height, std::move(decoded.frames));
    m_ownsImage = true;
    ReadFrameInformation();
    m_frameDelays = std::move(decoded.delays);
    return true;
}

bool CGdiImage::LoadFromEncoded(const std::string& name, std::string bytes, const gdi::DecodedImage& decoded,
                                ImageFrames::Decoder decoder) {
    Release();
    m_resourceId = 0;
    if (decoded.frames.empty() || decoder == nullptr) {
        ReadFrameInformation();
        return false;
    }
    m_image =
        std::make_shared<ImageFrames>(decoded.width, decoded.height, decoded.frames.size(), name,
                                      std::make_shared<const std::string>(std::move(bytes)), decoder, std::nullopt);
    m_ownsImage = true;
    ReadFrameInformation();
    m_frameDelays = decoded.delays;
    return true;
}

bool CGdiImage::LoadFromFile(const std::string& path, bool) {
    // Read whole either way: the file is never kept open.
    Release();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
    return LoadFromMemory(bytes.data(), static_cast<int>(bytes.size()));
}

bool CGdiImage::LoadFromResource(uint32_t id, const char* type) {
    if (static_cast<int32_t>(id) == m_resourceId) return false;
    Release();
    std::string_view bytes;
    if (type == nullptr || !platform::win::FindResourceBytes(id, type, &bytes) || bytes.empty()) return false;
    if (!LoadFromMemory(bytes.data(), static_cast<int>(bytes.size()))) return false;
    m_resourceId = static_cast<int32_t>(id);
    return true;
}

bool CGdiImage::LoadFromHBitmap(HBITMAP bitmap) {
    Release();
    gdi::BitmapPtr copy(gdi::CopyBitmap(bitmap));
    if (copy) {
        m_image = SingleFrame(std::move(copy));
        m_ownsImage = true;
    }
    ReadFrameInformation();
    return IsLoaded();
}

bool CGdiImage::CopyFrom(const CGdiImage& other) {
    if (&other == this) return IsLoaded();
    Release();
    if (other.m_image) {
        m_image = other.m_image;
        m_ownsImage = other.m_ownsImage;
        m_activeFrame = other.m_activeFrame.load();
    }
    ReadFrameInformation();
    if (m_image) m_frameDelays = other.m_frameDelays;
    return IsLoaded();
}

int CGdiImage::GetWidth() const { return m_image ? m_image->Width() : 0; }
int CGdiImage::GetHeight() const { return m_image ? m_image->Height() : 0; }

const gdi::Bitmap* CGdiImage::ActiveFrame() const {
    if (!m_image) return nullptr;
    const std::vector<gdi::BitmapPtr>& frames = m_image->Frames();
    if (frames.empty()) return nullptr;
    return frames[m_activeFrame % frames.size()].get();
}

HBITMAP CGdiImage::GetHBitmap() const {
    const gdi::Bitmap* frame = ActiveFrame();
    if (frame == nullptr) return nullptr;
    HBITMAP out = gdi::CreateBitmap(GetWidth(), GetHeight());  // opaque black underneath
    if (out == nullptr) return nullptr;
    CDC dc;
    dc.AttachToBitmap(out);
    dc.AlphaDraw(const_cast<gdi::Bitmap*>(frame), gdi::RECT{0, 0, GetWidth(), GetHeight()},
                 gdi::RECT{0, 0, GetWidth(), GetHeight()});
    return out;
}

bool CGdiImage::SaveToFile(const std::string& path, int format) const {
    static const gdi::ImageFormat kFormats[] = {gdi::ImageFormat::Bmp, gdi::ImageFormat::Gif, gdi::ImageFormat::Jpeg,
                                                gdi::ImageFormat::Png, gdi::ImageFormat::Tiff};
    if (format < 0 || format > 4) return false;
    const gdi::Bitmap* frame = ActiveFrame();
    if (frame == nullptr) return false;
    std::string bytes;
    if (!gdi::EncodeImage(const_cast<gdi::Bitmap*>(frame), kFormats[format], &bytes)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool CGdiImage::ReplaceImage(int cx, int cy, const CRect& source) {
    const gdi::Bitmap* frame = ActiveFrame();
    if (frame == nullptr || cx <= 0 || cy <= 0 || source.IsRectEmpty()) return false;
    gdi::BitmapPtr canvas = TransparentBitmap(cx, cy);
    if (!canvas) return false;
    CDC dc;
    dc.AttachToBitmap(canvas.get());
    dc.AlphaDraw(const_cast<gdi::Bitmap*>(frame), source, gdi::RECT{0, 0, cx, cy});
    m_image = SingleFrame(std::move(canvas));
    m_activeFrame = 0;
    return true;
}

bool CGdiImage::Resize(int cx, int cy) { return ReplaceImage(cx, cy, CRect(0, 0, GetWidth(), GetHeight())); }

bool CGdiImage::ResizeCropped(int cx, int cy) {
    const int w = GetWidth();
    const int h = GetHeight();
    const int side = std::min(w, h);
    const int left = w > h ? (w - h) / 2 : 0;
    const int top = h > w ? (h - w) / 2 : 0;
    return ReplaceImage(cx, cy, CRect(left, top, left + side, top + side));
}

bool CGdiImage::Crop(CRect rect) { return ReplaceImage(rect.Width(), rect.Height(), rect); }

bool CGdiImage::DrawOver(int x, int y, const CGdiImage& other) {
    const gdi::Bitmap* mine = ActiveFrame();
    const gdi::Bitmap* theirs = other.ActiveFrame();
    if (mine == nullptr || theirs == nullptr) return false;
    const int w = std::max(GetWidth(), x + other.GetWidth());
    const int h = std::max(GetHeight(), y + other.GetHeight());
    gdi::BitmapPtr canvas = TransparentBitmap(w, h);
    if (!canvas) return false;
    CDC dc;
    dc.AttachToBitmap(canvas.get());
    dc.AlphaDraw(const_cast<gdi::Bitmap*>(mine), gdi::RECT{0, 0, GetWidth(), GetHeight()},
                 gdi::RECT{0, 0, GetWidth(), GetHeight()});
    dc.AlphaDraw(const_cast<gdi::Bitmap*>(theirs), gdi::RECT{0, 0, other.GetWidth(), other.GetHeight()},
                 gdi::RECT{x, y, x + other.GetWidth(), y + other.GetHeight()});
    m_image = SingleFrame(std::move(canvas));
    m_activeFrame = 0;
    return true;
}

void CGdiImage::MakeColorTransparent(COLORREF colour) {
    if (!m_image) return;
    const uint32_t key = ColourKey(colour);
    // A picture still encoded stays so: the colour goes when its pixels come.
    if (m_image->IsEncoded() && m_image->Count() == 1) {
        m_image = m_image->WithTransparent(key);
        return;
    }
    const gdi::Bitmap* frame = ActiveFrame();
    if (frame == nullptr) return;
    // A single picture without the colour stays shared as it is.
    if (m_image->Count() == 1 && !HasColour(const_cast<gdi::Bitmap*>(frame), GetWidth(), GetHeight(), key)) return;
    gdi::BitmapPtr copy(gdi::CopyBitmap(const_cast<gdi::Bitmap*>(frame)));
    if (!copy) return;
    ClearColour(copy.get(), GetWidth(), GetHeight(), key);
    m_image = SingleFrame(std::move(copy));
    m_activeFrame = 0;
}

void CGdiImage::SetGrayscale(bool grey) {
    const float weights[3] = {0.3f, 0.59f, 0.11f};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m_colorMatrix[row * 5 + column] = grey ? weights[row] : (row == column ? 1.0f : 0.0f);
}

void CGdiImage::SetBrightness(int percent) {
    for (int column = 0; column < 3; ++column) m_colorMatrix[20 + column] = static_cast<float>(percent) / 100.0f;
}

void CGdiImage::SetTransparency(int percent) { m_colorMatrix[18] = 1.0f - static_cast<float>(percent) / 100.0f; }

void CGdiImage::DrawEx(HBITMAP* target, CDC* dc, const int* px, const int* py, const int* pcx, const int* pcy,
                       CRect* placed, const int* pflags) {
    if (target != nullptr && *target != nullptr) {
        gdi::DeleteObject(*target);
        *target = nullptr;
    }
    const gdi::Bitmap* frame = ActiveFrame();
    if (frame == nullptr) return;
    const int x = px != nullptr ? *px : 0;
    const int y = py != nullptr ? *py : 0;
    const int cx = pcx != nullptr ? *pcx : GetWidth();
    const int cy = pcy != nullptr ? *pcy : GetHeight();
    int flags = pflags != nullptr ? *pflags : kStretchX | kStretchY;
    CRect dest(x, y, x + cx, y + cy);
    CRect source(0, 0, GetWidth(), GetHeight());
    if (flags == kThroughBitmap) flags = kThroughBitmap | kStretchX | kStretchY;
    const CRect requested = dest;

    if (flags & kKeepAspect) {
        const double r = static_cast<double>(source.Width()) / source.Height();
        const double sx = static_cast<double>(dest.Width()) / source.Width();
        const double sy = static_cast<double>(dest.Height()) / source.Height();
        if (sy > sx)
            dest.bottom = dest.top + static_cast<int>(dest.Width() / r);
        else
            dest.right = dest.left + static_cast<int>(dest.Height() * r);
        if (flags & kCentreY) dest.OffsetRect(0, requested.CenterPoint().y - dest.CenterPoint().y);
        if (flags & kCentreX) dest.OffsetRect(requested.CenterPoint().x - dest.CenterPoint().x, 0);
        if (flags & kAlignRight) dest.OffsetRect(requested.right - dest.right, 0);
        if (flags & kAlignBottom) dest.OffsetRect(0, requested.bottom - dest.bottom);
    } else {
        // One axis at a time: lo/hi are the destination's and the source's
        // edges on that axis.
        auto axis = [&](int32_t& dLo, int32_t& dHi, int32_t& sLo, int32_t& sHi, int stretch, int centre, int far) {
            if (flags & stretch) return;
            const int dw = dHi - dLo;
            const int sw = sHi - sLo;
            if (flags & centre) {
                if (dw > sw) {
                    dLo = (dLo + dHi) / 2 - sw / 2;
                    dHi = dLo + sw;
                } else {
                    sLo += (sw - dw) / 2;
                    sHi = sLo + dw;
                }
            } else if (flags & far) {
                if (dw > sw)
                    dLo = dHi - sw;
                else if (sw > dw)
                    sLo += sw - dw;
            } else {
                if (dw > sw)
                    dHi = dLo + sw;
                else
                    sHi = sLo + dw;
            }
        };
        axis(dest.left, dest.right, source.left, source.right, kStretchX, kCentreX, kAlignRight);
        axis(dest.top, dest.bottom, source.top, source.bottom, kStretchY, kCentreY, kAlignBottom);
    }
    if (placed != nullptr) *placed = dest;
    if (flags & kPlaceOnly) return;

    gdi::BitmapPtr surface;
    CDC surfaceDc;
    CDC* out = dc;
    if (target != nullptr) {
        surface.reset(gdi::CreateBitmap(std::max(requested.right, 1), std::max(requested.bottom, 1)));
        if (!surface) return;
        surfaceDc.AttachToBitmap(surface.get());
        surfaceDc.FillSolidRect(0, 0, requested.right, requested.bottom, m_bkColor);
        out = &surfaceDc;
    }
    if (out == nullptr) return;
    if (flags & kThroughBitmap) {
        HBITMAP natural = nullptr;
        const int zero = 0;
        const int w = GetWidth();
        const int h = GetHeight();
        const int plain = kStretchX | kStretchY;
        DrawEx(&natural, nullptr, &zero, &zero, &w, &h, nullptr, &plain);
        if (natural != nullptr) {
            CDC memory;
            memory.CreateCompatibleDC(out);
            HBITMAP old = memory.SelectObject(natural);
            out->StretchBlt(dest.left, dest.top, dest.Width(), dest.Height(), &memory, 0, 0, source.Width(),
                            source.Height(), gdi::SRCCOPY);
            memory.SelectObject(old);
            gdi::DeleteObject(natural);
        }
    } else {
        out->AlphaDraw(const_cast<gdi::Bitmap*>(frame), source, dest, m_colorMatrix);
    }
    if (target != nullptr) *target = surface.release();
}

void CGdiImage::Draw(CDC* dc) { DrawEx(nullptr, dc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
void CGdiImage::Draw(CDC* dc, int x, int y) { DrawEx(nullptr, dc, &x, &y, nullptr, nullptr, nullptr, nullptr); }
void CGdiImage::DrawAt(CDC* dc, CPoint point) { Draw(dc, point.x, point.y); }
void CGdiImage::Draw(CDC* dc, int x, int y, int cx, int cy) { DrawEx(nullptr, dc, &x, &y, &cx, &cy, nullptr, nullptr); }
void CGdiImage::Draw(CDC* dc, int x, int y, int cx, int cy, int flags) {
    DrawEx(nullptr, dc, &x, &y, &cx, &cy, nullptr, &flags);
}
void CGdiImage::DrawInRect(CDC* dc, CRect rect) { Draw(dc, rect.left, rect.top, rect.Width(), rect.Height()); }
void CGdiImage::DrawAligned(CDC* dc, CRect& rect, int flags) {
    int x = rect.left, y = rect.top, cx = rect.Width(), cy = rect.Height();
    DrawEx(nullptr, dc, &x, &y, &cx, &cy, (flags & kPlaceOnly) ? &rect : nullptr, &flags);
}
void CGdiImage::DrawToBitmap(HBITMAP& target) {
    DrawEx(&target, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
void CGdiImage::DrawToBitmap(HBITMAP& target, int x, int y) {
    DrawEx(&target, nullptr, &x, &y, nullptr, nullptr, nullptr, nullptr);
}
void CGdiImage::DrawToBitmap(HBITMAP& target, int x, int y, int cx, int cy) {
    DrawEx(&target, nullptr, &x, &y, &cx, &cy, nullptr, nullptr);
}
void CGdiImage::DrawToBitmap(HBITMAP& target, int x, int y, int cx, int cy, int flags) {
    DrawEx(&target, nullptr, &x, &y, &cx, &cy, nullptr, &flags);
}
void CGdiImage::DrawInRectToBitmap(HBITMAP& target, CRect rect) {
    DrawToBitmap(target, rect.left, rect.top, rect.Width(), rect.Height());
}

void CGdiImage::StartAnimation(HWND window, int x, int y) {
    m_animationWindow = window;
    m_animationX = x;
    m_animationY = y;
    if (!IsAnimated()) return;
    m_stopEvent.Reset();
    if (m_animationThread.joinable()) return;
    m_animationThread = std::thread(&CGdiImage::AnimationThread, this);
}

void CGdiImage::PauseAnimation(bool pause) {
    if (!IsAnimated()) return;
    if (pause && !m_paused) m_runEvent.Reset();
    if (!pause && m_paused) m_runEvent.Set();
    m_paused = pause;
}

void CGdiImage::AnimationThread(CGdiImage* self) {
    self->m_frameCounter = 0;
    while (self->AnimationStep()) {
    }
}

bool CGdiImage::AnimationStep() {
    m_runEvent.Wait();
    // Each step shows the next frame and keeps it for that frame's own delay.
    const auto shown = static_cast<size_t>(m_frameCounter);
    m_activeFrame = static_cast<uint32_t>(shown);
    if (CDC* dc = platform::win::GetDC(m_animationWindow)) {
        if (const gdi::Bitmap* frame = ActiveFrame()) {
            const gdi::RECT whole{0, 0, GetWidth(), GetHeight()};
            dc->AlphaDraw(const_cast<gdi::Bitmap*>(frame), whole,
                          gdi::RECT{m_animationX, m_animationY, m_animationX + GetWidth(), m_animationY + GetHeight()});
        }
        platform::win::ReleaseDC(m_animationWindow, dc);
    }
    if (++m_frameCounter == static_cast<int32_t>(m_frameCount)) m_frameCounter = 0;
    // A picture without a delay for this frame shows it for 0.1 s.
    const uint32_t delay = shown < m_frameDelays.size() ? m_frameDelays[shown] : 10;
    return !g_frameWait.load()(m_stopEvent, delay * 10);
}

CGdiImageStrip::~CGdiImageStrip() {
    if (m_sheet.IsLoaded()) m_sheet.Release();
}

bool CGdiImageStrip::SetStrip(const CGdiImage& sheet, CPoint origin, CSize cell) {
    if (!sheet.IsLoaded()) return false;
    m_sheet.CopyFrom(sheet);
    m_origin = origin;
    m_cell = cell;
    return true;
}

bool CGdiImageStrip::SetStrip(const CGdiImage& sheet, CSize cell) { return SetStrip(sheet, CPoint(0, 0), cell); }

bool CGdiImageStrip::GetCell(int column, int row, CGdiImage* out) {
    if (out == nullptr || !m_sheet.IsLoaded() || column < 0 || row < 0 || m_cell.cx <= 0 || m_cell.cy <= 0)
        return false;
    const int64_t left = int64_t{column} * m_cell.cx + m_origin.x;
    const int64_t top = int64_t{row} * m_cell.cy + m_origin.y;
    // Only cells that lie wholly on the sheet.
    if (left < 0 || top < 0 || left + m_cell.cx > m_sheet.GetWidth() || top + m_cell.cy > m_sheet.GetHeight())
        return false;
    const CRect cell(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + m_cell.cx),
                     static_cast<int>(top + m_cell.cy));
    out->CopyFrom(m_sheet);
    return out->Crop(cell);
}

}  // namespace ui::controls
