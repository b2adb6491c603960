#include "movieplayer/kernel/gimage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

GMemoryHeap* HeapOr(GMemoryHeap* heap)
{
    return heap ? heap : GMemory::pGlobalHeap;
}

uint8_t* AllocData(GMemoryHeap* heap, uint64_t size)
{
    if (!heap || size == 0 || size > 0xFFFFFFFFu) return nullptr;
    GAllocDebugInfo info{3};
    return static_cast<uint8_t*>(heap->Alloc(unsigned(size), &info));
}

uint32_t ReadLE32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
unsigned ReadLE16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

unsigned LowestBit(uint32_t mask)
{
    if (!mask) return 0;
    unsigned s = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

}  // namespace

// ---- GImageBase

unsigned GImageBase::GetBytesPerPixel(ImageFormat format)
{
    switch (format) {
        case Image_RGBA_8888:
            return 4;
        case Image_RGB_888:
            return 3;
        case Image_L_8:
        case Image_A_8:
        case Image_P_8:
            return 1;
        default:
            return 0;
    }
}

unsigned GImageBase::GetPitch(ImageFormat format, unsigned width)
{
    switch (format) {
        case Image_RGBA_8888:
            return width * 4;
        case Image_RGB_888:
            return (width * 3 + 3) & ~3u;
        case Image_L_8:
        case Image_A_8:
        case Image_P_8:
            return width;
        default:
            return 0;
    }
}

unsigned GImageBase::GetMipMapLevelSize(ImageFormat format, unsigned width, unsigned height)
{
    const unsigned bw = std::max(1u, (width + 3) / 4), bh = std::max(1u, (height + 3) / 4);
    switch (format) {
        case Image_DXT1:
            return bw * bh * 8;
        case Image_DXT3:
        case Image_DXT5:
            return bw * bh * 16;
        default:
            return height * GetPitch(format, width);
    }
}

uint8_t* GImageBase::GetMipMapLevelData(unsigned level, unsigned* width, unsigned* height, unsigned* pitch)
{
    if (level > MipMapCount || !pData) return nullptr;
    unsigned w = Width, h = Height, p = Pitch;
    uint64_t offset = 0;
    for (unsigned i = 0; i < level; ++i) {
        offset += GetMipMapLevelSize(Format, w, h);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        p /= 2;
    }
    if (offset >= DataSize) return nullptr;
    if (width) *width = w;
    if (height) *height = h;
    if (pitch) *pitch = p;
    return pData + offset;
}

void GImageBase::SetPixelRGBA(unsigned x, unsigned y, uint32_t color)
{
    if (x >= Width || y >= Height || Format > Image_A_8 || !pData) return;
    uint8_t* p = GetScanline(y) + size_t(x) * GetBytesPerPixel(Format);
    switch (Format) {
        case Image_RGBA_8888:
            memcpy(p, &color, 4);
            break;
        case Image_RGB_888:
            p[0] = uint8_t(color);
            p[1] = uint8_t(color >> 8);
            p[2] = uint8_t(color >> 16);
            break;
        case Image_L_8:
            p[0] = uint8_t(color);
            break;
        case Image_A_8:
            p[0] = uint8_t(color >> 24);
            break;
        default:
            break;
    }
}

void GImageBase::SetPixelAlpha(unsigned x, unsigned y, uint8_t alpha)
{
    if (x >= Width || y >= Height || !pData) return;
    if (Format == Image_RGBA_8888)
        GetScanline(y)[size_t(x) * 4 + 3] = alpha;
    else if (Format == Image_A_8)
        GetScanline(y)[x] = alpha;
}

void GImageBase::SetPixelLum(unsigned x, unsigned y, uint8_t value)
{
    if (x >= Width || y >= Height || !pData) return;
    if (Format == Image_RGBA_8888 || Format == Image_RGB_888) {
        uint8_t* p = GetScanline(y) + size_t(x) * GetBytesPerPixel(Format);
        p[0] = p[1] = p[2] = value;
    } else if (Format == Image_L_8) {
        GetScanline(y)[x] = value;
    }
}

