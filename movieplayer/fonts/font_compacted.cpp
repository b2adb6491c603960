#include "movieplayer/fonts/font_compacted.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "movieplayer/fonts/font_data.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/vector/path_data.h"

namespace {

constexpr int kTagDefineFont2 = 48;
constexpr int kTagDefineFont3 = 75;
constexpr int kTagDefineCompactedFont = 1005;

int CompactedBytesLeft(GMvStream* in, int end)
{
    const int left = end - in->Tell();
    return left > 0 ? left : 0;
}

// A shape coordinate in nominal units, toward zero; values no int holds stay
// out of range so that the compactor refuses them.
int ToNominal(float v, unsigned nominal)
{
    const double n = double(v * float(nominal) / 1024.0f);
    if (!std::isfinite(n)) return 1 << 30;
    return int(std::clamp(n, -1073741824.0, 1073741824.0));
}

}  // namespace

// ---------------------------------------------------------------- answers

void GMvFontDataCompactedBase::glyphBox(unsigned glyphIndex, int* box) const
{
    if (!Font.GetGlyphBounds(glyphIndex, &box[0], &box[1], &box[2], &box[3]) || box[0] >= box[2] ||
        box[1] >= box[3]) {
        box[0] = box[1] = box[3] = 0;
        box[2] = Font.GetGlyphAdvance(glyphIndex);
    }
}

float GMvFontDataCompactedBase::GetAdvance(unsigned glyphIndex) const
{
    if (!validGlyph(glyphIndex) || Font.GetNominalSize() == 0) return 512.0f;
    return toFontUnits(float(Font.GetGlyphAdvance(glyphIndex)));
}

float GMvFontDataCompactedBase::GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const
{
    int adjustment;
    if (Font.GetNominalSize() == 0 || lastCode > 0xFFFF || thisCode > 0xFFFF ||
        !Font.GetKerning(lastCode, thisCode, &adjustment))
        return 0.0f;
    return toFontUnits(float(adjustment));
}

float GMvFontDataCompactedBase::GetGlyphWidth(unsigned glyphIndex) const
{
    if (!validGlyph(glyphIndex) || Font.GetNominalSize() == 0) return 512.0f;
    int b[4];
    glyphBox(glyphIndex, b);
    return toFontUnits(float(b[2] - b[0]));
}

float GMvFontDataCompactedBase::GetGlyphHeight(unsigned glyphIndex) const
{
    if (!validGlyph(glyphIndex) || Font.GetNominalSize() == 0) return 1024.0f;
    int b[4];
    glyphBox(glyphIndex, b);
    return toFontUnits(float(b[3] - b[1]));
}

GRect<float>& GMvFontDataCompactedBase::GetGlyphBounds(unsigned glyphIndex, GRect<float>* bounds) const
{
    if (Font.GetNominalSize() == 0) {
        *bounds = GRect<float>(0, 0, 512.0f, 1024.0f);
    } else if (!validGlyph(glyphIndex)) {
        *bounds = GRect<float>(0, 0, toFontUnits(512.0f), toFontUnits(1024.0f));
    } else {
        int b[4];
        glyphBox(glyphIndex, b);
        *bounds = GRect<float>(toFontUnits(float(b[0])), toFontUnits(float(b[1])), toFontUnits(float(b[2])),
                               toFontUnits(float(b[3])));
    }
    return *bounds;
}

