// Arbitrary bytes as the fill and line style arrays of a shape tag. The first
// input byte picks the tag code (2, 22, 32, 83, 46 or 84); the rest is read as
// a fill style array and a line style array, each with its count (0xFF
// extended to 16 bits from DefineShape2 on). Reading must move only forward,
// every gradient must hold the records its count promises (at most 15) or
// have become a solid fill, miter factors stay below 256, and the first
// gradients must give ramps, images of the sizes their kind gives, copies and
// morph blends without fault.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/style/fill_style.h"

namespace {

class FuzzStyleReader : public GMvStyleReader {
public:
    FuzzStyleReader(const uint8_t* data, size_t size, bool exported)
        : Stream(data, unsigned(size), nullptr, nullptr, nullptr), Exported(exported)
    {
    }
    GMvStream* GetStream() override { return &Stream; }
    GMemoryHeap* GetDataHeap() override { return GMemory::pGlobalHeap; }
    uint32_t NextGradientId() override { return NextId++; }
    bool AreGradientImagesExported() override { return Exported; }
    bool GetResourceHandle(GMvResourceHandle* handle, uint32_t id) override
    {
        // Every other id is known, as a binding index.
        if (id & 1) return false;
        *handle = GMvResourceHandle(int(id & 0xFFFF));
        return true;
    }
    GMvResourceHandle AddDataResource(uint32_t, const GMvResourceData& data) override
    {
        Data.push_back(data);
        return GMvResourceHandle(int(Data.size() - 1));
    }
    void AddRepeatingBitmap(const GMvResourceHandle&) override { ++Repeating; }

    GMvStream Stream;
    bool Exported;
    uint32_t NextId = 0x50000;
    std::vector<GMvResourceData> Data;
    unsigned Repeating = 0;
};

unsigned ReadCount(GMvStream* in, int tag)
{
    unsigned count = in->ReadU8();
    if (count == 0xFF && tag != 2) count = in->ReadU16();
    return count;
}

void CheckFill(const GMvFillStyle& s)
{
    if (!s.IsGradientFill()) return;
    const GMvGradientData* g = s.GetGradientData();
    CHECK(g != nullptr);
    CHECK(g->GetRecordCount() <= 15);
    CHECK(g->HasRecords());
    CHECK(g->GetFillType() == s.GetFillType());
}

void Run(const uint8_t* data, size_t size)
{
    static const int Tags[6] = {2, 22, 32, 83, 46, 84};
    if (size < 1) return;
    const int tag = Tags[data[0] % 6];
    const bool exported = (data[0] & 0x80) != 0;
    FuzzStyleReader reader(data + 1, size - 1, exported);
    GMvStream* in = reader.GetStream();

    std::vector<GMvFillStyle> fills;
    int last = in->Tell();
    const unsigned fillCount = ReadCount(in, tag);
    fills.resize(fillCount);
    for (GMvFillStyle& s : fills) {
        s.Read(&reader, tag);
        CheckFill(s);
        const int pos = in->Tell();
        CHECK(pos >= last);
        last = pos;
    }
    const unsigned lineCount = ReadCount(in, tag);
    std::vector<GMvLineStyle> lines(lineCount);
    for (GMvLineStyle& l : lines) {
        l.Read(&reader, tag);
        CHECK(l.GetMiterFactor() >= 0.0f && l.GetMiterFactor() < 256.0f);
        if (const GMvFillStyle* f = l.GetComplexFill()) CheckFill(*f);
        const int pos = in->Tell();
        CHECK(pos >= last);
        last = pos;
    }

    // The first gradients: ramps, images, copies and blends.
    unsigned imaged = 0;
    const GMvFillStyle* previous = nullptr;
    for (const GMvFillStyle& s : fills) {
        if (!s.IsGradientFill()) continue;
        if (imaged++ == 4) break;
        GMvGradientData* g = s.GetGradientData();
        GMvGradientRamp ramp;
        ramp.Init(g->GetRecords(), g->GetRecordCount(), g->IsLinearRGB() ? 2.17f : 1.0f);
        GImage* image = g->CreateGradientImage(nullptr, nullptr);
        if (image) {
            if (s.GetFillType() == 0x10) {
                CHECK(image->Width == 256 && image->Height == 1);
            } else {
                CHECK(image->Width == image->Height);
                CHECK(image->Width >= 16 && image->Width <= 256);
                CHECK(image->Width == g->ComputeRadialGradientImageSize(nullptr));
            }
            image->Release();
        } else {
            CHECK(s.GetFillType() != 0x10 && s.GetFillType() != 0x12 && s.GetFillType() != 0x13);
        }
        GMvFillStyle copy(s);
        CHECK(copy.GetGradientData() == g);
        if (previous) {
            GMvFillStyle blend;
            blend.SetLerp(*previous, s, 0.5f);
            if (const GMvGradientData* b = blend.GetGradientData())
                CHECK(b->GetRecordCount() <= previous->GetGradientData()->GetRecordCount());
        }
        previous = &s;
    }
    for (size_t i = 1; i < lines.size() && i < 4; ++i) {
        GMvLineStyle copy(lines[i]);
        copy = lines[i - 1];
        CHECK((copy.GetComplexFill() != nullptr) == (lines[i - 1].GetComplexFill() != nullptr));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    Run(data, size);
    return 0;
}
