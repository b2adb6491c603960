// Arbitrary bytes as a movie's script strings: each piece of the input is
// interned from a buffer of exactly its size, then measured, indexed at every
// character, cut into substrings, case-mapped, joined and compared with the
// others. Nothing may read past a text, equal texts must share a node, and
// once every handle is gone only the empty string is left.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_string.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

int Sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The bytes up to the first zero: character walks stop there at the latest.
size_t TextEnd(const GASString& s)
{
    const void* zero = memchr(s.ToCStr(), 0, s.GetSize());
    return zero ? size_t(static_cast<const char*>(zero) - s.ToCStr()) : s.GetSize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size == 0) return 0;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x4000;
    desc.Reserve = 0;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("fuzz strings", desc);
    CHECK(heap);
    {
        auto builtins = std::make_unique<GASStringBuiltinManager>(heap);
        GASStringManager* manager = builtins->GetStringManager();
        const uint8_t seed = data[0];
        size_t at = 1;

        // Each piece: a length byte, then that many bytes (cut at the end).
        std::vector<std::vector<char>> pieces;
        std::vector<GASString> strings;
        while (at < size && pieces.size() < 16) {
            const size_t want = data[at++];
            const size_t n = want < size - at ? want : size - at;
            pieces.emplace_back(reinterpret_cast<const char*>(data + at), reinterpret_cast<const char*>(data + at + n));
            at += n;
            // Exactly n bytes, with no zero after them, so a read past the text shows.
            std::vector<char>& bytes = pieces.back();
            std::unique_ptr<char[]> exact(new char[n ? n : 1]);
            if (n) memcpy(exact.get(), bytes.data(), n);
            GASString s = manager->CreateString(exact.get(), unsigned(n));
            CHECK(s.GetSize() == n);
            CHECK(memcmp(s.ToCStr(), exact.get(), n) == 0 && s.ToCStr()[n] == 0);
            CHECK(manager->CreateString(exact.get(), unsigned(n)) == s);
            CHECK(manager->CreateStringNode(exact.get(), unsigned(n / 2), exact.get() + n / 2, unsigned(n - n / 2)) ==
                  s.GetNode());
            strings.push_back(s);
        }

        unsigned rng = seed * 2654435761u + 1;
        auto next = [&rng]() {
            rng = rng * 1664525u + 1013904223u;
            return rng >> 8;
        };
        for (size_t i = 0; i < strings.size(); ++i) {
            GASString& s = strings[i];
            const unsigned length = s.GetLength();
            CHECK(length <= s.GetSize());
            CHECK(s.GetLength() == length);  // again, perhaps by the byte path now
            for (unsigned k = 0; k <= length + 1; ++k) {
                const unsigned c = s.GetCharAt(k);
                CHECK((k < length) == (c != 0));
                CHECK(c < 0x80000000u);
            }
            // The whole walkable text back, then random cuts that tile it.
            const GASString whole = s.Substring(0, int(length));
            CHECK(whole.GetSize() <= TextEnd(s) && memcmp(whole.ToCStr(), s.ToCStr(), whole.GetSize()) == 0);
            for (int k = 0; k < 6; ++k) {
                const int a = int(next() % (length + 2)), b = int(next() % (length + 3));
                const GASString cut = s.Substring(a, b);
                CHECK(cut.GetSize() <= s.GetSize());
                if (a <= b && unsigned(b) <= length) {
                    // A cut between the two units of one character leaves
                    // halves that read as U+FFFD: only whole characters tile.
                    const auto splitsPair = [&s, length](int at) {
                        if (at <= 0 || unsigned(at) >= length) return false;
                        const unsigned before = s.GetCharAt(unsigned(at - 1)), here = s.GetCharAt(unsigned(at));
                        return before >= 0xD800u && before <= 0xDBFFu && here >= 0xDC00u && here <= 0xDFFFu;
                    };
                    if (!splitsPair(a) && !splitsPair(b)) {
                        const GASString rest = s.Substring(b, int(length));
                        const GASString head = s.Substring(0, a);
                        CHECK((head + cut + rest) == whole);
                    }
                    CHECK(cut.GetLength() == unsigned(b - a));
                }
            }
            const GASString lower = s.ToLower(), upper = s.ToUpper();
            CHECK(lower.GetLength() == length);
            CHECK(upper.GetLength() == lower.GetLength());
            CHECK(s.GetLowercaseNode() == lower.GetNode() || lower.GetNode() == manager->GetEmptyStringNode());
            CHECK(s.LocaleCompare_CaseCheck(s.ToCStr(), s.GetSize(), true) == 0);
            const GASString appended = s.AppendChar(next() & 0x7FFFFFFF);
            CHECK(appended.GetSize() >= s.GetSize());

            // Against the other pieces, read from their exact-size buffers.
            for (size_t j = 0; j < strings.size(); ++j) {
                const std::vector<char>& other = pieces[j];
                std::unique_ptr<char[]> exact(new char[other.size() ? other.size() : 1]);
                if (!other.empty()) memcpy(exact.get(), other.data(), other.size());
                for (bool caseSensitive : {true, false}) {
                    const int ab = s.LocaleCompare_CaseCheck(exact.get(), unsigned(other.size()), caseSensitive);
                    const int ba = strings[j].LocaleCompare_CaseCheck(s.ToCStr(), s.GetSize(), caseSensitive);
                    CHECK(Sign(ab) == -Sign(ba));
                }
                CHECK((strings[j] == s) == (other == pieces[i]));
            }
        }
        strings.clear();
        CHECK(manager->GetLiveNodeCount() > 0);
        builtins->ReleaseBuiltins();
        CHECK(manager->GetLiveNodeCount() == 1);  // the empty string
        CHECK(manager->GetAllocFailureCount() == 0);
    }
    CHECK(heap->GetUsedSpace() == 0);
    heap->Release();
    return 0;
}
