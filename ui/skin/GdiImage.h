#pragma once
// The one wrapper of a decoded picture (PNG, GIF, JPEG, BMP): loading,
// placing and drawing with a colour matrix, transforming, saving, and
// playing the frames of an animated GIF on a thread of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodec.h"
#include "platform/sync/Sync.h"
#include "platform/win/Window.h"

namespace ui::controls {

using platform::gdi::CDC;
using platform::gdi::COLORREF;
using platform::gdi::CPoint;
using platform::gdi::CRect;
using platform::gdi::CSize;
using platform::gdi::HBITMAP;
using platform::win::HWND;

// The frames of one picture; shared by the images copied from each other
// (never changed once made).
struct ImageFrames {
    int width = 0;
    int height = 0;
    std::vector<platform::gdi::BitmapPtr> frames;
};

class CGdiImage {
public:
    // Placement flags of DrawEx.
    static constexpr int kCentreX = 0x001;
    static constexpr int kCentreY = 0x002;
    static constexpr int kStretchX = 0x004;
    static constexpr int kStretchY = 0x008;
    static constexpr int kAlignRight = 0x040;
    static constexpr int kAlignBottom = 0x080;
    static constexpr int kKeepAspect = 0x100;
    static constexpr int kPlaceOnly = 0x200;
    static constexpr int kThroughBitmap = 0x400;

    CGdiImage();
    CGdiImage(const CGdiImage& other);
    explicit CGdiImage(HBITMAP bitmap);
    ~CGdiImage();
    CGdiImage& operator=(const CGdiImage&) = delete;

    static void StartGdiplus();
    static void ShutdownGdiplus();
    static int InstanceCount();

    bool LoadFromFile(const std::string& path, bool throughMemory);
    bool LoadFromMemory(const void* bytes, int size);
    // Takes a picture decoded already (within limits of the caller's own).
    bool LoadFromDecoded(platform::gdi::DecodedImage decoded);
    bool LoadFromResource(uint32_t id, const char* type);
    bool LoadFromHBitmap(HBITMAP bitmap);
    bool CopyFrom(const CGdiImage& other);
    void Release();

    bool IsLoaded() const { return m_image != nullptr; }
    // Whether both hold the same decoded pixels (copies of one picture).
    bool SharesPixelsWith(const CGdiImage& other) const { return m_image != nullptr && m_image == other.m_image; }
    int GetWidth() const;
    int GetHeight() const;
    bool IsAnimated() const { return m_frameCount > 1; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    // Delays in hundredths of a second, one per frame (empty when none).
    const std::vector<uint32_t>& GetFrameDelays() const { return m_frameDelays; }

    HBITMAP GetHBitmap() const;
    // Format index: 0 BMP, 1 GIF, 2 JPEG, 3 PNG, 4 TIFF.
    bool SaveToFile(const std::string& path, int format) const;

    bool Resize(int cx, int cy);
    bool ResizeCropped(int cx, int cy);
    bool Crop(CRect rect);
    bool DrawOver(int x, int y, const CGdiImage& other);
    void MakeColorTransparent(COLORREF colour);

    void SetGrayscale(bool grey);
    void SetBrightness(int percent);
    void SetTransparency(int percent);
    void ResetColorMatrix();
    void SetBkColor(COLORREF colour) { m_bkColor = colour; }
    const float* GetColorMatrix() const { return m_colorMatrix; }

    // The one drawing routine; a null pointer takes the default (x, y 0;
    // cx, cy the image's size; flags 12). Exactly one of target and dc.
    void DrawEx(HBITMAP* target, CDC* dc, const int* x, const int* y, const int* cx, const int* cy, CRect* placed,
                const int* flags);
    void Draw(CDC* dc);
    void Draw(CDC* dc, int x, int y);
    void DrawAt(CDC* dc, CPoint point);
    void Draw(CDC* dc, int x, int y, int cx, int cy);
    void Draw(CDC* dc, int x, int y, int cx, int cy, int flags);
    void DrawInRect(CDC* dc, CRect rect);
    void DrawAligned(CDC* dc, CRect& rect, int flags);
    void DrawToBitmap(HBITMAP& target);
    void DrawToBitmap(HBITMAP& target, int x, int y);
    void DrawToBitmap(HBITMAP& target, int x, int y, int cx, int cy);
    void DrawToBitmap(HBITMAP& target, int x, int y, int cx, int cy, int flags);
    void DrawInRectToBitmap(HBITMAP& target, CRect rect);

    void StartAnimation(HWND window, int x, int y);
    void PauseAnimation(bool pause);

    // The animation's frame-delay wait: returns true when `stop` was set
    // within `milliseconds`. Tests install one that runs on their own time.
    using FrameWait = bool (*)(platform::Event& stop, uint32_t milliseconds);
    static void SetFrameWait(FrameWait wait);

private:
    static void AnimationThread(CGdiImage* self);
    bool AnimationStep();
    void ReadFrameInformation();
    bool ReplaceImage(int cx, int cy, const CRect& source);
    const platform::gdi::Bitmap* ActiveFrame() const;

    int32_t m_resourceId = 0;
    float m_colorMatrix[25];
    COLORREF m_bkColor = 0xFFFFFF;
    bool m_ownsImage = false;
    std::thread m_animationThread;
    platform::Event m_runEvent{platform::Event::Reset::Manual, true};
    platform::Event m_stopEvent{platform::Event::Reset::Manual, false};
    int32_t m_frameCounter = 0;
    HWND m_animationWindow = nullptr;
    int32_t m_animationX = 0;
    int32_t m_animationY = 0;
    bool m_paused = false;
    std::shared_ptr<const ImageFrames> m_image;
    std::atomic<uint32_t> m_activeFrame{0};
    uint32_t m_frameCount = 0;
    std::vector<uint32_t> m_frameDelays;
};

// Single cells of a picture laid out as a grid of equal cells.
class CGdiImageStrip {
public:
    CGdiImageStrip() = default;
    ~CGdiImageStrip();
    bool SetStrip(const CGdiImage& sheet, CPoint origin, CSize cell);
    bool SetStrip(const CGdiImage& sheet, CSize cell);
    bool GetCell(int column, int row, CGdiImage* out);

private:
    CGdiImage m_sheet;
    CSize m_cell;
    CPoint m_origin;
};

}  // namespace ui::controls