uint32_t GImageBase::ComputeHash() const
{
    if (!pData || !DataSize) return 0;
    uint32_t h = 5381;
    for (uint32_t word : {uint32_t(Width), uint32_t(Height), uint32_t(MipMapCount)})
        for (int shift = 24; shift >= 0; shift -= 8) h = (h * 33) ^ uint8_t(word >> shift);
    for (unsigned i = DataSize; i > 0; --i) h = (h * 33) ^ pData[i - 1];
    return h;
}

void GImageBase::ClearImageBase()
{
    Format = Image_None;
    Width = Height = Pitch = DataSize = 0;
    pData = nullptr;
    MipMapCount = 1;
    ColorMap.Clear();
}

// ---- scanline conversion

bool ConvertScanline(const uint8_t* s, unsigned sourceBits, GImageBase::ImageFormat sf, unsigned sourceBytes,
                     uint8_t* d, unsigned destBits, GImageBase::ImageFormat df, unsigned destBytes,
                     const GImagePalette* palette)
{
    using F = GImageBase;
    const unsigned ss = sourceBits / 8, ds = destBits / 8;
    if (!ss || !ds) return false;
    if (sf == F::Image_P_8 && !palette) return false;
    auto each = [&](auto&& pixel) {
        for (unsigned i = 0, o = 0; i + ss <= sourceBytes && o + ds <= destBytes; i += ss, o += ds) pixel(s + i, d + o);
    };
    if (sf == F::Image_RGBA_8888 && df == F::Image_A_8)
        each([](const uint8_t* a, uint8_t* b) { b[0] = a[3]; });
    else if (sf == F::Image_RGBA_8888 && df == F::Image_RGB_888)
        each([](const uint8_t* a, uint8_t* b) { memcpy(b, a, 3); });
    else if (sf == F::Image_RGB_888 && df == F::Image_A_8)
        each([](const uint8_t* a, uint8_t* b) { b[0] = uint8_t((a[0] + a[1] + a[2]) / 3); });
    else if (sf == F::Image_RGB_888 && df == F::Image_RGBA_8888)
        each([](const uint8_t* a, uint8_t* b) {
            memcpy(b, a, 3);
            b[3] = 255;
        });
    else if (sf == F::Image_P_8 && df == F::Image_RGBA_8888)
        each([&](const uint8_t* a, uint8_t* b) { memcpy(b, palette->Entries[a[0]], 4); });
    else if (sf == F::Image_P_8 && df == F::Image_RGB_888)
        each([&](const uint8_t* a, uint8_t* b) { memcpy(b, palette->Entries[a[0]], 3); });
    else if (sf == F::Image_P_8 && df == F::Image_A_8)
        each([&](const uint8_t* a, uint8_t* b) {
            const uint8_t* e = palette->Entries[a[0]];
            b[0] = palette->HasAlpha ? e[3] : uint8_t((e[0] + e[1] + e[2]) / 3);
        });
    else if (sf == F::Image_A_8 && df == F::Image_RGB_888)
        each([](const uint8_t* a, uint8_t* b) { b[0] = b[1] = b[2] = a[0]; });
    else if (sf == F::Image_A_8 && df == F::Image_RGBA_8888)
        each([](const uint8_t* a, uint8_t* b) {
            b[0] = b[1] = b[2] = 255;
            b[3] = a[0];
        });
    else
        return false;
    return true;
}

// ---- GImage

GImage::GImage(ImageFormat format, unsigned width, unsigned height) : GImage(format, width, height, Contents::Cleared)
{
}

GImage::GImage(ImageFormat format, unsigned width, unsigned height, Contents contents)
{
    const uint64_t pitch = GetPitch(format, width);
    const uint64_t size =
        format >= Image_DXT1 && format <= Image_DXT5 ? GetMipMapLevelSize(format, width, height) : pitch * height;
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    pData = AllocData(heap ? heap : GMemory::pGlobalHeap, size);
    if (!pData) {
        ClearImageBase();
        return;
    }
    const uint64_t rowBytes = uint64_t(GetBytesPerPixel(format)) * width;
    if (contents == Contents::Cleared || !rowBytes)
        memset(pData, 0, size_t(size));
    else if (pitch > rowBytes)
        for (unsigned y = 0; y < height; ++y) memset(pData + y * pitch + rowBytes, 0, size_t(pitch - rowBytes));
    Format = format;
    Width = width;
    Height = height;
    Pitch = unsigned(pitch);
    DataSize = unsigned(size);
    MipMapCount = 1;
}

