#include "movieplayer/fonts/font_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/style/fill_style.h"

namespace {

constexpr int TagDefineFont = 10;
constexpr int TagDefineFont2 = 48;
constexpr int TagDefineFont3 = 75;
constexpr int TagDefineFontInfo2 = 62;

int BytesLeft(GMvStream* in, int end)
{
    const int left = end - in->Tell();
    return left > 0 ? left : 0;
}

// Toward zero, then kept in 16 bits; values no integer holds give 0.
int64_t Truncate(float v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18f) return 0;
    return int64_t(v);
}
int16_t ToS16(float v) { return int16_t(uint16_t(uint64_t(Truncate(v)) & 0xFFFF)); }
uint16_t ToU16(float v) { return uint16_t(uint64_t(Truncate(v)) & 0xFFFF); }

const char* NameOrNoname(const char* name) { return name ? name : "<noname>"; }

}  // namespace

GMvFontData::GMvFontData(const char* name, uint32_t flags)
{
    if (name) {
        const size_t size = std::strlen(name) + 1;
        GAllocDebugInfo info{261};
        Name = static_cast<char*>(GMemory::pGlobalHeap->Alloc(unsigned(size), &info));
        if (Name) std::memcpy(Name, name, size);
    }
    Flags = flags | FF_HasLayout;
}

GMvFontData::~GMvFontData()
{
    clearGlyphs();
    setName(nullptr);
}

void GMvFontData::setName(char* name)
{
    if (Name) GMemoryHeap::Free(Name);
    Name = name;
}

void GMvFontData::clearGlyphs()
{
    for (GMvShapeBase* shape : Glyphs)
        if (shape) shape->Release();
    Glyphs.clear();
}

void GMvFontData::addCode(uint16_t code, uint16_t glyphIndex)
{
    CodeTable[code] = glyphIndex;  // a code listed again finds the later glyph
    CodeOrder.emplace_back(code, glyphIndex);
}

void GMvFontData::Read(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    if (tagInfo.TagType == TagDefineFont)
        readDefineFont(process, tagInfo);
    else if (tagInfo.TagType == TagDefineFont2 || tagInfo.TagType == TagDefineFont3)
        readDefineFont2(process, tagInfo);
}

bool GMvFontData::readGlyph(GMvLoadProcess* process, unsigned index, int start, int length, int shapeTag)
{
    GMvStream* in = process->GetStream();
    GMvMovieDataDef::LoadTaskData* data = process->GetLoadTaskData();
    in->SetPosition(start);
    auto* shape = new (data->GetHeap()) GMvConstShapeNoStyles();
    if (!shape) return false;
    GMvLoadProcessStyleReader reader(process);
    shape->Read(&reader, shapeTag, unsigned(length), false, &data->PathAllocator);
    Glyphs[index] = shape;
    return true;
}

void GMvFontData::readDefineFont(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* in = process->GetStream();
    const int tagEnd = tagInfo.GetDataEnd();
    const int base = in->Tell();
    if (BytesLeft(in, tagEnd) < 2) return;
    const unsigned first = in->ReadU16();
    const unsigned count = first >> 1;
    if (count == 0) return;
    // The offset table must lie inside the tag.
    if (unsigned(BytesLeft(in, tagEnd)) + 2 < 2 * count) {
        in->LogError("Error: Corrupted file %s, glyph offsets of the font '%s' are longer than tagLength.\n",
                     in->GetFileName(), NameOrNoname(Name));
        return;
    }
    std::vector<unsigned> offsets(count);
    offsets[0] = first;
    bool missing = false;
    for (unsigned i = 1; i < count; ++i) {
        offsets[i] = in->ReadU16();
        if (offsets[i] == 0) {
            missing = true;
            break;
        }
    }
    if (missing) {
        Glyphs.assign(count, nullptr);
        Flags |= FF_GlyphShapesStripped;
        return;
    }
    // Offsets rise and stay inside the tag, or no outline is read.
    const unsigned tagBytes = unsigned(tagEnd - base);
    for (unsigned i = 0; i < count; ++i)
        if (offsets[i] < 2 * count || offsets[i] > tagBytes || (i > 0 && offsets[i] < offsets[i - 1])) {
            in->LogError("Error: Corrupted file %s, glyph offsets of the font '%s' are out of order or past the "
                         "tag.\n",
                         in->GetFileName(), NameOrNoname(Name));
            return;
        }
    Glyphs.assign(count, nullptr);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned end = i + 1 < count ? offsets[i + 1] : tagBytes;
        if (!readGlyph(process, i, base + int(offsets[i]), int(end - offsets[i]), 2)) break;
    }
}

