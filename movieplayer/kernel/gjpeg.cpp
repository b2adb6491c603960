// JPEG decoding and encoding over GFile. libjpeg's fatal errors jump back to
// the setjmp of the plain Jpeg* functions below; none of them holds an object
// with a destructor, so the jump skips nothing that would need cleaning up.
#include "movieplayer/kernel/gjpeg.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

const unsigned SourceBufferSize = 2048;
const JOCTET FakeEOI[2] = {0xFF, JPEG_EOI};

struct GMvJpegErrorHandler {
    jpeg_error_mgr Pub;
    char Message[JMSG_LENGTH_MAX];
    jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr ci)
{
    GMvJpegErrorHandler* h = reinterpret_cast<GMvJpegErrorHandler*>(ci->err);
    (*ci->err->format_message)(ci, h->Message);
    longjmp(h->Jump, 1);
}

// Warnings (a truncated stream, for one) are not worth a line on the console.
void JpegOutputMessage(j_common_ptr) {}

void InstallHandler(GMvJpegErrorHandler* h)
{
    jpeg_std_error(&h->Pub);
    h->Pub.error_exit = JpegErrorExit;
    h->Pub.output_message = JpegOutputMessage;
    h->Message[0] = 0;
}

// ---- sources and destination

struct GJPEGRwSource {
    jpeg_source_mgr Pub;
    GFile* pFile;
    bool StartOfFile;
    JOCTET* pAhead;  // bytes read ahead to prove an image's size, or null
    JOCTET Buffer[SourceBufferSize];
};

void SourceInit(j_decompress_ptr ci)
{
    reinterpret_cast<GJPEGRwSource*>(ci->src)->StartOfFile = true;
}