GImage::~GImage()
{
    Clear();
}

GImage* GImage::CreateImage(ImageFormat format, unsigned width, unsigned height, GMemoryHeap* heap)
{
    return Create(format, width, height, heap, Contents::Cleared);
}

GImage* GImage::CreateImageForRows(ImageFormat format, unsigned width, unsigned height, GMemoryHeap* heap)
{
    return Create(format, width, height, heap, Contents::PaddingCleared);
}

GImage* GImage::Create(ImageFormat format, unsigned width, unsigned height, GMemoryHeap* heap, Contents contents)
{
    if (!width || !height) return nullptr;
    GImage* image = new (HeapOr(heap)) GImage(format, width, height, contents);
    if (image && !image->pData) {
        image->Release();
        return nullptr;
    }
    return image;
}

void GImage::Clear()
{
    if (pData) GMemoryHeap::Free(pData);
    ClearImageBase();
}

void GImage::CreateImageCopy(const GImage& source)
{
    Clear();
    if (!source.pData || !source.DataSize) return;
    pData = AllocData(GMemory::pGlobalHeap, source.DataSize);
    if (!pData) return;
    memcpy(pData, source.pData, source.DataSize);
    for (const GColor& c : source.ColorMap) ColorMap.PushBack(c);
    Format = source.Format;
    Width = source.Width;
    Height = source.Height;
    Pitch = source.Pitch;
    DataSize = source.DataSize;
    MipMapCount = source.MipMapCount;
}

bool GImage::operator==(const GImage& o) const
{
    if (!pData || !o.pData) return !pData && !o.pData;
    if (Format != o.Format || Width != o.Width || Height != o.Height || Pitch != o.Pitch ||
        MipMapCount != o.MipMapCount || DataSize != o.DataSize || ColorMap.GetSize() != o.ColorMap.GetSize())
        return false;
    for (unsigned i = 0; i < ColorMap.GetSize(); ++i)
        if (ColorMap[i].Raw != o.ColorMap[i].Raw) return false;
    return memcmp(pData, o.pData, DataSize) == 0;
}

GImage* GImage::ConvertImage(ImageFormat format, GMemoryHeap* heap)
{
    if (format == Format) {
        AddRef();
        return this;
    }
    if (!pData) return nullptr;
    // An indexed image converts through its own colour map.
    GImagePalette palette;
    if (Format == Image_P_8) {
        palette.Count = std::min(ColorMap.GetSize(), 256u);
        for (unsigned i = 0; i < palette.Count; ++i) {
            const GColor c = ColorMap[i];
            palette.Entries[i][0] = uint8_t(c.GetRed());
            palette.Entries[i][1] = uint8_t(c.GetGreen());
            palette.Entries[i][2] = uint8_t(c.GetBlue());
            palette.Entries[i][3] = uint8_t(c.GetAlpha());
            if (c.GetAlpha() != 255) palette.HasAlpha = true;
        }
    }
    GImage* out = CreateImage(format, Width, Height, heap);
    if (!out) return nullptr;
    const unsigned sb = GetBytesPerPixel(Format) * 8, db = GetBytesPerPixel(format) * 8;
    for (unsigned y = 0; y < Height; ++y) {
        if (!ConvertScanline(GetScanline(y), sb, Format, Width * (sb / 8), out->GetScanline(y), db, format,
                             Width * (db / 8), &palette)) {
            out->Release();
            return nullptr;
        }
    }
    return out;
}

// ---- DDS