void GMvFontData::readDefineFont2(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* in = process->GetStream();
    const int tagEnd = tagInfo.GetDataEnd();
    GMemoryHeap* heap = process->GetLoadTaskData()->GetHeap();
    if (BytesLeft(in, tagEnd) < 2) return;

    const bool hasLayout = in->ReadUInt1();
    const bool shiftJis = in->ReadUInt1();
    const bool smallText = in->ReadUInt1();
    const bool ansi = in->ReadUInt1();
    const bool wideOffsets = in->ReadUInt1();
    const bool wideCodes = in->ReadUInt1();
    const bool italic = in->ReadUInt1();
    const bool bold = in->ReadUInt1();
    Flags &= ~uint32_t(FF_HasLayout | FF_SmallText | FF_WideCodes | FF_Style_Mask | FF_CodePage_Mask);
    if (hasLayout) Flags |= FF_HasLayout;
    if (smallText) Flags |= FF_SmallText;
    if (wideCodes) Flags |= FF_WideCodes;
    if (italic) Flags |= FF_Italic;
    if (bold) Flags |= FF_Bold;
    Flags |= shiftJis ? FF_CodePage_SJIS : ansi ? FF_CodePage_Ansi : FF_CodePage_Unicode;
    in->ReadU8();  // language code
    setName(in->ReadStringWithLength(heap));
    if (in->Tell() > tagEnd) {
        setName(nullptr);
        return;
    }
    if (BytesLeft(in, tagEnd) < 2) return;
    const unsigned count = in->ReadU16();
    const int base = in->Tell();
    const unsigned offsetSize = wideOffsets ? 4 : 2;
    auto readOffset = [&] { return wideOffsets ? in->ReadU32() : uint32_t(in->ReadU16()); };

    // The offset table and the code table offset must lie inside the tag.
    bool stripped = false;
    std::vector<uint32_t> offsets;
    // Every glyph slot has at least an offset or a code in the tag.
    if (count > unsigned(BytesLeft(in, tagEnd))) goto corrupt;
    if (count > 0) {
        if (unsigned(BytesLeft(in, tagEnd)) < offsetSize) goto corrupt;
        const uint32_t first = readOffset();
        if (first == 0) {
            stripped = true;
        } else {
            if (uint64_t(BytesLeft(in, tagEnd)) < uint64_t(count) * offsetSize) goto corrupt;
            offsets.resize(count);
            offsets[0] = first;
            for (unsigned i = 1; i < count; ++i) offsets[i] = readOffset();
        }
    }
    // A font that only names a face may end before the code table offset.
    if (count == 0 && unsigned(BytesLeft(in, tagEnd)) < offsetSize) return;
    {
        if (unsigned(BytesLeft(in, tagEnd)) < offsetSize) goto corrupt;
        const uint32_t codeOffset = readOffset();
        const uint32_t tagBytes = uint32_t(tagEnd - base);
        if (!stripped && count > 0) {
            const uint64_t tableEnd = uint64_t(count + 1) * offsetSize;
            for (unsigned i = 0; i < count; ++i)
                if (offsets[i] < tableEnd || offsets[i] > codeOffset || (i > 0 && offsets[i] < offsets[i - 1]))
                    goto corrupt;
            if (codeOffset > tagBytes) goto corrupt;
        }
        Glyphs.assign(count, nullptr);

        if (!stripped) {
            if (hasLayout) AdvanceTable.resize(count);
            const int shapeTag = tagInfo.TagType == TagDefineFont3 ? TagDefineFont3 : 22;
            for (unsigned i = 0; i < count; ++i) {
                const uint32_t end = i + 1 < count ? offsets[i + 1] : codeOffset;
                if (!readGlyph(process, i, base + int(offsets[i]), int(end - offsets[i]), shapeTag)) return;
                if (!hasLayout) continue;
                GRect<float> r;
                Glyphs[i]->ComputeBound(&r);
                AdvanceEntry& e = AdvanceTable[i];
                if (r.Right >= r.Left && r.Bottom >= r.Top) {
                    e.Left = ToS16(r.Left * 20.0f);
                    e.Top = ToS16(r.Top * 20.0f);
                    e.Width = ToU16((r.Right - r.Left) * 20.0f);
                    e.Height = ToU16((r.Bottom - r.Top) * 20.0f);
                }
            }
            // Glyphs that did not end where the code table starts: the rest
            // cannot be trusted.
            if (in->Tell() != base + int64_t(codeOffset)) return;
        } else {
            if (tagEnd <= base + int64_t(codeOffset)) return;
            in->SetPosition(base + int(codeOffset));
            Flags |= FF_GlyphShapesStripped;
        }
    }

    readCodeTable(in, tagEnd);
    if (!hasLayout) return;
    {
        const float s = tagInfo.TagType == TagDefineFont3 ? 0.05f : 1.0f;
        if (BytesLeft(in, tagEnd) < 6) return;
        Ascent = float(in->ReadS16()) * s;
        Descent = float(in->ReadS16()) * s;
        Leading = float(in->ReadS16()) * s;
        if (AdvanceTable.size() != Glyphs.size()) AdvanceTable.resize(Glyphs.size());
        for (AdvanceEntry& e : AdvanceTable) {
            if (BytesLeft(in, tagEnd) < 2) return;
            e.Advance = float(in->ReadU16()) * s;
        }
        GRect<float> discard;
        for (unsigned i = 0; i < count; ++i) {
            if (BytesLeft(in, tagEnd) < 1) return;
            in->ReadRect(&discard);
        }
        if (BytesLeft(in, tagEnd) < 2) return;
        const unsigned kerningCount = in->ReadU16();
        const int recordSize = wideCodes ? 6 : 4;
        unsigned read = 0;
        while (read < kerningCount && BytesLeft(in, tagEnd) >= recordSize) {
            const uint32_t left = wideCodes ? in->ReadU16() : in->ReadU8();
            const uint32_t right = wideCodes ? in->ReadU16() : in->ReadU8();
            KerningTable[(left << 16) | right] = float(in->ReadS16()) * s;
            ++read;
        }
        if (read < kerningCount)
            in->LogError("Error: Corrupted file %s, kerning table of the font '%s' is longer than tagLength.\n",
                         in->GetFileName(), NameOrNoname(Name));
    }
    return;

corrupt:
    in->LogError("Error: Corrupted file %s, glyph offsets of the font '%s' are out of order or past the tag.\n",
                 in->GetFileName(), NameOrNoname(Name));
    clearGlyphs();
    AdvanceTable.clear();
}