boolean SourceFill(j_decompress_ptr ci)
{
    GJPEGRwSource* src = reinterpret_cast<GJPEGRwSource*>(ci->src);
    const int32_t n = src->pFile->Read(src->Buffer, int32_t(SourceBufferSize));
    if (n <= 0) {
        if (src->StartOfFile) return FALSE;
        src->Pub.next_input_byte = FakeEOI;
        src->Pub.bytes_in_buffer = 2;
        return TRUE;
    }
    // Some movie tools put an end-of-image marker in front of the start-of-image one.
    if (src->StartOfFile && n > 3 && src->Buffer[0] == 0xFF && src->Buffer[1] == 0xD9 && src->Buffer[2] == 0xFF &&
        src->Buffer[3] == 0xD8) {
        src->Buffer[1] = 0xD8;
        src->Buffer[3] = 0xD9;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = size_t(n);
    src->StartOfFile = false;
    return TRUE;
}

void SourceSkip(j_decompress_ptr ci, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = ci->src;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        if (!(*src->fill_input_buffer)(ci)) return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void SourceTerm(j_decompress_ptr) {}

// Bytes in memory: all handed over at once, then end-of-image markers.
struct GJPEGMemSource {
    jpeg_source_mgr Pub;
    const JOCTET* pBytes;
    size_t Size;
};

void MemInit(j_decompress_ptr ci)
{
    GJPEGMemSource* src = reinterpret_cast<GJPEGMemSource*>(ci->src);
    src->Pub.next_input_byte = src->pBytes;
    src->Pub.bytes_in_buffer = src->Size;
}

boolean MemFill(j_decompress_ptr ci)
{
    ci->src->next_input_byte = FakeEOI;
    ci->src->bytes_in_buffer = 2;
    return TRUE;
}

struct GJPEGRwDest {
    jpeg_destination_mgr Pub;
    GFile* pFile;
    bool Failed;
    JOCTET Buffer[SourceBufferSize];
};

void DestInit(j_compress_ptr ci)
{
    GJPEGRwDest* d = reinterpret_cast<GJPEGRwDest*>(ci->dest);
    d->Pub.next_output_byte = d->Buffer;
    d->Pub.free_in_buffer = SourceBufferSize;
}

boolean DestEmpty(j_compress_ptr ci)
{
    GJPEGRwDest* d = reinterpret_cast<GJPEGRwDest*>(ci->dest);
    if (d->pFile->Write(d->Buffer, int32_t(SourceBufferSize)) != int32_t(SourceBufferSize)) {
        // A suspending destination is not supported by whole-image writes: fail.
        d->Failed = true;
        ERREXIT(ci, JERR_FILE_WRITE);
    }
    d->Pub.next_output_byte = d->Buffer;
    d->Pub.free_in_buffer = SourceBufferSize;
    return TRUE;
}

void DestTerm(j_compress_ptr ci)
{
    GJPEGRwDest* d = reinterpret_cast<GJPEGRwDest*>(ci->dest);
    const int32_t pending = int32_t(SourceBufferSize - d->Pub.free_in_buffer);
    if (pending > 0 && d->pFile->Write(d->Buffer, pending) != pending) {
        d->Failed = true;
        ERREXIT(ci, JERR_FILE_WRITE);
    }
}

template <class T>
T* AllocRecord()
{
    if (!GMemory::pGlobalHeap) return nullptr;
    void* p = GMemory::pGlobalHeap->Alloc(sizeof(T));
    if (p) memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}

// ---- protected library calls

bool JpegCreateDecompress(j_decompress_ptr ci, GMvJpegErrorHandler* h)
{
    InstallHandler(h);
    ci->err = &h->Pub;
    if (setjmp(h->Jump)) return false;
    jpeg_create_decompress(ci);
    return true;
}

bool JpegReadHeader(j_decompress_ptr ci, GMvJpegErrorHandler* h, bool requireImage, int* result)
{
    if (setjmp(h->Jump)) return false;
    *result = jpeg_read_header(ci, requireImage ? TRUE : FALSE);
    return true;
}

bool JpegStartDecompress(j_decompress_ptr ci, GMvJpegErrorHandler* h)
{
    if (setjmp(h->Jump)) return false;
    // Three bytes per pixel whatever the stream holds, greyscale included.
    ci->out_color_space = JCS_RGB;
    return jpeg_start_decompress(ci) == TRUE;
}

bool JpegReadScanline(j_decompress_ptr ci, GMvJpegErrorHandler* h, uint8_t* row)
{
    if (setjmp(h->Jump)) return false;
    if (ci->output_scanline >= ci->output_height) return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(ci, rows, 1) == 1;
}

bool JpegReadCoefficients(j_decompress_ptr ci, GMvJpegErrorHandler* h, jvirt_barray_ptr** out)
{
    if (setjmp(h->Jump)) return false;
    *out = jpeg_read_coefficients(ci);
    return *out != nullptr;
}

bool JpegFinishDecompress(j_decompress_ptr ci, GMvJpegErrorHandler* h)
{
    if (setjmp(h->Jump)) return false;
    // An image read only in part is abandoned rather than finished.
    if (ci->output_scanline < ci->output_height)
        jpeg_abort_decompress(ci);
    else
        jpeg_finish_decompress(ci);
    return true;
}

bool JpegCreateCompress(j_compress_ptr ci, GMvJpegErrorHandler* h)
{
    InstallHandler(h);
    ci->err = &h->Pub;
    if (setjmp(h->Jump)) return false;
    jpeg_create_compress(ci);
    return true;
}

bool JpegStartCompress(j_compress_ptr ci, GMvJpegErrorHandler* h, int width, int height, int quality)
{
    if (setjmp(h->Jump)) return false;
    ci->image_width = JDIMENSION(width);
    ci->image_height = JDIMENSION(height);
    ci->input_components = 3;
    ci->in_color_space = JCS_RGB;
    jpeg_set_defaults(ci);
    jpeg_set_quality(ci, quality, TRUE);
    jpeg_start_compress(ci, TRUE);
    return true;
}

bool JpegWriteScanline(j_compress_ptr ci, GMvJpegErrorHandler* h, const uint8_t* row)
{
    if (setjmp(h->Jump)) return false;
    if (ci->next_scanline >= ci->image_height) return false;
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
    return jpeg_write_scanlines(ci, rows, 1) == 1;
}

bool JpegWriteCoefficients(j_compress_ptr ci, GMvJpegErrorHandler* h, jvirt_barray_ptr* coefficients)
{
    if (setjmp(h->Jump)) return false;
    jpeg_write_coefficients(ci, coefficients);
    return true;
}

bool JpegCopyCritical(j_decompress_ptr source, j_compress_ptr ci, GMvJpegErrorHandler* h)
{
    if (setjmp(h->Jump)) return false;
    jpeg_copy_critical_parameters(source, ci);
    return true;
}

bool JpegFinishCompress(j_compress_ptr ci, GMvJpegErrorHandler* h)
{
    if (setjmp(h->Jump)) return false;
    if (ci->global_state == 100) return true;  // never started: nothing to finish
    // Missing rows are a library error, which lands above.
    jpeg_finish_compress(ci);
    return true;
}

// ---- input

class GJPEGInputImpl_jpeglib : public GJPEGInput {
public:
    jpeg_decompress_struct CInfo;
    GMvJpegErrorHandler Handler;
    bool Created = false;
    bool Started = false;
    bool ErrorOccurred = false;
    bool HeaderReady = false;  // a whole header was read and no image started from it
    GJPEGRwSource* pSource = nullptr;
    GJPEGMemSource* pMemSource = nullptr;
    GLogSink* pLog = nullptr;
    const char* pRefusal = nullptr;  // why the last failure happened, when not the library's message

    explicit GJPEGInputImpl_jpeglib(GLogSink* log) : pLog(log)
    {
        memset(&CInfo, 0, sizeof(CInfo));
        Created = JpegCreateDecompress(&CInfo, &Handler);
        if (!Created) ErrorOccurred = true;
    }
    ~GJPEGInputImpl_jpeglib() override
    {
        FinishImage();
        if (Created) jpeg_destroy_decompress(&CInfo);
        if (pSource) {
            pSource->pFile->Release();
            if (pSource->pAhead) GMemoryHeap::Free(pSource->pAhead);
            GMemoryHeap::Free(pSource);
        }
        if (pMemSource) GMemoryHeap::Free(pMemSource);
    }

    bool AttachFile(GFile* file)
    {
        pSource = AllocRecord<GJPEGRwSource>();
        if (!pSource) return Fail();
        file->AddRef();
        pSource->pFile = file;
        pSource->Pub.init_source = SourceInit;
        pSource->Pub.fill_input_buffer = SourceFill;
        pSource->Pub.skip_input_data = SourceSkip;
        pSource->Pub.resync_to_restart = jpeg_resync_to_restart;
        pSource->Pub.term_source = SourceTerm;
        if (Created) CInfo.src = &pSource->Pub;
        return Created;
    }
    bool AttachBytes(const uint8_t* bytes, unsigned size)
    {
        pMemSource = AllocRecord<GJPEGMemSource>();
        if (!pMemSource) return Fail();
        pMemSource->pBytes = bytes;
        pMemSource->Size = size;
        pMemSource->Pub.init_source = MemInit;
        pMemSource->Pub.fill_input_buffer = MemFill;
        pMemSource->Pub.skip_input_data = SourceSkip;
        pMemSource->Pub.resync_to_restart = jpeg_resync_to_restart;
        pMemSource->Pub.term_source = SourceTerm;
        if (Created) CInfo.src = &pMemSource->Pub;
        return Created;
    }
    const char* SourceName()
    {
        const char* path = pSource && pSource->pFile ? pSource->pFile->GetFilePath() : nullptr;
        return path ? path : pSource ? "" : "(memory)";
    }
    bool Fail()
    {
        if (!ErrorOccurred)
            G_LogReaderError(pLog, "Error: JPEG image in '%s' not read: %s", SourceName(),
                             Handler.Message[0] ? Handler.Message : "the stream ended or could not be set up");
        if (Created) jpeg_destroy_decompress(&CInfo);
        Created = false;
        Started = false;
        HeaderReady = false;
        ErrorOccurred = true;
        return false;
    }
    bool ReadHeader(bool requireImage)
    {
        if (ErrorOccurred) return false;
        int result = 0;
        if (!JpegReadHeader(&CInfo, &Handler, requireImage, &result)) return Fail();
        if (result == JPEG_SUSPENDED) return Fail();
        HeaderReady = result == JPEG_HEADER_OK;
        return true;
    }
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!ErrorOccurred) {
            char why[200];
            va_list args;
            va_start(args, format);
            vsnprintf(why, sizeof why, format, args);
            va_end(args);
            G_LogReaderError(pLog, "Error: JPEG image in '%s' refused: %s", SourceName(), why);
            ErrorOccurred = true;  // logged: Fail adds no second line
        }
        return Fail();
    }
    // Every block of a Huffman-coded stream takes at least one bit, so a
    // stream shorter than that cannot hold the pixels it declares; padding it
    // out with an end marker would only make memory out of nothing.
    uint64_t MinimumBytes() const
    {
        int hMax = 1, vMax = 1;
        for (int i = 0; i < CInfo.num_components; ++i) {
            hMax = std::max(hMax, CInfo.comp_info[i].h_samp_factor);
            vMax = std::max(vMax, CInfo.comp_info[i].v_samp_factor);
        }
        uint64_t blocks = 0;
        for (int i = 0; i < CInfo.num_components; ++i) {
            const uint64_t w = (uint64_t(CInfo.image_width) * unsigned(CInfo.comp_info[i].h_samp_factor) + hMax - 1) / hMax;
            const uint64_t h = (uint64_t(CInfo.image_height) * unsigned(CInfo.comp_info[i].v_samp_factor) + vMax - 1) / vMax;
            blocks += ((w + 7) / 8) * ((h + 7) / 8);
        }
        return (blocks + 7) / 8;
    }
    // Makes sure `need` bytes of the stream are at hand before anything is
    // allocated for its pixels, reading them ahead into a buffer of their own
    // when the file source holds fewer. Returns the bytes found.
    uint64_t BytesAtHand(uint64_t need)
    {
        jpeg_source_mgr* src = CInfo.src;
        const uint64_t have = src->next_input_byte == FakeEOI ? 0 : src->bytes_in_buffer;
        if (have >= need || !pSource) return have;
        JOCTET* ahead = need <= 0xFFFFFFFFu && GMemory::pGlobalHeap
                            ? static_cast<JOCTET*>(GMemory::pGlobalHeap->Alloc(unsigned(need)))
                            : nullptr;
        if (!ahead) return have;
        if (have) memcpy(ahead, src->next_input_byte, size_t(have));
        uint64_t got = have;
        while (got < need) {
            const uint64_t chunk = std::min<uint64_t>(need - got, 1u << 20);
            const int32_t n = pSource->pFile->Read(ahead + got, int32_t(chunk));
            if (n <= 0) break;
            got += uint64_t(n);
        }
        if (pSource->pAhead) GMemoryHeap::Free(pSource->pAhead);
        pSource->pAhead = ahead;
        src->next_input_byte = ahead;
        src->bytes_in_buffer = size_t(got);
        if (got > 0) pSource->StartOfFile = false;
        return got;
    }
    bool CheckSize()
    {
        const unsigned w = CInfo.image_width, h = CInfo.image_height;
        if (w == 0 || h == 0 || w > GImageBase::MaxSide || h > GImageBase::MaxSide)
            return Refuse("it declares %u x %u pixels (sides of 1 to %u)", w, h, GImageBase::MaxSide);
        const uint64_t need = MinimumBytes();
        const uint64_t got = BytesAtHand(need);
        if (got < need)
            return Refuse("it declares %u x %u pixels, which need at least %llu bytes, but only %llu follow", w, h,
                          static_cast<unsigned long long>(need), static_cast<unsigned long long>(got));
        return true;
    }

    void DiscardPartialBuffer() override
    {
        if (!Created || !CInfo.src) return;
        CInfo.src->next_input_byte = nullptr;
        CInfo.src->bytes_in_buffer = 0;
    }
    bool StartImage() override
    {
        if (ErrorOccurred) return false;
        if (Started) return true;
        if (!HeaderReady && !ReadHeader(true)) return false;
        if (!HeaderReady || !CheckSize()) return Fail();
        HeaderReady = false;
        if (!JpegStartDecompress(&CInfo, &Handler)) return Fail();
        Started = true;
        return true;
    }
    bool StartRawImage() override
    {
        if (ErrorOccurred) return false;
        if (!HeaderReady && !ReadHeader(true)) return false;
        if (!HeaderReady || !CheckSize()) return Fail();
        HeaderReady = false;
        return true;
    }
    bool FinishImage() override
    {
        if (ErrorOccurred) return false;
        if (!Started) return true;
        Started = false;
        if (!JpegFinishDecompress(&CInfo, &Handler)) return Fail();
        return true;
    }
    int GetHeight() const override { return Created ? int(CInfo.output_height) : 0; }
    int GetWidth() const override { return Created ? int(CInfo.output_width) : 0; }
    bool ReadScanline(uint8_t* row) override
    {
        if (ErrorOccurred || !Started) return false;
        if (!JpegReadScanline(&CInfo, &Handler, row)) return Fail();
        return true;
    }
    bool ReadRawData(jvirt_barray_control*** coefficients) override
    {
        if (ErrorOccurred) return false;
        if (!JpegReadCoefficients(&CInfo, &Handler, coefficients)) return Fail();
        return true;
    }
    jpeg_decompress_struct* GetCInfo() override { return Created ? &CInfo : nullptr; }
    bool IsErrorOccurred() const override { return ErrorOccurred; }
};