namespace {

struct GImage_DDSFormatDescr {
    uint32_t BitCount = 0;
    uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0, AlphaMask = 0;
    bool HasAlpha = false;
};

struct DDSHeader {
    GImageBase::ImageFormat Format = GImageBase::Image_None;
    unsigned Width = 0, Height = 0, Pitch = 0, MipMapCount = 1;
    GImage_DDSFormatDescr Descr;
};

// Parses the 120 header bytes after the magic and size words; false when they
// describe no image this reader supports.
bool ParseDDSHeader(const uint8_t* h, DDSHeader* out)
{
    const uint32_t flags = ReadLE32(h + 0);
    bool haveHeight = false;
    if (flags & 2) {
        out->Height = ReadLE32(h + 4);
        haveHeight = true;
    }
    if (flags & 4) out->Width = ReadLE32(h + 8);
    const uint32_t pitchOrLinear = ReadLE32(h + 12);
    if (flags & 8) {
        out->Pitch = pitchOrLinear;
    } else if (flags & 0x80000) {
        if (!haveHeight || out->Height == 0) return false;
        out->Pitch = unsigned(uint64_t(pitchOrLinear / out->Height) * 4);
    }
    if (flags & 0x20000) out->MipMapCount = std::max(1u, ReadLE32(h + 20));
    if (!(flags & 0x1000)) return false;
    const uint8_t* pf = h + 68;
    if (ReadLE32(pf) != 32) return false;
    const uint32_t pfFlags = ReadLE32(pf + 4);
    if (pfFlags & 4) {
        if (!memcmp(pf + 8, "DXT1", 4))
            out->Format = GImageBase::Image_DXT1;
        else if (!memcmp(pf + 8, "DXT3", 4))
            out->Format = GImageBase::Image_DXT3;
        else if (!memcmp(pf + 8, "DXT5", 4))
            out->Format = GImageBase::Image_DXT5;
        else
            return false;
    } else if (pfFlags & (0x40 | 2)) {
        GImage_DDSFormatDescr& d = out->Descr;
        d.BitCount = ReadLE32(pf + 12);
        if (d.BitCount == 24)
            out->Format = GImageBase::Image_RGB_888;
        else if (d.BitCount == 32)
            out->Format = GImageBase::Image_RGBA_8888;
        else if (d.BitCount == 8 && (pfFlags & 2))
            out->Format = GImageBase::Image_A_8;
        else
            return false;
        if (!(flags & 8)) out->Pitch = unsigned(uint64_t(d.BitCount / 8) * out->Width);
        d.RedMask = ReadLE32(pf + 16);
        d.GreenMask = ReadLE32(pf + 20);
        d.BlueMask = ReadLE32(pf + 24);
        if (pfFlags & 1) {
            d.AlphaMask = ReadLE32(pf + 28);
            d.HasAlpha = true;
        }
    } else {
        return false;
    }
    if (out->Width == 0 || out->Height == 0 || out->Width > GImageBase::MaxSide || out->Height > GImageBase::MaxSide)
        return false;
    // No more levels than halving the larger side allows.
    unsigned levels = 1;
    for (unsigned side = std::max(out->Width, out->Height); side > 1; side /= 2) ++levels;
    out->MipMapCount = std::min(out->MipMapCount, levels);
    return true;
}

// Builds the image over data of size bytes (taken over; freed on failure).
GImage* FinishDDS(const DDSHeader& hd, uint8_t* data, unsigned size, GMemoryHeap* heap)
{
    // The data must hold every level, and every row walked with the header's
    // (halved) pitch must lie inside it.
    const bool blocks = hd.Format >= GImageBase::Image_DXT1 && hd.Format <= GImageBase::Image_DXT5;
    const unsigned bpp = GImageBase::GetBytesPerPixel(hd.Format);
    uint64_t offset = 0;
    unsigned w = hd.Width, h = hd.Height, p = hd.Pitch;
    bool fits = true;
    for (unsigned i = 0; i < hd.MipMapCount && fits; ++i) {
        const uint64_t levelSize = GImageBase::GetMipMapLevelSize(hd.Format, w, h);
        if (!blocks && offset + uint64_t(h - 1) * p + uint64_t(w) * bpp > size) fits = false;
        offset += levelSize;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        p /= 2;
    }
    if (!fits || offset > size) {
        GMemoryHeap::Free(data);
        return nullptr;
    }
    GImage* image = new (HeapOr(heap)) GImage;
    if (!image) {
        GMemoryHeap::Free(data);
        return nullptr;
    }
    image->Format = hd.Format;
    image->Width = hd.Width;
    image->Height = hd.Height;
    image->Pitch = hd.Pitch;
    image->pData = data;
    image->DataSize = size;
    image->MipMapCount = hd.MipMapCount;
    if (hd.Format == GImageBase::Image_RGB_888 || hd.Format == GImageBase::Image_RGBA_8888) {
        const GImage_DDSFormatDescr& d = hd.Descr;
        const unsigned rs = LowestBit(d.RedMask), gs = LowestBit(d.GreenMask), bs = LowestBit(d.BlueMask),
                       as = LowestBit(d.AlphaMask);
        for (unsigned level = 0; level < hd.MipMapCount; ++level) {
            unsigned lw, lh, lp;
            uint8_t* base = image->GetMipMapLevelData(level, &lw, &lh, &lp);
            if (!base) {
                image->Release();
                return nullptr;
            }
            for (unsigned y = 0; y < lh; ++y) {
                uint8_t* row = base + size_t(y) * lp;
                for (unsigned x = 0; x < lw; ++x) {
                    uint8_t* px = row + size_t(x) * bpp;
                    const uint32_t v = bpp == 3 ? (px[0] | (px[1] << 8) | (px[2] << 16)) : ReadLE32(px);
                    px[0] = uint8_t(v >> rs);
                    px[1] = uint8_t(v >> gs);
                    px[2] = uint8_t(v >> bs);
                    if (bpp == 4) px[3] = d.HasAlpha ? uint8_t(v >> as) : 255;
                }
            }
        }
    }
    return image;
}

}  // namespace