void GMvFontData::readCodeTable(GMvStream* in, int tagEnd)
{
    const int codeSize = AreWideCodes() ? 2 : 1;
    for (size_t i = 0; i < Glyphs.size(); ++i) {
        if (BytesLeft(in, tagEnd) < codeSize) break;
        addCode(codeSize == 2 ? in->ReadU16() : in->ReadU8(), uint16_t(i));
    }
}

void GMvFontData::ReadFontInfo(GMvStream* in, int tagType)
{
    const int tagEnd = in->GetTagEndPosition();
    setName(nullptr);
    if (BytesLeft(in, tagEnd) < 1) return;
    setName(in->ReadStringWithLength(in->GetHeap()));
    if (BytesLeft(in, tagEnd) < 1) {
        // A name running past the tag is not one.
        if (in->Tell() > tagEnd) setName(nullptr);
        return;
    }
    const unsigned flags = in->ReadU8();
    if (tagType == TagDefineFontInfo2 && BytesLeft(in, tagEnd) > 0) in->ReadU8();  // language code
    Flags &= ~uint32_t(FF_CodePage_Mask | FF_Style_Mask | FF_WideCodes);
    Flags |= (flags & 0x10) ? FF_CodePage_SJIS : (flags & 0x08) ? FF_CodePage_Ansi : FF_CodePage_Unicode;
    if (flags & 0x04) Flags |= FF_Italic;
    if (flags & 0x02) Flags |= FF_Bold;
    if (flags & 0x01) Flags |= FF_WideCodes;
    CodeTable.clear();
    CodeOrder.clear();
    readCodeTable(in, tagEnd);
}

unsigned GMvFontData::GetGlyphIndex(uint16_t code) const
{
    auto it = CodeTable.find(code);
    return it == CodeTable.end() ? InvalidGlyph : it->second;
}

