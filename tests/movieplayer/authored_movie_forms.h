#pragma once

// Forms for the tests' own movies beyond those of tests/support/swf_asm.h,
// written from the file formats: clip actions, a font-less DefineEditText
// and PNG and JPEG files.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "support/swf_asm.h"

namespace authoredforms {

// The clip-actions field of a PlaceObject2 (movies of version 6 and later):
// one enterFrame handler of the assembled code.
inline swfasm::Bytes EnterFrameClipActions(const std::string& code)
{
    const swfasm::Bytes body = swfasm::Code(code);
    swfasm::Bytes b;
    swfasm::U16(b, 0);           // reserved
    swfasm::U32(b, 0x00000002);  // all events: enterFrame
    swfasm::U32(b, 0x00000002);  // this record: enterFrame
    swfasm::U32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    swfasm::U32(b, 0);  // end of records
    return b;
}

// DefineEditText (code 37) without a font: bounds in twips, the variable it
// binds and its initial text (written when not empty).
inline swfasm::Bytes EditText(uint16_t id, const std::string& variable, const std::string& text, bool html = false,
                              int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = 2000, int32_t y1 = 400, bool border = false)
{
    swfasm::Bytes b;
    swfasm::U16(b, id);
    const swfasm::Bytes bounds = swfasm::Rect(x0, x1, y0, y1);
    b.insert(b.end(), bounds.begin(), bounds.end());
    swfasm::U8(b, text.empty() ? 0x00 : 0x80);                     // has text; no word wrap, single line, editable
    swfasm::U8(b, uint8_t((html ? 0x02 : 0x00) | (border ? 0x08 : 0x00)));  // HTML, border
    swfasm::Str(b, variable);
    if (!text.empty()) swfasm::Str(b, text);
    return b;
}

// A PNG of w x h opaque pixels of one colour, written here from the file
// format: stored with zlib, each row with filter 0.
inline swfasm::Bytes PngFile(unsigned w, unsigned h, uint8_t r, uint8_t g, uint8_t bl)
{
    const auto be32 = [](swfasm::Bytes& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    const auto chunk = [&](swfasm::Bytes& out, const char* type, const swfasm::Bytes& data) {
        be32(out, uint32_t(data.size()));
        swfasm::Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        be32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    };
    swfasm::Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    swfasm::Bytes ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(png, "IHDR", ihdr);
    swfasm::Bytes raw;
    for (unsigned y = 0; y < h; ++y) {
        raw.push_back(0);
        for (unsigned x = 0; x < w; ++x) raw.insert(raw.end(), {r, g, bl, 255});
    }
    uLongf size = compressBound(uLong(raw.size()));
    swfasm::Bytes packed(size);
    EXPECT_EQ(compress(packed.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    packed.resize(size);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

// A JPEG of w x h pixels of one colour, written by libjpeg at full quality
// without chroma subsampling, so one flat colour decodes within a step or two.
inline swfasm::Bytes JpegFile(unsigned w, unsigned h, uint8_t r, uint8_t g, uint8_t bl)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    swfasm::Bytes row;
    for (unsigned x = 0; x < w; ++x) row.insert(row.end(), {r, g, bl});
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    swfasm::Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

}  // namespace authoredforms
