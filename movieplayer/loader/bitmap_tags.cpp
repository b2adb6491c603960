#include "movieplayer/loader/bitmap_tags.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t UndoFactor(unsigned a) { return uint16_t(a ? 65280u / a : 65280u); }

}  // namespace

const uint16_t GMv_UndoPremultiplyTable[256] = {
#define F(a) UndoFactor(a)
#define F8(a) F(a), F(a + 1), F(a + 2), F(a + 3), F(a + 4), F(a + 5), F(a + 6), F(a + 7)
#define F64(a) F8(a), F8(a + 8), F8(a + 16), F8(a + 24), F8(a + 32), F8(a + 40), F8(a + 48), F8(a + 56)
    F64(0), F64(64), F64(128), F64(192)
#undef F64
#undef F8
#undef F
};

void GMv_UndoAndFilterPremultiplied(GImage* image)
{
    if (!image || image->Format != GImage::Image_RGBA_8888 || !image->pData) return;
    const unsigned w = image->Width, h = image->Height;
    const size_t fw = size_t(w) + 2;
    // The filter reads the unchanged rows above, at and below the one it
    // writes: three copies framed by transparent black (so edge pixels need
    // no tests) roll down the image instead of one copy of all of it.
    std::vector<uint8_t> rows(fw * 3 * 4, 0);
    auto slot = [&](unsigned y) { return &rows[(size_t(y) % 3) * fw * 4]; };  // row y - 1 of the image
    auto load = [&](unsigned y) {  // image row y into its slot; past the end, zeros
        uint8_t* r = slot(y + 1);
        std::memset(r, 0, fw * 4);
        if (y < h) std::memcpy(r + 4, image->GetScanline(y), size_t(w) * 4);
    };
    if (h > 0) load(0);
    for (unsigned y = 0; y < h; ++y) {
        load(y + 1);
        if (y == 0) std::memset(slot(0), 0, fw * 4);
        uint8_t* out = image->GetScanline(y);
        for (unsigned x = 0; x < w; ++x, out += 4) {
            const unsigned a = out[3];
            if (a > 15) {
                for (int c = 0; c < 3; ++c)
                    out[c] = uint8_t((std::min<unsigned>(out[c], a) * GMv_UndoPremultiplyTable[a]) >> 8);
                continue;
            }
            uint32_t sum[4] = {};
            for (unsigned dy = 0; dy < 3; ++dy) {
                const uint8_t* row = slot(y + dy);
                for (unsigned dx = 0; dx < 3; ++dx) {
                    const uint8_t* p = row + (size_t(x) + dx) * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            }
            if (sum[3] == 0) continue;
            for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::min<uint32_t>(255, sum[c] * 256 / sum[3]));
        }
    }
}

namespace {

GMvJpegSupportBase* JpegSupport(GMvLoadProcess* process)
{
    return process->GetLoadStates() ? process->GetLoadStates()->pJpegSupport.GetPtr() : nullptr;
}

GMvZlibSupportBase* ZlibSupport(GMvLoadProcess* process)
{
    return process->GetLoadStates() ? process->GetLoadStates()->GetZlibSupport() : nullptr;
}

// Images converted at load time live on the global heap; the rest on the
// movie's image heap.
GMemoryHeap* ImageHeap(GMvLoadProcess* process)
{
    if (process->GetLoadStates() && process->GetLoadStates()->GetLoadTimeImageCreator(process->GetLoadFlags()))
        return GMemory::pGlobalHeap;
    return process->GetLoadTaskData()->GetImageHeap();
}

// The stream's file, positioned where the stream stands, for a decoder that
// reads it directly; closing the tag then seeks to the tag's end.
GFile* HandOverFile(GMvStream* in)
{
    in->SyncFileStream();
    in->SetFileMoved();
    return in->GetUnderlyingFile();
}

const char* const NoJpeg = "Error: Jpeg System is not installed - can't load jpeg image data\n";
const char* const NoZlib = "Error: GMvZlibState is not set - can't load zipped image data\n";

// The pixel count must fit the maximum, and a packed payload cannot grow more
// than about a thousandfold, so a claim far beyond the tag's bytes is refused
// before memory is reserved for it.
bool CheckBitmapSize(GMvLoadProcess* process, unsigned w, unsigned h, uint64_t unpackedBytes)
{
    GMvStream* in = process->GetStream();
    const int64_t left = in->GetTagBytesLeft();
    if (uint64_t(w) * h > GMv_MaxBitmapPixels || unpackedBytes > uint64_t(left) * 1032 + 64) {
        process->LogError("Error: bitmap of %u x %u pixels refused\n", w, h);
        return false;
    }
    return true;
}

class ImageRef {
public:
    ~ImageRef()
    {
        if (p) p->Release();
    }
    GImage* p = nullptr;
};

// A decoded image the movie's image budget cannot pay for is dropped.
void ChargeDecoded(GMvLoadProcess* process, uint32_t id, ImageRef& image)
{
    if (!image.p) return;
    if (process->ChargeImageMemory(id, image.p->Width, image.p->Height, uint64_t(image.p->Pitch) * image.p->Height))
        return;
    image.p->Release();
    image.p = nullptr;
}

}  // namespace