int GMvFontData::GetCharValue(unsigned glyphIndex) const
{
    for (const auto& entry : CodeOrder)
        if (entry.second == glyphIndex) return entry.first;
    return -1;
}

GMvShapeBase* GMvFontData::GetGlyphShape(unsigned glyphIndex, unsigned)
{
    if (glyphIndex >= Glyphs.size() || !Glyphs[glyphIndex]) return nullptr;
    Glyphs[glyphIndex]->AddRef();
    return Glyphs[glyphIndex];
}

float GMvFontData::GetAdvance(unsigned glyphIndex) const
{
    if (glyphIndex == InvalidGlyph || AdvanceTable.empty()) return 512.0f;
    if (glyphIndex >= AdvanceTable.size()) return 0.0f;
    return AdvanceTable[glyphIndex].Advance;
}

float GMvFontData::GetGlyphWidth(unsigned glyphIndex) const
{
    if (glyphIndex == InvalidGlyph) return 512.0f;
    if (glyphIndex < AdvanceTable.size() && AdvanceTable[glyphIndex].Width != 0)
        return float(AdvanceTable[glyphIndex].Width) / 20.0f;
    return GetAdvance(glyphIndex);
}

float GMvFontData::GetGlyphHeight(unsigned glyphIndex) const
{
    if (glyphIndex == InvalidGlyph || AdvanceTable.empty()) return 1024.0f;
    if (glyphIndex >= AdvanceTable.size()) return 0.0f;
    return float(AdvanceTable[glyphIndex].Height) / 20.0f;
}

GRect<float>& GMvFontData::GetGlyphBounds(unsigned glyphIndex, GRect<float>* bounds) const
{
    if (glyphIndex == InvalidGlyph) {
        *bounds = GRect<float>(0, 0, GetGlyphWidth(glyphIndex), GetGlyphHeight(glyphIndex));
    } else if (glyphIndex < AdvanceTable.size()) {
        const AdvanceEntry& e = AdvanceTable[glyphIndex];
        const float w = e.Width != 0 ? float(e.Width) / 20.0f : e.Advance;
        bounds->Left = float(e.Left) / 20.0f;
        bounds->Top = float(e.Top) / 20.0f;
        bounds->Right = bounds->Left + w;
        bounds->Bottom = bounds->Top + float(e.Height) / 20.0f;
    } else {
        *bounds = GRect<float>();
        if (glyphIndex < Glyphs.size() && Glyphs[glyphIndex]) {
            GRect<float> r;
            Glyphs[glyphIndex]->ComputeBound(&r);
            if (r.Right >= r.Left && r.Bottom >= r.Top) *bounds = r;
        }
    }
    return *bounds;
}

float GMvFontData::GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const
{
    if (KerningTable.empty()) return 0.0f;
    auto it = KerningTable.find(((lastCode & 0xFFFFu) << 16) | (thisCode & 0xFFFFu));
    return it == KerningTable.end() ? 0.0f : it->second;
}

GString GMvFontData::GetCharRanges() const
{
    std::vector<Range> ranges;
    for (const auto& entry : CodeOrder) {
        if (!ranges.empty() && entry.first == uint32_t(ranges.back().Last) + 1)
            ranges.back().Last = entry.first;
        else
            ranges.push_back(Range{entry.first, entry.first});
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.First < b.First; });
    return BuildStringFromRanges(ranges);
}

GString GMvFontData::BuildStringFromRanges(const std::vector<Range>& ranges)
{
    if (ranges.empty()) return GString();
    std::string out;
    char buffer[32];
    unsigned written = 0;
    auto write = [&](Range r, bool twoValues) {
        if (written) out += ", ";
        if (twoValues || r.First != r.Last)
            std::snprintf(buffer, sizeof buffer, "0x%x-0x%x", unsigned(r.First), unsigned(r.Last));
        else
            std::snprintf(buffer, sizeof buffer, "0x%x", unsigned(r.First));
        out += buffer;
        ++written;
    };
    Range item = ranges[0];
    uint16_t previousLast = ranges[0].Last;
    for (size_t i = 1; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        if (uint32_t(r.First) <= uint32_t(previousLast) + 1) {
            item.Last = std::max(item.Last, r.Last);
        } else {
            write(item, false);
            if (written == 5) return GString((out + " (truncated)").c_str());
            item = r;
        }
        previousLast = r.Last;
    }
    write(item, true);
    return GString(out.c_str());
}
