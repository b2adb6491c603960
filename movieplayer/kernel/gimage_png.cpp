// PNG reading and writing over GFile. libpng reports errors by jumping back to
// the setjmp in the plain functions below, which hold no object with a
// destructor, so that the jump skips nothing that would need cleaning up.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "movieplayer/kernel/gimage.h"

namespace {

struct PngContext {
    GFile* pFile = nullptr;
    GMemoryHeap* pHeap = nullptr;
    GImage* pImage = nullptr;
    png_bytep* pRows = nullptr;
    char Message[100] = {};
};

void PngError(png_structp png, png_const_charp message)
{
    PngContext* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    if (ctx) {
        strncpy(ctx->Message, message ? message : "", sizeof(ctx->Message) - 1);
        ctx->Message[sizeof(ctx->Message) - 1] = 0;
    }
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    PngContext* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || ctx->pFile->Read(data, int32_t(length)) != int32_t(length))
        png_error(png, "Read Error.");
}

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    PngContext* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || ctx->pFile->Write(data, int32_t(length)) != int32_t(length))
        png_error(png, "Write Error.");
}

void PngFlush(png_structp) {}

png_bytep* AllocRows(unsigned count)
{
    if (!GMemory::pGlobalHeap || count == 0 || uint64_t(count) * sizeof(png_bytep) > 0xFFFFFFFFu) return nullptr;
    return static_cast<png_bytep*>(GMemory::pGlobalHeap->Alloc(unsigned(count * sizeof(png_bytep))));
}

// Reads the image into ctx->pImage; on any failure ctx->pImage is null.
void ReadPngCore(PngContext* ctx, png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) {
        if (ctx->pImage) ctx->pImage->Release();
        ctx->pImage = nullptr;
        return;
    }
    png_set_read_fn(png, ctx, PngRead);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, GImageBase::MaxSide, GImageBase::MaxSide);
    png_read_info(png, info);
    const size_t rawRowBytes = png_get_rowbytes(png, info);  // as stored, before expansion
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
    double fileGamma;
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    GImageBase::ImageFormat format;
    if (colorType == PNG_COLOR_TYPE_RGB)
        format = GImageBase::Image_RGB_888;
    else if (colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        format = GImageBase::Image_RGBA_8888;
    else
        return;
    if (width == 0 || height == 0 || width > GImageBase::MaxSide || height > GImageBase::MaxSide) return;
    // Deflate expands at most 1032 times, so the file must hold at least this
    // share of the image's rows before memory is given to them.
    const int64_t length = ctx->pFile->LGetLength(), at = ctx->pFile->LTell();
    if (length >= 0 && at >= 0 &&
        uint64_t(height) * (rawRowBytes + 1) > uint64_t(std::max<int64_t>(length - at, 0)) * 1032)
        return;
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t(width) * (format == GImageBase::Image_RGB_888 ? 3 : 4)) return;
    ctx->pImage = GImage::CreateImage(format, width, height, ctx->pHeap);
    if (!ctx->pImage) return;
    ctx->pRows = AllocRows(height);
    if (!ctx->pRows) png_error(png, "Out of memory.");
    for (png_uint_32 i = 0; i < height; ++i) ctx->pRows[i] = ctx->pImage->GetScanline(i);
    png_read_image(png, ctx->pRows);
    png_read_end(png, nullptr);
}

bool WritePngCore(PngContext* ctx, png_structp png, png_infop info, GImage* image, int colorType)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, ctx, PngWrite, PngFlush);
    png_set_IHDR(png, info, image->Width, image->Height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    ctx->pRows = AllocRows(image->Height);
    if (!ctx->pRows) png_error(png, "Out of memory.");
    for (unsigned i = 0; i < image->Height; ++i) ctx->pRows[i] = image->GetScanline(i);
    png_write_image(png, ctx->pRows);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

GImage* GImage::ReadPng(GFile* file, GMemoryHeap* heap, GLogSink* log)
{
    if (!file || !file->IsValid()) return nullptr;
    const char* path = file->GetFilePath() ? file->GetFilePath() : "";
    uint8_t signature[8];
    if (file->Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        G_LogReaderError(log, "Error: PNG image in '%s' not read: no PNG signature", path);
        return nullptr;
    }
    PngContext ctx;
    ctx.pFile = file;
    ctx.pHeap = heap;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (info) ReadPngCore(&ctx, png, info);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (ctx.pRows) GMemoryHeap::Free(ctx.pRows);
    if (!ctx.pImage)
        G_LogReaderError(log, "Error: PNG image in '%s' not read: %s", path,
                         ctx.Message[0] ? ctx.Message : "unsupported or too large");
    return ctx.pImage;
}

bool GImage::WritePng(GFile* file)
{
    if (!file || !pData) return false;
    GImage* source = this;
    int colorType;
    if (Format == Image_RGB_888)
        colorType = PNG_COLOR_TYPE_RGB;
    else if (Format == Image_L_8)
        colorType = PNG_COLOR_TYPE_GRAY;
    else {
        source = ConvertImage(Image_RGBA_8888);
        if (!source) return false;
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    if (source == this) AddRef();
    PngContext ctx;
    ctx.pFile = file;
    bool ok = false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (png) {
        png_infop info = png_create_info_struct(png);
        if (info) ok = WritePngCore(&ctx, png, info, source, colorType);
        png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    if (ctx.pRows) GMemoryHeap::Free(ctx.pRows);
    source->Release();
    return ok;
}
