#pragma once

#include <cstdint>

#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/glog_sink.h"
#include "movieplayer/kernel/refcount.h"

struct jpeg_decompress_struct;
struct jpeg_compress_struct;
struct jvirt_barray_control;

// A JPEG decoder over a file. After an error every operation returns false
// without touching the library again.
class GJPEGInput : public GNewOverrideBase<2> {
public:
    virtual ~GJPEGInput() = default;
    // Drops buffered input, so that the next read starts at the file's position.
    virtual void DiscardPartialBuffer() = 0;
    virtual bool StartImage() = 0;
    virtual bool StartRawImage() = 0;
    virtual bool FinishImage() = 0;
    virtual int GetHeight() const = 0;
    virtual int GetWidth() const = 0;
    // One row of 3-byte RGB pixels.
    virtual bool ReadScanline(uint8_t* row) = 0;
    virtual bool ReadRawData(jvirt_barray_control*** coefficients) = 0;
    virtual jpeg_decompress_struct* GetCInfo() = 0;
    virtual bool IsErrorOccurred() const = 0;
};

// A JPEG encoder into a file; deleting it finishes the file.
class GJPEGOutput : public GNewOverrideBase<2> {
public:
    virtual ~GJPEGOutput() = default;
    virtual bool WriteScanline(const uint8_t* row) = 0;
    virtual bool WriteRawData(jvirt_barray_control** coefficients) = 0;
    virtual bool CopyCriticalParams(jpeg_decompress_struct* source) = 0;
    virtual jpeg_compress_struct* GetCInfo() = 0;
    // Completes the file; false when anything since creation failed.
    virtual bool Finish() = 0;
};

class GJPEGSystem : public GRefCountBase<GJPEGSystem, 2> {
public:
    ~GJPEGSystem() override = default;
    // Inputs say in the log (when given) why they fail. An image whose
    // declared pixels need more bytes than its stream holds is refused before
    // anything is allocated for it.
    virtual GJPEGInput* CreateInput(GFile* file, GLogSink* log = nullptr) = 0;
    // Reads the header without requiring an image: a tables-only stream stops there.
    virtual GJPEGInput* CreateSwfJpeg2HeaderOnly(GFile* file, GLogSink* log = nullptr) = 0;
    virtual GJPEGInput* CreateSwfJpeg2HeaderOnly(const uint8_t* bytes, unsigned size, GLogSink* log = nullptr) = 0;
    virtual GJPEGOutput* CreateOutput(GFile* file, int width, int height, int quality) = 0;
    virtual GJPEGOutput* CreateOutput(GFile* file) = 0;

    static GJPEGSystem* CreateDefaultSystem();
};

class GJPEGSystem_jpeglib : public GJPEGSystem {
public:
    GJPEGInput* CreateInput(GFile* file, GLogSink* log = nullptr) override;
    GJPEGInput* CreateSwfJpeg2HeaderOnly(GFile* file, GLogSink* log = nullptr) override;
    GJPEGInput* CreateSwfJpeg2HeaderOnly(const uint8_t* bytes, unsigned size, GLogSink* log = nullptr) override;
    GJPEGOutput* CreateOutput(GFile* file, int width, int height, int quality) override;
    GJPEGOutput* CreateOutput(GFile* file) override;
};

// Loader states that make the JPEG and PNG readers available.
class GMvJpegSupportBase : public GMvState {
public:
    GMvJpegSupportBase() : GMvState(GMvState_JpegSupport) {}
    // The log (when given) hears why an image was not read; a tables input
    // keeps the log it was made with for the images read through it.
    virtual GJPEGInput* CreateSwfJpeg2HeaderOnly(GFile* file, GLogSink* log = nullptr) = 0;
    virtual GImage* ReadJpeg(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) = 0;
    virtual GImage* ReadSwfJpeg2(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) = 0;
    virtual GImage* ReadSwfJpeg2WithTables(GJPEGInput* input, GMemoryHeap* heap) = 0;
    virtual GImage* ReadSwfJpeg3(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) = 0;
};

class GMvJpegSupport : public GMvJpegSupportBase {
public:
    GMvJpegSupport();
    ~GMvJpegSupport() override;
    GJPEGInput* CreateSwfJpeg2HeaderOnly(GFile* file, GLogSink* log = nullptr) override;
    GImage* ReadJpeg(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) override;
    GImage* ReadSwfJpeg2(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) override;
    GImage* ReadSwfJpeg2WithTables(GJPEGInput* input, GMemoryHeap* heap) override;
    // Format 1 with alpha 255; the caller fills in the alpha bytes.
    GImage* ReadSwfJpeg3(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) override;

private:
    GJPEGSystem* pSystem = nullptr;
};

class GMvPNGSupportBase : public GMvState {
public:
    GMvPNGSupportBase() : GMvState(GMvState_PNGSupport) {}
    virtual GImage* CreateImage(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) = 0;
};

class GMvPNGSupport : public GMvPNGSupportBase {
public:
    GImage* CreateImage(GFile* file, GMemoryHeap* heap, GLogSink* log = nullptr) override
    {
        return GImage::ReadPng(file, heap, log);
    }
};