GMvShapeBase* GMvFontDataCompactedBase::GetGlyphShape(unsigned glyphIndex, unsigned)
{
    const int64_t nominal = Font.GetNominalSize();
    if (!validGlyph(glyphIndex) || nominal == 0) return nullptr;
    GMvGlyphPathIterator it;
    if (!Font.GetGlyphShape(glyphIndex, &it)) return nullptr;
    // (v * 1024) / nominal toward zero. Nominal sizes are mostly powers of
    // two up to 1024, which make it an exact product.
    const int64_t factor = (nominal & (nominal - 1)) == 0 && nominal <= 1024 ? 1024 / nominal : 0;
    // Held to +-2^28: the packer stores differences of these coordinates,
    // which must fit an int however far apart the data puts two points.
    auto scale = [nominal, factor](int v) {
        constexpr int64_t kLimit = int64_t(1) << 28;
        const int64_t scaled = factor ? int64_t(v) * factor : int64_t(v) * 1024 / nominal;
        return int32_t(std::clamp(scaled, -kLimit, kLimit));
    };
    auto* shape = new GMvShapeNoStyles(242);
    std::lock_guard<std::mutex> hold(PackerLock);
    GMvPathPacker& packer = Packer;
    bool packed = false;
    int edge[5];
    while (it.ContoursLeft > 0) {
        packer.Reset();
        packer.Fill0 = 1, packer.Fill1 = 0;
        packer.SetMoveTo(scale(it.CurX), scale(it.CurY), 0);
        while (it.EdgesLeft > 0 && it.ReadEdge(edge)) {
            if (edge[0] == GMvPathDataDecoder::Edge_Line)
                packer.LineToAbs(scale(edge[1]), scale(edge[2]));
            else
                packer.CurveToAbs(scale(edge[1]), scale(edge[2]), scale(edge[3]), scale(edge[4]));
        }
        if (it.IsBroken()) break;
        if (packer.GetEdgeCount() > 0) {
            packer.ClosePath();
            packer.Pack(shape->GetAllocator(), shape->GetPathsInfo());
            packed = true;
        }
        it.NextContour();
    }
    // A record that breaks off gives no outline rather than part of one.
    if (!packed || it.IsBroken()) {
        shape->Release();
        return nullptr;
    }
    return shape;
}

GString GMvFontDataCompactedBase::GetCharRanges() const
{
    std::vector<GMvFontData::Range> ranges;
    const unsigned count = Font.GetGlyphCount();
    for (unsigned i = 0; i < count; ++i) {
        const int code = Font.GetGlyphCode(i);
        if (code < 0) break;
        if (!ranges.empty() && unsigned(code) == unsigned(ranges.back().Last) + 1)
            ranges.back().Last = uint16_t(code);
        else
            ranges.push_back(GMvFontData::Range{uint16_t(code), uint16_t(code)});
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const GMvFontData::Range& a, const GMvFontData::Range& b) { return a.First < b.First; });
    return GMvFontData::BuildStringFromRanges(ranges);
}

// ---------------------------------------------------------------- DefineFont2/3

