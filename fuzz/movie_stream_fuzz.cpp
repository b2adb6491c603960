// Arbitrary bytes as a movie body, read by a script of reads: bit fields,
// integers, records, strings, nested tags, bulk reads, moves and zlib blocks.
// The first input byte picks a file or a memory stream and seeds the script;
// the rest is the data. Every byte the stream hands out must be the data's
// byte at that position, or zero past its end; positions only move forward
// while reading; open tags never exceed two and close at their ends; and the
// memory bit reader, run over the same block, must read the same fields.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/loader/zlib_support.h"

namespace {

using mpfuzz::InputFile;

class QuietLog : public GMvLog {
public:
    unsigned Messages = 0;
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[256];
        vsnprintf(buffer, sizeof buffer, format, args);
        ++Messages;
    }
};

struct Script {
    uint32_t State;
    uint32_t Next()
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }
};

// The data's byte at a position, zero past the end.
struct Data {
    const uint8_t* Bytes;
    int64_t Size;
    uint8_t At(int64_t i) const { return i >= 0 && i < Size ? Bytes[i] : 0; }
};

void CheckBitsAgainstContext(const Data& d, Script& script)
{
    // A memory stream and the memory bit reader read the same fields.
    GMvStream s(d.Bytes, unsigned(d.Size), nullptr, nullptr, nullptr);
    GMvStreamContext c(d.Bytes, unsigned(d.Size));
    for (int step = 0; step < 64; ++step) {
        const uint32_t op = script.Next() % 5;
        const int n = int(script.Next() % 33);
        if (op == 0) {
            CHECK(s.ReadUInt(n) == c.ReadUInt(unsigned(n)));
        } else if (op == 1) {
            CHECK(s.ReadSInt(n) == c.ReadSInt(unsigned(n)));
        } else if (op == 2) {
            CHECK(s.ReadU32() == c.ReadU32());
        } else if (op == 3) {
            GMatrix2D a, b;
            s.ReadMatrix(&a);
            c.ReadMatrix(&b);
            for (int i = 0; i < 6; ++i) CHECK((&a.M[0][0])[i] == (&b.M[0][0])[i]);
        } else {
            GRenderer::Cxform a, b;
            s.ReadCxformRgba(&a);
            c.ReadCxformRgba(&b);
            CHECK(a == b);
        }
    }
}