GImage* GImage::ReadDDSData(GFile* file, GMemoryHeap* heap)
{
    if (!file || !file->IsValid()) return nullptr;
    const int64_t length = file->LGetLength();
    uint8_t head[128];
    if (file->Read(head, 8) != 8 || memcmp(head, "DDS ", 4) != 0 || ReadLE32(head + 4) != 124) return nullptr;
    if (file->Read(head + 8, 120) != 120) return nullptr;
    DDSHeader hd;
    if (!ParseDDSHeader(head + 8, &hd)) return nullptr;
    const int64_t at = file->LTell();
    if (length < 0 || at < 0 || length - at <= 0 || length - at > 0xFFFFFFFFll) return nullptr;
    const unsigned size = unsigned(length - at);
    uint8_t* data = AllocData(HeapOr(heap), size);
    if (!data) return nullptr;
    // Files above 2 GiB are refused by the size check above long before this.
    unsigned got = 0;
    while (got < size) {
        const int32_t n = file->Read(data + got, int32_t(std::min<unsigned>(size - got, 0x40000000u)));
        if (n <= 0) break;
        got += unsigned(n);
    }
    if (got != size) {
        GMemoryHeap::Free(data);
        return nullptr;
    }
    return FinishDDS(hd, data, size, heap);
}

GImage* GImage::ReadDDSFromMemory(const uint8_t* bytes, unsigned size, GMemoryHeap* heap)
{
    if (!bytes || size <= 128 || memcmp(bytes, "DDS ", 4) != 0 || ReadLE32(bytes + 4) != 124) return nullptr;
    DDSHeader hd;
    if (!ParseDDSHeader(bytes + 8, &hd)) return nullptr;
    uint8_t* data = AllocData(HeapOr(heap), size - 128);
    if (!data) return nullptr;
    memcpy(data, bytes + 128, size - 128);
    return FinishDDS(hd, data, size - 128, heap);
}

// ---- TGA