// ---- output

class GJPEGOutputImpl_jpeglib : public GJPEGOutput {
public:
    jpeg_compress_struct CInfo;
    GMvJpegErrorHandler Handler;
    GJPEGRwDest* pDest = nullptr;
    bool Created = false;
    bool ErrorOccurred = false;
    bool Finished = false;

    GJPEGOutputImpl_jpeglib(GFile* file)
    {
        memset(&CInfo, 0, sizeof(CInfo));
        Created = JpegCreateCompress(&CInfo, &Handler);
        pDest = AllocRecord<GJPEGRwDest>();
        if (!Created || !pDest) {
            ErrorOccurred = true;
            return;
        }
        file->AddRef();
        pDest->pFile = file;
        pDest->Pub.init_destination = DestInit;
        pDest->Pub.empty_output_buffer = DestEmpty;
        pDest->Pub.term_destination = DestTerm;
        CInfo.dest = &pDest->Pub;
    }
    ~GJPEGOutputImpl_jpeglib() override
    {
        Finish();
        if (Created) jpeg_destroy_compress(&CInfo);
        if (pDest) {
            if (pDest->pFile) pDest->pFile->Release();
            GMemoryHeap::Free(pDest);
        }
    }
    bool Fail()
    {
        ErrorOccurred = true;
        if (Created) jpeg_abort_compress(&CInfo);
        return false;
    }
    bool Start(int width, int height, int quality)
    {
        if (ErrorOccurred) return false;
        if (width <= 0 || height <= 0 || width > int(GImageBase::MaxSide) || height > int(GImageBase::MaxSide))
            return Fail();
        if (!JpegStartCompress(&CInfo, &Handler, width, height, std::clamp(quality, 0, 100))) return Fail();
        return true;
    }