void GMvFontDataCompactedSwf::Read(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    if (tagInfo.TagType != kTagDefineFont2 && tagInfo.TagType != kTagDefineFont3) return;
    GMvStream* in = process->GetStream();
    const int tagEnd = tagInfo.GetDataEnd();
    GMvMovieDefBindStates* bindStates =
        process->GetLoadStates() ? process->GetLoadStates()->GetBindStates() : nullptr;
    auto* settings = bindStates ? dynamic_cast<GMvFontCompactionSettings*>(bindStates->GetFontCompactorParams())
                                : nullptr;
    const unsigned nominal = settings ? settings->NominalSize : 256;
    const bool merge = settings ? settings->MergeContours : true;
    const bool font3 = tagInfo.TagType == kTagDefineFont3;
    const char* tagName = font3 ? "DefineFont3" : "DefineFont2";
    process->LogParse("reading %s: ", tagName);
    if (CompactedBytesLeft(in, tagEnd) < 4) return;

    const bool hasLayout = in->ReadUInt1();
    const bool shiftJis = in->ReadUInt1();
    in->ReadUInt1();  // small text: not kept here
    const bool ansi = in->ReadUInt1();
    const bool wideOffsets = in->ReadUInt1();
    const bool wideCodes = in->ReadUInt1();
    const bool italic = in->ReadUInt1();
    const bool bold = in->ReadUInt1();
    Flags &= ~uint32_t(FF_HasLayout | FF_CodePage_Mask | FF_WideCodes | FF_Style_Mask);
    if (hasLayout) Flags |= FF_HasLayout;
    Flags |= shiftJis ? FF_CodePage_SJIS : ansi ? FF_CodePage_Ansi : FF_CodePage_Unicode;
    if (wideCodes) Flags |= FF_WideCodes;
    if (italic) Flags |= FF_Italic;
    if (bold) Flags |= FF_Bold;
    in->ReadU8();  // language code
    GString name;
    in->ReadStringWithLength(&name);
    if (in->Tell() > tagEnd || CompactedBytesLeft(in, tagEnd) < 2) return;
    DeclaredGlyphCount = in->ReadU16();
    const unsigned count = DeclaredGlyphCount;
    process->LogParse("  Name = %s, %d glyphs\n", name.GetSize() ? name.ToCStr() : "(none)", int(count));

    auto corrupt = [&](const char* what) {
        process->LogError("Error: Corrupted file %s, %s of the font '%s' lie past the tag or out of order.\n",
                          in->GetFileName(), what, name.GetSize() ? name.ToCStr() : "<noname>");
        Bytes.clear();
        Font.AcquireFont(0);
    };

    const int base = in->Tell();
    const unsigned offsetSize = wideOffsets ? 4 : 2;
    auto readOffset = [&] { return wideOffsets ? in->ReadU32() : uint32_t(in->ReadU16()); };
    std::vector<uint32_t> offsets;
    bool stripped = false;
    if (count > 0) {
        if (unsigned(CompactedBytesLeft(in, tagEnd)) < offsetSize) return corrupt("glyph offsets");
        const uint32_t first = readOffset();
        if (first == 0) {
            stripped = true;
        } else {
            if (uint64_t(CompactedBytesLeft(in, tagEnd)) < uint64_t(count) * offsetSize)
                return corrupt("glyph offsets");
            offsets.resize(count);
            offsets[0] = first;
            for (unsigned i = 1; i < count; ++i) offsets[i] = readOffset();
        }
    }
    if (unsigned(CompactedBytesLeft(in, tagEnd)) < offsetSize) return corrupt("glyph offsets");
    const uint32_t codeOffset = readOffset();
    const uint32_t tagBytes = uint32_t(tagEnd - base);
    if (!stripped && count > 0) {
        const uint64_t tableEnd = uint64_t(count + 1) * offsetSize;
        if (codeOffset > tagBytes) return corrupt("glyph offsets");
        for (unsigned i = 0; i < count; ++i)
            if (offsets[i] < tableEnd || offsets[i] > codeOffset || (i > 0 && offsets[i] < offsets[i - 1]))
                return corrupt("glyph offsets");
    }

    GMvFontCompactor compactor(&Bytes, process->GetLog());
    if (!compactor.StartFont(name.ToCStr(), Flags, nominal, 0, 0, 0)) return;
    if (!stripped) {
        GMvPathAllocator allocator(8184);
        GMemoryHeap* heap = process->GetLoadTaskData()->GetHeap();
        const int shapeTag = font3 ? kTagDefineFont3 : 22;
        for (unsigned i = 0; i < count; ++i) {
            const uint32_t end = i + 1 < count ? offsets[i + 1] : codeOffset;
            in->SetPosition(base + int(offsets[i]));
            compactor.StartGlyph();
            auto* shape = new (heap) GMvConstShapeNoStyles();
            if (!shape) return corrupt("glyph outlines");
            GMvLoadProcessStyleReader reader(process);
            shape->Read(&reader, shapeTag, end - offsets[i], false, &allocator);
            GMvShapeBase::PathsIterator* paths = shape->GetPathsIterator();
            GMvShapeBase::PathsIterator::StateInfo s;
            while (paths && paths->GetNext(&s)) {
                if (s.St == GMvShapeBase::PathsIterator::State_PathStart) {
                    compactor.MoveTo(ToNominal(s.StartX, nominal), ToNominal(s.StartY, nominal));
                } else if (s.St == GMvShapeBase::PathsIterator::State_Edge) {
                    if (s.Curve)
                        compactor.QuadTo(ToNominal(s.Cx, nominal), ToNominal(s.Cy, nominal),
                                         ToNominal(s.Ax, nominal), ToNominal(s.Ay, nominal));
                    else
                        compactor.LineTo(ToNominal(s.Ax, nominal), ToNominal(s.Ay, nominal));
                }
            }
            if (paths) paths->Release();
            shape->Release();
            allocator.Clear();
            compactor.EndGlyph(merge);
        }
        // Glyph data that does not end where the code table starts cannot be
        // trusted: the font is left without a readable compacted font.
        if (in->Tell() != base + int64_t(codeOffset)) {
            Bytes.clear();
            return;
        }
    } else {
        if (int64_t(base) + codeOffset >= tagEnd) {
            Bytes.clear();
            return;
        }
        in->SetPosition(base + int(codeOffset));
        Flags |= FF_GlyphShapesStripped;
        compactor.UpdateFlags(Flags);
    }

    process->LogParse("reading code table at offset %d\n", in->Tell());
    const unsigned codeSize = wideCodes ? 2 : 1;
    if (uint64_t(CompactedBytesLeft(in, tagEnd)) < uint64_t(count) * codeSize) return corrupt("glyph codes");
    int previous = -1;
    for (unsigned i = 0; i < count; ++i) {
        const int code = wideCodes ? in->ReadU16() : in->ReadU8();
        // Lookups search the codes in order.
        if (code <= previous) {
            UnorderedCodes = true;
            Bytes.clear();
            Font.AcquireFont(0);
            return;
        }
        previous = code;
        compactor.AssignGlyphCode(i, unsigned(code));
    }

    if (hasLayout) {
        const float s = font3 ? 0.05f : 1.0f;
        const int64_t n = nominal;
        if (CompactedBytesLeft(in, tagEnd) < 6) return corrupt("line metrics");
        Ascent = float(in->ReadS16()) * s;
        Descent = float(in->ReadS16()) * s;
        Leading = float(in->ReadS16()) * s;
        compactor.UpdateMetrics(int(int64_t(int(Ascent)) * n / 1024), int(int64_t(int(Descent)) * n / 1024),
                                int(int64_t(int(Leading)) * n / 1024));
        if (uint64_t(CompactedBytesLeft(in, tagEnd)) < uint64_t(count) * 2) return corrupt("advances");
        for (unsigned i = 0; i < count; ++i) {
            const unsigned advance = in->ReadU16();
            compactor.AssignGlyphAdvance(i, int(int64_t(int(float(advance) * s)) * n / 1024));
        }
        GRect<float> discard;
        for (unsigned i = 0; i < count; ++i) {
            if (CompactedBytesLeft(in, tagEnd) < 1) return corrupt("glyph boxes");
            in->ReadRect(&discard);
        }
        if (CompactedBytesLeft(in, tagEnd) < 2) return corrupt("kerning");
        const unsigned kerningCount = in->ReadU16();
        process->LogParse("  KerningCount = %d\n", int(kerningCount));
        const int recordSize = wideCodes ? 6 : 4;
        if (uint64_t(CompactedBytesLeft(in, tagEnd)) < uint64_t(kerningCount) * recordSize)
            return corrupt("kerning pairs");
        for (unsigned k = 0; k < kerningCount; ++k) {
            const unsigned first = wideCodes ? in->ReadU16() : in->ReadU8();
            const unsigned second = wideCodes ? in->ReadU16() : in->ReadU8();
            const int a = in->ReadS16();
            compactor.AddKerningPair(first, second, int(int64_t(int(float(a) * s)) * n / 1024));
        }
    }
    compactor.EndFont();
    Font.AcquireFont(0, process->GetLog());
}