GImage* GImage::ReadTgaData(GFile* file, ImageFormat format, GMemoryHeap* heap)
{
    if (!file || !file->IsValid()) return nullptr;
    uint8_t h[18];
    if (file->Read(h, 18) != 18) return nullptr;
    const unsigned idLength = h[0], mapType = h[1], imageType = h[2];
    const unsigned mapFirst = ReadLE16(h + 3), mapLength = ReadLE16(h + 5), mapEntryBits = h[7];
    const unsigned width = ReadLE16(h + 12), height = ReadLE16(h + 14), depth = h[16], descriptor = h[17];
    if (mapEntryBits != 0 && mapEntryBits != 24 && mapEntryBits != 32) return nullptr;
    const bool mapped = mapType == 1 && imageType == 1;
    if (!mapped && !(mapType == 0 && imageType == 2)) return nullptr;
    if (idLength && file->SkipBytes(int32_t(idLength)) < 0) return nullptr;

    ImageFormat source;
    unsigned rowBytes;
    if (depth == 24)
        source = Image_RGB_888, rowBytes = 3 * width;
    else if (depth == 32)
        source = Image_RGBA_8888, rowBytes = 4 * width;
    else if (depth == 8)
        source = Image_P_8, rowBytes = width;
    else
        return nullptr;

    ImageFormat dest = format;
    if (format == Image_None)
        dest = source == Image_P_8 ? (mapEntryBits < 32 ? Image_RGB_888 : Image_RGBA_8888) : source;
    else if (format != Image_RGBA_8888 && format != Image_RGB_888 && format != Image_A_8 && format != Image_P_8)
        return nullptr;
    if (dest == Image_P_8 && source != Image_P_8) return nullptr;
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) return nullptr;
    // The rows must be in the file before an image is made for them.
    const int64_t length = file->LGetLength(), at = file->LTell();
    if (length >= 0 && at >= 0 && uint64_t(rowBytes) * height > uint64_t(std::max<int64_t>(length - at, 0)))
        return nullptr;

    GImagePalette palette;
    if (mapped) {
        const unsigned entryBytes = (mapEntryBits + 7) / 8;
        if (entryBytes == 0 || entryBytes * mapLength > 1024 || mapLength > 256 || mapFirst + mapLength > 256)
            return nullptr;
        uint8_t map[1024];
        if (file->Read(map, int32_t(entryBytes * mapLength)) != int32_t(entryBytes * mapLength)) return nullptr;
        palette.FirstEntry = mapFirst;
        palette.Count = mapLength;
        palette.HasAlpha = mapEntryBits == 32;
        for (unsigned i = 0; i < mapLength; ++i) {
            const uint8_t* e = map + i * entryBytes;
            uint8_t* p = palette.Entries[mapFirst + i];
            p[0] = e[2];
            p[1] = e[1];
            p[2] = e[0];
            p[3] = entryBytes == 4 ? e[3] : 255;
        }
    }

    GImage* image = CreateImage(dest, width, height, heap);
    if (!image) return nullptr;
    if (dest == Image_P_8) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint8_t* p = palette.Entries[i];
            if (!image->ColorMap.PushBack(GColor(p[0], p[1], p[2], p[3]))) {
                image->Release();
                return nullptr;
            }
        }
    }
    uint8_t stackRow[16384];
    uint8_t* row = stackRow;
    if (dest != source && rowBytes > sizeof(stackRow)) {
        row = AllocData(GMemory::pGlobalHeap, rowBytes);
        if (!row) {
            image->Release();
            return nullptr;
        }
    }
    const bool topDown = descriptor & 0x20;
    bool ok = true;
    for (unsigned i = 0; i < height && ok; ++i) {
        uint8_t* target = image->GetScanline(topDown ? i : height - 1 - i);
        uint8_t* in = dest == source ? target : row;
        if (file->Read(in, int32_t(rowBytes)) != int32_t(rowBytes)) {
            ok = false;
            break;
        }
        if (source != Image_P_8) {
            const unsigned step = source == Image_RGBA_8888 ? 4 : 3;
            for (unsigned x = 0; x < rowBytes; x += step) std::swap(in[x], in[x + 2]);
        }
        if (dest != source)
            ok = ConvertScanline(in, GetBytesPerPixel(source) * 8, source, rowBytes, target, GetBytesPerPixel(dest) * 8,
                                 dest, width * GetBytesPerPixel(dest), &palette);
    }
    if (row != stackRow) GMemoryHeap::Free(row);
    if (!ok) {
        image->Release();
        return nullptr;
    }
    return image;
}