    bool WriteScanline(const uint8_t* row) override
    {
        if (ErrorOccurred || Finished) return false;
        if (!JpegWriteScanline(&CInfo, &Handler, row)) return Fail();
        return true;
    }
    bool WriteRawData(jvirt_barray_control** coefficients) override
    {
        if (ErrorOccurred || Finished) return false;
        if (!JpegWriteCoefficients(&CInfo, &Handler, coefficients)) return Fail();
        return true;
    }
    bool CopyCriticalParams(jpeg_decompress_struct* source) override
    {
        if (ErrorOccurred || Finished || !source) return false;
        if (!JpegCopyCritical(source, &CInfo, &Handler)) return Fail();
        return true;
    }
    jpeg_compress_struct* GetCInfo() override { return Created ? &CInfo : nullptr; }
    bool Finish() override
    {
        if (ErrorOccurred) return false;
        if (Finished) return true;
        Finished = true;
        if (!JpegFinishCompress(&CInfo, &Handler)) return Fail();
        return !pDest->Failed;
    }
};

}  // namespace

// ---- system

GJPEGSystem* GJPEGSystem::CreateDefaultSystem()
{
    return new GJPEGSystem_jpeglib;
}

namespace {

GMemoryHeap* HeapOf(const void* p)
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(p);
    return heap ? heap : GMemory::pGlobalHeap;
}

}  // namespace