// ---------------------------------------------------------------- DefineCompactedFont

void GMvFontDataCompactedGmv::Read(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    if (tagInfo.TagType != kTagDefineCompactedFont) return;
    GMvStream* in = process->GetStream();
    process->LogParse("reading DefineCompactedFont:\n");
    const int64_t length = int64_t(tagInfo.TagLength) - 2;
    Bytes.clear();
    if (length < 0) {
        process->LogError("Could not read tag DefineCompactedFont. Broken gmv file.\n");
        return;
    }
    // Never more than the stream still holds for this tag.
    const unsigned left = in->GetTagBytesLeft();
    Bytes.reserve(size_t(std::min<int64_t>(length, left)));
    uint8_t buffer[4096];
    int64_t copied = 0;
    bool broken = false;
    while (copied < length) {
        const unsigned want = unsigned(std::min<int64_t>(length - copied, sizeof buffer));
        const unsigned available = std::min(want, in->GetTagBytesLeft());
        const unsigned got = available ? in->ReadToBuffer(buffer, available) : 0;
        Bytes.insert(Bytes.end(), buffer, buffer + std::min(got, available));
        copied += got;
        if (got < want) {
            broken = true;
            break;
        }
    }
    if (broken) process->LogError("Could not read tag DefineCompactedFont. Broken gmv file.\n");

    const bool complete = Font.AcquireFont(0, broken ? nullptr : process->GetLog()) != 0;
    const unsigned nominal = Font.GetNominalSize();
    if (nominal != 0) {
        Leading = Font.GetLeading() * 1024.0f / float(nominal);
        Ascent = Font.GetAscent() * 1024.0f / float(nominal);
        Descent = Font.GetDescent() * 1024.0f / float(nominal);
        process->LogParse("read font \"%s\"\n", GetName() ? GetName() : "");
        Flags = Font.GetFlags();
        return;
    }
    // One line per broken font: a block that did not read already said why.
    if (complete || (!broken && Bytes.size() < 15))
        process->LogError("Invalid nominal size for DefineCompactedFont, font %s. Broken gmv file.\n",
                          GetName() ? GetName() : "");
    Leading = 0;
    Ascent = 960;
    Descent = 64;
}