void Run(const uint8_t* input, size_t size)
{
    if (size == 0) return;
    const bool fromFile = (input[0] & 1) != 0;
    Script script{input[0] * 2654435761u + 1};
    const Data d{input + 1, int64_t(size - 1)};
    QuietLog log;
    InputFile* file = nullptr;
    std::unique_ptr<GMvStream> s;
    if (fromFile) {
        file = new InputFile(d.Bytes, size_t(d.Size));
        s = std::make_unique<GMvStream>(file, nullptr, &log, nullptr);
    } else {
        s = std::make_unique<GMvStream>(d.Bytes, unsigned(d.Size), nullptr, &log, nullptr);
    }
    GMvZlibSupport* zlib = new GMvZlibSupport;
    std::vector<uint8_t> buffer(70000);
    // Ends of the tags that were opened, and whether each was refused.
    std::vector<std::pair<int, bool>> open;

    for (int step = 0; step < 200; ++step) {
        const int before = s->Tell();
        CHECK(before >= 0);
        // A tag end can put the stream near the largest position, where
        // positions stop growing; only the bytes are checked there.
        const bool far = before > (1 << 30);
        const uint32_t op = script.Next() % 16;
        bool moves = false;
        switch (op) {
            case 0:
            case 1:
                s->ReadUInt(int(script.Next() % 40));
                break;
            case 2:
                s->ReadSInt(int(script.Next() % 33));
                break;
            case 3: {
                s->Align();
                const int64_t at = s->Tell();
                CHECK(s->ReadU8() == d.At(at));
                CHECK(far || s->Tell() == at + 1);
                break;
            }
            case 4: {
                s->Align();
                const int64_t at = s->Tell();
                const uint32_t v = s->ReadU32();
                for (int i = 0; i < 4; ++i) CHECK(((v >> (8 * i)) & 0xFF) == d.At(at + i));
                break;
            }
            case 5: {
                GRect<float> r;
                s->ReadRect(&r);
                GMatrix2D m;
                s->ReadMatrix(&m);
                GRenderer::Cxform cx;
                if (script.Next() & 1)
                    s->ReadCxformRgb(&cx);
                else
                    s->ReadCxformRgba(&cx);
                CHECK(cx.M[3][0] == cx.M[3][0]);
                break;
            }
            case 6: {
                GColor c;
                s->ReadRgba(&c);
                s->ReadRgb(&c);
                CHECK(c.GetAlpha() == 255);
                break;
            }
            case 7: {
                s->Align();
                const int64_t at = s->Tell();
                GString str;
                if (script.Next() & 1) {
                    s->ReadString(&str);
                    const unsigned n = str.GetSize();
                    for (unsigned i = 0; i < n; ++i) CHECK(uint8_t(str.ToCStr()[i]) == d.At(at + i) && d.At(at + i));
                    CHECK(far || s->Tell() == at + n + 1);
                } else {
                    const bool some = s->ReadStringWithLength(&str);
                    CHECK(some == (d.At(at) != 0));
                    CHECK(str.GetSize() == d.At(at));
                    CHECK(far || s->Tell() == at + 1 + d.At(at));
                }
                break;
            }
            case 8: {
                char* p = (script.Next() & 1) ? s->ReadString(GMemory::pGlobalHeap)
                                              : s->ReadStringWithLength(GMemory::pGlobalHeap);
                GMemoryHeap::Free(p);
                break;
            }
            case 9: {
                s->Align();
                const int64_t at = s->Tell();
                const unsigned want = script.Next() % 1500;
                const unsigned got = s->ReadToBuffer(buffer.data(), want);
                CHECK(got <= want);
                CHECK(int64_t(got) == std::clamp<int64_t>(d.Size - at, 0, want));
                for (unsigned i = 0; i < want; ++i) CHECK(buffer[i] == (i < got ? d.At(at + i) : 0));
                CHECK(s->Tell() == at + got);
                break;
            }
            case 10: {
                // Anywhere in the data or a little past it.
                s->SetPosition(int(script.Next() % uint32_t(d.Size + 600)));
                moves = true;
                break;
            }
            case 11:
            case 12: {
                if (open.size() >= 4) break;
                GMvTagInfo info;
                const int depthBefore = s->GetTagDepth();
                const int code = s->OpenTag(&info);
                CHECK(code >= 0 && code < 1024);
                CHECK(s->GetTagDepth() <= GMvStream::MaxTagDepth);
                const bool refused = depthBefore == GMvStream::MaxTagDepth;
                CHECK(s->GetTagDepth() == (refused ? depthBefore : depthBefore + 1));
                CHECK(info.TagLength >= 0);
                if (refused) {
                    CHECK(code == 0 && info.TagLength == 0);
                } else {
                    const bool longForm = (d.At(info.TagOffset) & 0x3F) == 0x3F;
                    CHECK(far || info.TagDataOffset == info.TagOffset + (longForm ? 6 : 2));
                    CHECK(s->GetTagEndPosition() ==
                          int(std::min<int64_t>(int64_t(info.TagDataOffset) + info.TagLength, INT32_MAX)));
                }
                open.push_back({s->GetTagEndPosition(), refused});
                moves = refused;
                break;
            }
            case 13: {
                if (open.empty()) {
                    s->CloseTag();
                    CHECK(s->Tell() == before);
                    break;
                }
                const auto [end, refused] = open.back();
                open.pop_back();
                s->CloseTag();
                // A memory stream gets to any end; a file only as far as it seeks.
                if (!refused && (!fromFile || end <= d.Size)) CHECK(s->Tell() == end);
                if (refused) CHECK(s->Tell() == before);
                moves = true;
                break;
            }
            case 14: {
                const unsigned out = script.Next() % unsigned(buffer.size());
                zlib->InflateWrapper(s.get(), buffer.data(), out);
                // Unused input goes back: the stream never passes the data's end
                // by inflating.
                CHECK(s->Tell() <= std::max<int64_t>(before, d.Size));
                break;
            }
            default:
                CheckBitsAgainstContext(d, script);
                break;
        }
        if (!moves) CHECK(s->Tell() >= before);
    }
    while (!open.empty()) {
        s->CloseTag();
        open.pop_back();
    }
    CHECK(s->GetTagDepth() == 0);
    zlib->Release();
    s.reset();
    if (file) file->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    Run(data, size);
    return 0;
}