GJPEGInput* GJPEGSystem_jpeglib::CreateInput(GFile* file, GLogSink* log)
{
    if (!file || !file->IsValid()) return nullptr;
    GJPEGInputImpl_jpeglib* in = new (HeapOf(this)) GJPEGInputImpl_jpeglib(log);
    if (!in) return nullptr;
    if (in->AttachFile(file)) in->StartImage();
    return in;
}

GJPEGInput* GJPEGSystem_jpeglib::CreateSwfJpeg2HeaderOnly(GFile* file, GLogSink* log)
{
    if (!file || !file->IsValid()) return nullptr;
    GJPEGInputImpl_jpeglib* in = new (HeapOf(this)) GJPEGInputImpl_jpeglib(log);
    if (!in) return nullptr;
    if (in->AttachFile(file)) in->ReadHeader(false);
    return in;
}

GJPEGInput* GJPEGSystem_jpeglib::CreateSwfJpeg2HeaderOnly(const uint8_t* bytes, unsigned size, GLogSink* log)
{
    if (!bytes || !size) return nullptr;
    GJPEGInputImpl_jpeglib* in = new (HeapOf(this)) GJPEGInputImpl_jpeglib(log);
    if (!in) return nullptr;
    if (in->AttachBytes(bytes, size)) in->ReadHeader(false);
    return in;
}