void GMv_JpegTablesLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    if (tagInfo.TagLength <= 0) return;
    GMvJpegSupportBase* jpeg = JpegSupport(process);
    if (!jpeg) {
        process->LogError("%s", NoJpeg);
        return;
    }
    GFile* file = HandOverFile(process->GetStream());
    process->SetJpegTables(file ? jpeg->CreateSwfJpeg2HeaderOnly(file, process->GetLog()) : nullptr);
}

void GMv_DefineBitsJpegLoader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    const uint32_t id = in->ReadU16();
    ImageRef image;
    if (GMvJpegSupportBase* jpeg = JpegSupport(process)) {
        // Both decoders read the file past the stream's buffer.
        GFile* file = HandOverFile(in);
        if (GJPEGInput* tables = process->GetJpegTables()) {
            tables->DiscardPartialBuffer();
            image.p = jpeg->ReadSwfJpeg2WithTables(tables, ImageHeap(process));
        } else if (file) {
            image.p = jpeg->ReadJpeg(file, ImageHeap(process), process->GetLog());
        }
    } else {
        in->LogError("%s", NoJpeg);
    }
    ChargeDecoded(process, id, image);
    process->AddImageResource(id, image.p);
}

void GMv_DefineBitsJpeg2Loader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    const uint32_t id = in->ReadU16();
    process->LogParse("  GMv_DefineBitsJpeg2Loader: charid = %d pos = 0x%x\n", int(id), unsigned(in->Tell()));
    ImageRef image;
    if (GMvJpegSupportBase* jpeg = JpegSupport(process)) {
        if (GFile* file = HandOverFile(in)) image.p = jpeg->ReadSwfJpeg2(file, ImageHeap(process), process->GetLog());
    } else {
        process->LogError("Error: Jpeg system is not installed - can't load jpeg image data\n");
    }
    ChargeDecoded(process, id, image);
    process->AddImageResource(id, image.p);
}

void GMv_DefineBitsJpeg3Loader(GMvLoadProcess* process, const GMvTagInfo&)
{
    GMvStream* in = process->GetStream();
    const uint32_t id = in->ReadU16();
    process->LogParse("  GMv_DefineBitsJpeg3Loader: charid = %d pos = %d\n", int(id), in->Tell());
    const uint32_t jpegSize = in->ReadU32();
    const int alphaPos = in->Tell();
    ImageRef image;
    GMvZlibSupportBase* zlib = ZlibSupport(process);
    GMvJpegSupportBase* jpeg = zlib ? JpegSupport(process) : nullptr;
    if (!zlib) {
        process->LogError("%s", NoZlib);
    } else if (!jpeg) {
        process->LogError("%s", NoJpeg);
    } else if (GFile* file = HandOverFile(in)) {
        image.p = jpeg->ReadSwfJpeg3(file, ImageHeap(process), process->GetLog());
    }
    ChargeDecoded(process, id, image);
    // Without an image there is nothing to put the alpha plane into.
    if (image.p && image.p->Format == GImage::Image_RGBA_8888) {
        const int tagEnd = in->GetTagEndPosition();
        in->SetPosition(jpegSize < uint32_t(std::max(0, tagEnd - alphaPos)) ? alphaPos + int(jpegSize) : tagEnd);
        const unsigned w = image.p->Width, h = image.p->Height;
        if (uint64_t(w) * h <= GMv_MaxBitmapPixels) {
            std::vector<uint8_t> alpha(size_t(w) * h, 0);
            zlib->InflateWrapper(in, alpha.data(), unsigned(alpha.size()));
            for (unsigned y = 0; y < h; ++y) {
                uint8_t* out = image.p->GetScanline(y);
                for (unsigned x = 0; x < w; ++x) out[x * 4 + 3] = alpha[size_t(y) * w + x];
            }
            GMv_UndoAndFilterPremultiplied(image.p);
        }
    }
    process->AddImageResource(id, image.p);
}