bool GImage::WriteTga(GFile* file)
{
    if (!file || !file->IsWritable() || !pData) return false;
    if (Format != Image_RGB_888 && Format != Image_RGBA_8888 && Format != Image_A_8) return false;
    if (Width > 0xFFFF || Height > 0xFFFF) return false;
    const bool alpha = Format == Image_A_8;
    uint8_t h[18] = {};
    h[1] = alpha ? 1 : 0;
    h[2] = alpha ? 1 : 2;
    if (alpha) {
        h[5] = 0;  // 256 entries
        h[6] = 1;
        h[7] = 24;
    }
    h[12] = uint8_t(Width);
    h[13] = uint8_t(Width >> 8);
    h[14] = uint8_t(Height);
    h[15] = uint8_t(Height >> 8);
    h[16] = alpha ? 8 : Format == Image_RGB_888 ? 24 : 32;
    h[17] = Format == Image_RGBA_8888 ? 0x28 : 0x20;
    if (file->Write(h, 18) != 18) return false;
    if (alpha) {
        uint8_t map[768];
        for (unsigned i = 0; i < 256; ++i) map[i * 3] = map[i * 3 + 1] = map[i * 3 + 2] = uint8_t(i);
        if (file->Write(map, 768) != 768) return false;
    }
    const unsigned bpp = GetBytesPerPixel(Format);
    uint8_t stackRow[16384];
    const unsigned rowBytes = Width * bpp;
    uint8_t* row = rowBytes <= sizeof(stackRow) ? stackRow : AllocData(GMemory::pGlobalHeap, rowBytes);
    if (!row) return false;
    bool ok = true;
    for (unsigned y = 0; y < Height && ok; ++y) {
        const uint8_t* s = GetScanline(y);
        memcpy(row, s, rowBytes);
        if (bpp >= 3)
            for (unsigned x = 0; x < rowBytes; x += bpp) std::swap(row[x], row[x + 2]);
        ok = file->Write(row, int32_t(rowBytes)) == int32_t(rowBytes);
    }
    if (row != stackRow) GMemoryHeap::Free(row);
    return ok && file->IsWritable();
}

namespace {
const char* PathOf(GFile* file)
{
    const char* path = file ? file->GetFilePath() : nullptr;
    return path ? path : "";
}
}  // namespace

GImage* GImage::ReadDDS(GFile* file, GMemoryHeap* heap, GLogSink* log)
{
    GImage* image = ReadDDSData(file, heap);
    if (!image)
        G_LogReaderError(log, "Error: DDS image in '%s' not read: not a DDS file we read, cut short or too large",
                         PathOf(file));
    return image;
}

GImage* GImage::ReadTga(GFile* file, ImageFormat format, GMemoryHeap* heap, GLogSink* log)
{
    GImage* image = ReadTgaData(file, format, heap);
    if (!image)
        G_LogReaderError(log, "Error: TGA image in '%s' not read: not a TGA file we read, cut short or too large",
                         PathOf(file));
    return image;
}

GImage* GImage::ReadPng(const char* path, GMemoryHeap* heap)
{
    GSysFile* file = new GSysFile(GString(path), GFile::Open_Read | GFile::Open_Buffered, 0666);
    if (!file) return nullptr;
    GImage* image = ReadPng(file, heap);
    file->Release();
    return image;
}

GImage* GImage::ReadJpeg(const char* path, GJPEGSystem* system, GMemoryHeap* heap)
{
    GSysFile* file = new GSysFile(GString(path), GFile::Open_Read | GFile::Open_Buffered, 0666);
    if (!file) return nullptr;
    GImage* image = ReadJpeg(file, system, heap);
    file->Release();
    return image;
}