GJPEGOutput* GJPEGSystem_jpeglib::CreateOutput(GFile* file, int width, int height, int quality)
{
    if (!file || !file->IsWritable()) return nullptr;
    GJPEGOutputImpl_jpeglib* out = new (HeapOf(this)) GJPEGOutputImpl_jpeglib(file);
    if (!out) return nullptr;
    if (!out->Start(width, height, quality)) {
        delete out;
        return nullptr;
    }
    return out;
}

GJPEGOutput* GJPEGSystem_jpeglib::CreateOutput(GFile* file)
{
    if (!file || !file->IsWritable()) return nullptr;
    GJPEGOutputImpl_jpeglib* out = new (HeapOf(this)) GJPEGOutputImpl_jpeglib(file);
    if (out && out->ErrorOccurred) {
        delete out;
        return nullptr;
    }
    return out;
}

// ---- GImage entry points

GImage* GImage::ReadJpeg(GFile* file, GJPEGSystem* system, GMemoryHeap* heap, GLogSink* log)
{
    if (!system) return nullptr;
    GJPEGInput* in = system->CreateInput(file, log);
    if (!in) return nullptr;
    GImage* image = nullptr;
    if (!in->IsErrorOccurred()) {
        image = CreateImageForRows(Image_RGB_888, unsigned(in->GetWidth()), unsigned(in->GetHeight()), heap);
        for (unsigned y = 0; image && y < image->Height; ++y) {
            if (!in->ReadScanline(image->GetScanline(y))) {
                image->Release();
                image = nullptr;
            }
        }
    }
    delete in;
    return image;
}

