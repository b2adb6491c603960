#include "movieplayer/loader/static_text_def.h"

#include <new>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_records.h"

float GMvStaticTextRecord::GetCumulativeAdvance() const
{
    float sum = 0;
    for (const GMvStaticTextGlyph& g : Glyphs) sum += g.Advance;
    return sum;
}

GMvStaticTextRecord* GMvStaticTextRecordList::AddRecord()
{
    std::unique_ptr<GMvStaticTextRecord> record(new (std::nothrow) GMvStaticTextRecord());
    if (!record) return nullptr;
    try {
        Records.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return Records.back().get();
}

namespace {

// Bits most significant first, pulled a byte at a time from the stream only
// while the tag still has one: a read past the tag's end yields zeros and
// marks the reader failed, so nothing of the next tag is taken.
class StaticTextBits {
public:
    explicit StaticTextBits(GMvStream* stream) : Stream(stream) {}

    void Align() { BitsLeft = 0; }
    uint32_t ReadUInt(unsigned count)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (BitsLeft == 0 && !NextByte()) return 0;
            --BitsLeft;
            v = (v << 1) | ((Current >> BitsLeft) & 1u);
        }
        return v;
    }
    int32_t ReadSInt(unsigned count)
    {
        if (count == 0) return 0;
        uint32_t v = ReadUInt(count);
        if (count < 32 && (v & (1u << (count - 1)))) v |= ~0u << count;
        return int32_t(v);
    }
    uint32_t U8()
    {
        Align();
        return ReadUInt(8);
    }
    uint32_t U16()
    {
        const uint32_t lo = U8();
        return lo | (U8() << 8);
    }
    // Whole bits still readable before the tag's end.
    uint64_t BitsAvailable() const { return uint64_t(Stream->GetTagBytesLeft()) * 8 + BitsLeft; }
    bool Failed() const { return Fail; }

private:
    bool NextByte()
    {
        if (Fail || Stream->GetTagBytesLeft() == 0) {
            Fail = true;
            return false;
        }
        Current = Stream->ReadU8();
        BitsLeft = 8;
        return true;
    }
    GMvStream* Stream;
    uint32_t Current = 0;
    unsigned BitsLeft = 0;
    bool Fail = false;
};

}  // namespace

bool GMvStaticTextCharacterDef::Read(GMvLoadProcess* process, int tagType)
{
    StaticTextBits in(process->GetStream());
    auto cut = [process](const char* what) {
        process->LogError("Error: DefineText tag is cut short in its %s\n", what);
        return false;
    };

    in.Align();
    const unsigned rectBits = in.ReadUInt(5);
    const float xMin = float(in.ReadSInt(rectBits));
    const float xMax = float(in.ReadSInt(rectBits));
    const float yMin = float(in.ReadSInt(rectBits));
    const float yMax = float(in.ReadSInt(rectBits));
    if (in.Failed()) return cut("bounds");
    TextRect = GRect<float>(xMin, yMin, xMax, yMax);
    process->LogParse("  TextRect = { l: %f, t: %f, r: %f, b: %f }\n", double(xMin), double(yMin), double(xMax),
                      double(yMax));
    GMvStreamRecords::ReadMatrix(in, &TextMatrix);
    if (in.Failed()) return cut("matrix");
    process->LogParse("  mat:\n");
    const unsigned glyphBits = in.U8();
    const unsigned advanceBits = in.U8();
    if (in.Failed()) return cut("bit widths");
    if (glyphBits > MaxFieldBits || advanceBits > MaxFieldBits) {
        process->LogError("Error: DefineText glyph bits %u or advance bits %u above 32\n", glyphBits, advanceBits);
        return false;
    }
    process->LogParse("begin text records\n");

    float x = 0, y = 0, height = 0;
    uint16_t fontId = 0;
    GMvResourceHandle font;
    // Runs before any colour change are drawn opaque black.
    GColor color(0, 0, 0, 255);
    bool expectGlyphs = false;
    for (;;) {
        const unsigned b = in.U8();
        if (in.Failed()) return cut("text records");
        if (b == 0) {
            process->LogParse("end text records\n");
            return true;
        }
        if (expectGlyphs) {
            if (in.BitsAvailable() < uint64_t(b) * (glyphBits + advanceBits)) return cut("glyph entries");
            GMvStaticTextRecord* record = Records.AddRecord();
            if (!record) {
                process->LogError("Error: DefineText text record cannot be allocated\n");
                return false;
            }
            record->OffsetX = x;
            record->OffsetY = y;
            record->pFont = font;
            record->TextHeight = height;
            record->Color = color;
            record->FontId = fontId;
            try {
                record->Read(in, b, glyphBits, advanceBits);
            } catch (const std::bad_alloc&) {
                process->LogError("Error: DefineText text record cannot be allocated\n");
                return false;
            }
            x += record->GetCumulativeAdvance();
            process->LogParse("  GlyphRecords: count = %d\n", int(b));
            expectGlyphs = false;
            continue;
        }
        process->LogParse("  text style change\n");
        if (b & 0x08) {
            fontId = uint16_t(in.U16());
            process->LogParse("  HasFont: font id = %d\n", int(fontId));
            GMvResourceHandle handle;
            font = process->GetLoadTaskData()->GetResourceHandle(&handle, fontId) ? handle : GMvResourceHandle();
        }
        if (b & 0x04) {
            const unsigned r = in.U8(), g = in.U8(), bl = in.U8();
            const unsigned a = tagType == 11 ? 255u : in.U8();
            color = GColor(r, g, bl, a);
            process->LogParse("  HasColor\n");
        }
        if (b & 0x01) {
            x = float(int16_t(in.U16()));
            process->LogParse("  XOffset = %g\n", double(x));
        }
        if (b & 0x02) {
            y = float(int16_t(in.U16()));
            process->LogParse("  YOffset = %g\n", double(y));
        }
        expectGlyphs = true;
        if (b & 0x08) {
            height = float(in.U16());
            process->LogParse("  TextHeight = %g\n", double(height));
        }
        if (in.Failed()) return cut("text style");
    }
}
