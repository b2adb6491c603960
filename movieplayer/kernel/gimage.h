#pragma once

#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/glog_sink.h"
#include "movieplayer/kernel/refcount.h"

class GJPEGSystem;

class GImageBase {
public:
    enum ImageFormat : int32_t {
        Image_None = 0,
        Image_RGBA_8888 = 1,  // bytes R, G, B, A
        Image_RGB_888 = 2,    // bytes R, G, B; rows padded to 4 bytes
        Image_L_8 = 8,
        Image_A_8 = 9,
        Image_DXT1 = 10,
        Image_DXT3 = 11,
        Image_DXT5 = 12,
        Image_P_8 = 100,  // index into the colour map
    };
    // Readers refuse larger sides before allocating anything.
    static constexpr unsigned MaxSide = 16384;

    ImageFormat Format = Image_None;
    unsigned Width = 0;
    unsigned Height = 0;
    unsigned Pitch = 0;
    uint8_t* pData = nullptr;
    unsigned DataSize = 0;
    unsigned MipMapCount = 1;
    GArray<GColor> ColorMap;

    static unsigned GetBytesPerPixel(ImageFormat format);
    static unsigned GetPitch(ImageFormat format, unsigned width);
    static unsigned GetMipMapLevelSize(ImageFormat format, unsigned width, unsigned height);

    uint8_t* GetMipMapLevelData(unsigned level, unsigned* width, unsigned* height, unsigned* pitch);
    uint8_t* GetScanline(unsigned y) { return pData + size_t(y) * Pitch; }
    const uint8_t* GetScanline(unsigned y) const { return pData + size_t(y) * Pitch; }

    void SetPixelRGBA(unsigned x, unsigned y, uint32_t color);
    void SetPixelAlpha(unsigned x, unsigned y, uint8_t alpha);
    void SetPixelLum(unsigned x, unsigned y, uint8_t value);
    uint32_t ComputeHash() const;
    void ClearImageBase();
};

// Converts one row between two formats; false for a pair it does not know.
// The palette holds R, G, B, A entries.
struct GImagePalette {
    unsigned FirstEntry = 0;
    unsigned Count = 0;
    bool HasAlpha = false;
    uint8_t Entries[256][4] = {};
};
bool ConvertScanline(const uint8_t* source, unsigned sourceBits, GImageBase::ImageFormat sourceFormat,
                     unsigned sourceBytes, uint8_t* dest, unsigned destBits, GImageBase::ImageFormat destFormat,
                     unsigned destBytes, const GImagePalette* palette);

class GImage : public GRefCountBaseNTS<GImage, 3>, public GImageBase {
public:
    GImage() = default;
    GImage(ImageFormat format, unsigned width, unsigned height);
    ~GImage() override;
    GImage(const GImage&) = delete;
    GImage& operator=(const GImage&) = delete;

    // Null when the sizes are 0 or the data cannot be allocated.
    static GImage* CreateImage(ImageFormat format, unsigned width, unsigned height, GMemoryHeap* heap = nullptr);
    // The same for a reader that writes every row's pixels before anyone sees
    // the image (or drops it): only the padding past each row's pixels is
    // cleared. Clearing a large image and then writing it all again made a
    // JPEG read a quarter slower.
    static GImage* CreateImageForRows(ImageFormat format, unsigned width, unsigned height,
                                      GMemoryHeap* heap = nullptr);

    void CreateImageCopy(const GImage& source);
    bool operator==(const GImage& other) const;
    bool operator!=(const GImage& other) const { return !(*this == other); }
    void Clear();
    // The same image with one more reference for its own format; else a new
    // image, or null when a row cannot be converted.
    GImage* ConvertImage(ImageFormat format, GMemoryHeap* heap = nullptr);

    // The file readers put one line naming the file into the log (when
    // given) for an image they do not read.
    static GImage* ReadDDS(GFile* file, GMemoryHeap* heap = nullptr, GLogSink* log = nullptr);
    static GImage* ReadDDSFromMemory(const uint8_t* bytes, unsigned size, GMemoryHeap* heap = nullptr);
    static GImage* ReadTga(GFile* file, ImageFormat format = Image_None, GMemoryHeap* heap = nullptr,
                           GLogSink* log = nullptr);
    static GImage* ReadPng(GFile* file, GMemoryHeap* heap = nullptr, GLogSink* log = nullptr);
    static GImage* ReadPng(const char* path, GMemoryHeap* heap = nullptr);
    static GImage* ReadJpeg(GFile* file, GJPEGSystem* system, GMemoryHeap* heap = nullptr, GLogSink* log = nullptr);
    static GImage* ReadJpeg(const char* path, GJPEGSystem* system, GMemoryHeap* heap = nullptr);

    bool WriteTga(GFile* file);
    bool WritePng(GFile* file);
    bool WriteJpeg(GFile* file, int quality, GJPEGSystem* system);

private:
    enum class Contents { Cleared, PaddingCleared };
    GImage(ImageFormat format, unsigned width, unsigned height, Contents contents);
    static GImage* Create(ImageFormat format, unsigned width, unsigned height, GMemoryHeap* heap, Contents contents);
    static GImage* ReadDDSData(GFile* file, GMemoryHeap* heap);
    static GImage* ReadTgaData(GFile* file, ImageFormat format, GMemoryHeap* heap);
};
