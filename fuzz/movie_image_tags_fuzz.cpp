// Bitmap, external image, font texture, export and import tags read by their
// loaders inside a movie. The first input byte picks options: bit 0 installs
// the JPEG support, bit 1 the zlib support, bit 2 keeps images as deferred
// data. The rest is a list of tags, each a code selector byte, a 16-bit
// little-endian body length (cut to the bytes left) and the body; they become
// a movie of one frame. The read must finish, and every image registered must
// stay within the bitmap maximum.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/binding/font_resource_creator.h"
#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/loader/bitmap_tags.h"
#include "movieplayer/binding/export_tags.h"
#include "tests/movieplayer/binding/fake_font.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/binding/font_texture_tag.h"
#include "movieplayer/loader/image_tags.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_creators.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/zlib_support.h"

namespace {

using mpfuzz::QuietLog;

// A font for the texture tag to attach to: id and glyph count.
void FontLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    const uint16_t id = p->GetStream()->ReadU16();
    const uint16_t glyphs = p->GetStream()->ReadU8();
    GMvFont* font = new FakeFont("f", 0, glyphs, glyphs > 0);
    p->AddFontDataResource(id, GMvFontResourceCreator::MakeData(font));
    font->Release();
}

const int Codes[] = {6, 8, 10, 20, 21, 35, 36, 56, 57, 71, 1001, 1002, 1003, 1008, 1009};

void U16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void U32(std::vector<uint8_t>& out, uint32_t v)
{
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    mpfuzz::StartMemorySystem();
    const uint8_t options = data[0];

    // Header: signature, version, length, an empty frame rectangle, rate, one frame.
    std::vector<uint8_t> movie = {'F', 'W', 'S', 8, 0, 0, 0, 0, 0x00, 0x00, 0x18, 1, 0};
    for (size_t i = 1; i + 3 <= size;) {
        const int code = Codes[data[i] % (sizeof Codes / sizeof Codes[0])];
        size_t length = data[i + 1] | (size_t(data[i + 2]) << 8);
        i += 3;
        if (length > size - i) length = size - i;
        U16(movie, unsigned(code << 6) | 0x3F);
        U32(movie, uint32_t(length));
        movie.insert(movie.end(), data + i, data + i + length);
        i += length;
    }
    U16(movie, 1 << 6);  // the frame
    U16(movie, 0);
    const uint32_t fileLength = uint32_t(movie.size());
    for (int b = 0; b < 4; ++b) movie[4 + b] = uint8_t(fileLength >> (8 * b));

    GMvTagLoaderTables tables = GMvTagLoaderTables::Default();
    tables.SWF[6] = GMv_DefineBitsJpegLoader;
    tables.SWF[8] = GMv_JpegTablesLoader;
    tables.SWF[10] = FontLoader;
    tables.SWF[20] = tables.SWF[36] = GMv_DefineBitsLossless2Loader;
    tables.SWF[21] = GMv_DefineBitsJpeg2Loader;
    tables.SWF[35] = GMv_DefineBitsJpeg3Loader;
    tables.SWF[56] = GMv_ExportLoader;
    tables.SWF[57] = tables.SWF[71] = GMv_ImportLoader;
    tables.GMV[1] = GMv_DefineExternalImageLoader;
    tables.GMV[2] = GMv_FontTextureInfoLoader;
    tables.GMV[3] = GMv_DefineExternalGradientImageLoader;
    tables.GMV[8] = GMv_DefineSubImageLoader;
    tables.GMV[9] = GMv_DefineExternalImageLoader2;
    {
        mpfuzz::LoadedMovie load(
            movie,
            {.Tables = &tables, .LoadFlags = (options & 4) ? 0x80u : 0u, .SetStates = [options](GMvLoaderImpl& impl) {
                 if (options & 1)
                     impl.SetState(GMvState_JpegSupport, GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport).GetPtr());
                 if (options & 2)
                     impl.SetState(GMvState_ZlibSupport, GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport).GetPtr());
             }});
        GMvMovieDataDef::LoadTaskData* loaded = load.Loaded;
        CHECK(loaded && loaded->GetLoadState() == GMvMovieDataDef::LS_LoadFinished);
        for (GMvResourceDataNode* n = loaded->GetBindData().Resources.First(); n; n = n->pNext.load()) {
            if (n->Data.GetCreator() != &GMvImageResourceCreator::Instance) continue;
            const GImage* image = static_cast<const GImage*>(n->Data.GetPayload());
            CHECK(uint64_t(image->Width) * image->Height <= GMv_MaxBitmapPixels);
        }
    }
    return 0;
}