bool GImage::WriteJpeg(GFile* file, int quality, GJPEGSystem* system)
{
    if (!system || !pData || Format != Image_RGB_888) return false;
    GJPEGOutput* out = system->CreateOutput(file, int(Width), int(Height), quality);
    if (!out) return false;
    bool ok = true;
    for (unsigned y = 0; y < Height && ok; ++y) ok = out->WriteScanline(GetScanline(y));
    ok = out->Finish() && ok;
    delete out;
    return ok;
}

// ---- loader states

GMvJpegSupport::GMvJpegSupport() : pSystem(GJPEGSystem::CreateDefaultSystem()) {}

GMvJpegSupport::~GMvJpegSupport()
{
    if (pSystem) pSystem->Release();
}

GJPEGInput* GMvJpegSupport::CreateSwfJpeg2HeaderOnly(GFile* file, GLogSink* log)
{
    return pSystem ? pSystem->CreateSwfJpeg2HeaderOnly(file, log) : nullptr;
}

GImage* GMvJpegSupport::ReadJpeg(GFile* file, GMemoryHeap* heap, GLogSink* log)
{
    return pSystem ? GImage::ReadJpeg(file, pSystem, heap, log) : nullptr;
}

GImage* GMvJpegSupport::ReadSwfJpeg2WithTables(GJPEGInput* input, GMemoryHeap* heap)
{
    if (!input || input->IsErrorOccurred() || !input->StartImage()) return nullptr;
    GImage* image = GImage::CreateImageForRows(GImage::Image_RGB_888, unsigned(input->GetWidth()),
                                               unsigned(input->GetHeight()), heap);
    for (unsigned y = 0; image && y < image->Height; ++y) {
        if (!input->ReadScanline(image->GetScanline(y))) {
            image->Release();
            image = nullptr;
        }
    }
    input->FinishImage();
    return image;
}

GImage* GMvJpegSupport::ReadSwfJpeg2(GFile* file, GMemoryHeap* heap, GLogSink* log)
{
    GJPEGInput* in = CreateSwfJpeg2HeaderOnly(file, log);
    if (!in) return nullptr;
    GImage* image = in->IsErrorOccurred() ? nullptr : ReadSwfJpeg2WithTables(in, heap);
    delete in;
    return image;
}

GImage* GMvJpegSupport::ReadSwfJpeg3(GFile* file, GMemoryHeap* heap, GLogSink* log)
{
    GJPEGInput* in = CreateSwfJpeg2HeaderOnly(file, log);
    if (!in) return nullptr;
    GImage* image = nullptr;
    if (!in->IsErrorOccurred() && in->StartImage()) {
        const unsigned w = unsigned(in->GetWidth()), h = unsigned(in->GetHeight());
        image = GImage::CreateImageForRows(GImage::Image_RGBA_8888, w, h, heap);
        uint8_t* row =
            image && GMemory::pGlobalHeap ? static_cast<uint8_t*>(GMemory::pGlobalHeap->Alloc(w * 3)) : nullptr;
        if (image && !row) {
            image->Release();
            image = nullptr;
        }
        for (unsigned y = 0; image && y < h; ++y) {
            if (!in->ReadScanline(row)) {
                image->Release();
                image = nullptr;
                break;
            }
            uint8_t* out = image->GetScanline(y);
            for (unsigned x = 0; x < w; ++x) {
                out[x * 4] = row[x * 3];
                out[x * 4 + 1] = row[x * 3 + 1];
                out[x * 4 + 2] = row[x * 3 + 2];
                out[x * 4 + 3] = 255;
            }
        }
        if (row) GMemoryHeap::Free(row);
        in->FinishImage();
    }
    delete in;
    return image;
}
