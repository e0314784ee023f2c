#pragma once
// The one wrapper of a decoded picture (PNG, GIF, JPEG, BMP): loading,
// placing and drawing with a colour matrix, transforming, saving, and
// playing the frames of an animated GIF on a thread of its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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
// (never changed once seen). A picture made from its encoded bytes keeps
// only those until its pixels are first read, and decodes them then, once:
// a window that never paints it never holds them.
class ImageFrames : public std::enable_shared_from_this<ImageFrames> {
public:
    // Decodes `bytes` (a picture called `name`) into `out`.
    using Decoder = bool (*)(const std::string& name, const std::string& bytes, platform::gdi::DecodedImage* out);

    ImageFrames(int width, int height, std::vector<platform::gdi::BitmapPtr> frames);
    // A picture of `count` frames whose pixels `decoder` makes from `bytes`
    // when they are read; with `transparent` (0xRRGGBB) its pixels of that
    // colour are then made fully transparent.
    ImageFrames(int width, int height, size_t count, std::string name, std::shared_ptr<const std::string> bytes,
                Decoder decoder, std::optional<uint32_t> transparent);
    ImageFrames(const ImageFrames&) = delete;
    ImageFrames& operator=(const ImageFrames&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    size_t Count() const { return m_count; }
    // The frames (empty when the bytes no longer decode as they did).
    const std::vector<platform::gdi::BitmapPtr>& Frames() const;
    // Whether the pixels are made only when read.
    bool IsEncoded() const { return m_bytes != nullptr; }
    // The same encoded single-frame picture with its pixels of colour `key`
    // made transparent: one picture per colour, shared by all who ask.
    std::shared_ptr<const ImageFrames> WithTransparent(uint32_t key) const;

private:
    int m_width;
    int m_height;
    size_t m_count;
    std::string m_name;
    std::shared_ptr<const std::string> m_bytes;
    Decoder m_decoder = nullptr;
    std::optional<uint32_t> m_transparent;
    mutable std::once_flag m_decoded;
    mutable std::vector<platform::gdi::BitmapPtr> m_frames;
    mutable platform::Mutex m_variantLock;
    mutable std::shared_ptr<const ImageFrames> m_variant GUARDED_BY(m_variantLock);
    mutable uint32_t m_variantKey GUARDED_BY(m_variantLock) = 0;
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
    // Takes the size, frames and delays of `decoded`, decoded from `bytes`
    // already, but not its pixels: `decoder` makes them again from the bytes
    // when they are first read.
    bool LoadFromEncoded(const std::string& name, std::string bytes, const platform::gdi::DecodedImage& decoded,
                         ImageFrames::Decoder decoder);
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