void GMv_DefineBitsLossless2Loader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* in = process->GetStream();
    const bool rgba = tagInfo.TagType == 36;
    const uint32_t id = in->ReadU16();
    const unsigned format = in->ReadU8();
    const unsigned w = in->ReadU16();
    const unsigned h = in->ReadU16();
    process->LogParse("  DefBitsLossless2: tagInfo.TagType = %d, id = %d, fmt = %d, w = %d, h = %d\n",
                      tagInfo.TagType, int(id), int(format), int(w), int(h));
    ImageRef image;
    GMvZlibSupportBase* zlib = ZlibSupport(process);
    if (!zlib) {
        process->LogError("%s", NoZlib);
        process->AddImageResource(id, nullptr);
        return;
    }
    const unsigned colours = format == 3 ? in->ReadU8() + 1u : 0u;
    const unsigned entryBytes = rgba ? 4 : 3;
    size_t pitch = 0, tableBytes = 0;
    switch (format) {
        case 3:
            pitch = (size_t(w) + 3) & ~size_t(3);
            tableBytes = size_t(colours) * entryBytes;
            break;
        case 4:
            pitch = (size_t(w) * 2 + 3) & ~size_t(3);
            break;
        case 5:
            pitch = size_t(w) * 4;
            break;
        default:
            break;
    }
    // An unknown format reads nothing, but its image is still made: it is
    // bounded as if it carried 32-bit pixels, so a tiny tag cannot claim a
    // huge image.
    const uint64_t claimed = tableBytes + uint64_t(pitch ? pitch : size_t(w) * 4) * h;
    if (!CheckBitmapSize(process, w, h, claimed) ||
        !process->ChargeImageMemory(id, w, h, uint64_t(w) * h * (rgba ? 4u : 3u))) {
        process->AddImageResource(id, nullptr);
        return;
    }
    image.p = GImage::CreateImage(rgba ? GImage::Image_RGBA_8888 : GImage::Image_RGB_888, w, h, ImageHeap(process));
    if (!image.p) {
        process->AddImageResource(id, nullptr);
        return;
    }
    if (format < 3 || format > 5) {
        std::memset(image.p->pData, 0, size_t(image.p->Pitch) * h);
        process->AddImageResource(id, image.p);
        return;
    }

    if (format == 5 && rgba) {
        std::memset(image.p->pData, 0, size_t(image.p->Pitch) * h);
        zlib->InflateWrapper(in, image.p->pData, unsigned(size_t(w) * 4 * h));
        for (unsigned y = 0; y < h; ++y) {
            uint8_t* p = image.p->GetScanline(y);
            for (unsigned x = 0; x < w; ++x, p += 4) {
                const uint8_t a = p[0];
                p[0] = p[1], p[1] = p[2], p[2] = p[3], p[3] = a;
            }
        }
        GMv_UndoAndFilterPremultiplied(image.p);
        process->AddImageResource(id, image.p);
        return;
    }

    std::vector<uint8_t> buffer(tableBytes + pitch * h, 0);
    zlib->InflateWrapper(in, buffer.data(), unsigned(buffer.size()));
    const uint8_t* rows = buffer.data() + tableBytes;
    for (unsigned y = 0; y < h; ++y) {
        const uint8_t* src = rows + pitch * y;
        uint8_t* out = image.p->GetScanline(y);
        for (unsigned x = 0; x < w; ++x) {
            uint8_t px[4] = {0, 0, 0, 255};
            if (format == 3) {
                // Indices beyond the table take its last entry.
                const unsigned index = std::min<unsigned>(src[x], colours - 1);
                std::memcpy(px, &buffer[size_t(index) * entryBytes], entryBytes);
            } else if (format == 4) {
                const unsigned v = src[x * 2] | (unsigned(src[x * 2 + 1]) << 8);
                px[0] = uint8_t((v >> 7) & 0xF8);
                px[1] = uint8_t((v >> 2) & 0xF8);
                px[2] = uint8_t((v << 3) & 0xF8);
            } else {
                std::memcpy(px, src + x * 4 + 1, 3);
            }
            std::memcpy(out + x * entryBytes, px, entryBytes);
        }
    }
    process->AddImageResource(id, image.p);
}
