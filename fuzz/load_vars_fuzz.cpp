// Arbitrary bytes as a variables file: read and decoded from a file that
// holds exactly them, split into pairs and applied to a script object. The
// text holds at most three bytes of UTF-8 for each input byte, no pair
// holds more than the text's bytes, no refused name is ever set, and every
// pair with an allowed name reads back from the object as the last value
// given to it. The LoadVars reader gets the same text and must set exactly
// the same pairs (it too splits before unescaping).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/hostclasses/as_load_vars.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/movie/load_variables.h"
#include "movieplayer/script/as_function_object.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/ref_count_collector.h"
#include "movieplayer/script/url_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size > (1u << 20)) return 0;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x4000;
    desc.Reserve = 0;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("fuzz load vars", desc);
    CHECK(heap);
    {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
        if (size) memcpy(exact.get(), data, size);
        mpfuzz::InputFile file(exact.get(), size);
        GString text("before");
        int length = -1;
        const bool read = GMv_ReadLoadVariables(&file, &text, &length);
        CHECK(read == (size > 0));
        CHECK(length == int(size));
        if (!read) CHECK(std::strcmp(text.ToCStr(), "before") == 0);
        const size_t textSize = read ? text.GetSize() : 0;
        // UTF-16 units grow to at most three bytes; a joined pair of four
        // bytes gives four.
        CHECK(textSize <= size * 3 / 2 + 3 || textSize <= size);

        std::vector<GMvLoadVariable> pairs;
        GMv_ParseLoadVariables(text.ToCStr(), textSize, &pairs);
        size_t total = 0;
        for (const GMvLoadVariable& p : pairs) {
            total += p.Name.size() + p.Value.size();
            CHECK(p.Name.find('\r') == std::string::npos && p.Value.find('\r') == std::string::npos);
        }
        CHECK(total <= textSize);

        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector);
        {
            GASEnvironment env(gc.get(), nullptr, nullptr, nullptr, 8);
            GPtr<GASObject> target = GPtr<GASObject>::Adopt(new GASObject(&env));
            GMv_ApplyLoadVariables(&env, target.GetPtr(), text.ToCStr(), textSize);
            std::map<std::string, std::string> last;
            for (const GMvLoadVariable& p : pairs)
                if (GMv_IsLoadVariableNameAllowed(p.Name)) last[p.Name] = p.Value;
            for (const auto& [name, value] : last) {
                GASValue v;
                CHECK(target->GetMember(&env, env.GetSC()->CreateString(name.data(), unsigned(name.size())), &v));
                const GASString s = v.ToString(&env);
                CHECK(std::string(s.ToCStr(), s.GetSize()) == value);
            }
            for (const char* refused : {"__resolve", "onEnterFrame"}) {
                GASValue v;
                CHECK(!target->GetMember(&env, env.GetSC()->CreateString(refused), &v) || !v.IsString());
            }

            // The LoadVars reader over the same text: split first, each side
            // unescaped, CR read as LF.
            GPtr<GASObject> vars = GPtr<GASObject>::Adopt(new GASObject(&env));
            CHECK(GASLoadVarsProto::LoadVariables(&env, vars.GetPtr(), text.ToCStr(), textSize) == (textSize > 0));
            std::map<std::string, std::string> expected;
            for (GMvLoadVariable p : pairs) {
                for (std::string* side : {&p.Name, &p.Value})
                    for (char& c : *side)
                        if (c == '\r') c = '\n';
                if (GMv_IsLoadVariableNameAllowed(p.Name)) expected[p.Name] = p.Value;
            }
            for (const auto& [name, value] : expected) {
                GASValue v;
                CHECK(vars->GetMember(&env, env.GetSC()->CreateString(name.data(), unsigned(name.size())), &v));
                const GASString s = v.ToString(&env);
                CHECK(std::string(s.ToCStr(), s.GetSize()) == value);
            }
        }
        gc.reset();
        collector.Collect();
        collector.ShrinkRoots();
    }
    heap->Release();
    return 0;
}
