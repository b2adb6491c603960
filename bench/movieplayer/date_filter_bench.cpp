// Two readers of the Date class and the filter records, each against a
// baseline in the same run:
// - a Date set to each of 10^6 seeded instants (within +-10^14 ms) and every
//   universal field read as its getters read it, against the C library's
//   gmtime_r of the same instants: at most twice its time (the same reads
//   through the native getter calls are shown beside it);
// - filter lists over 1 MiB of records read through the bounded reader,
//   against a hand-written decoder that trusts its input: at most 1.5 times.
// Both pairs must agree on every value they produce.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/builtins/as_date.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/loader/filter_list.h"
#include "movieplayer/loader/stream_context.h"
#include "movieplayer/script/as_class_table.h"

namespace {

constexpr int kDateInstants = 1000000;
constexpr int64_t kDateRange = 100000000000000LL;  // 10^14 ms either side

std::vector<int64_t> SeededInstants()
{
    std::mt19937_64 rng(20261214);
    std::uniform_int_distribution<int64_t> pick(-kDateRange, kDateRange);
    std::vector<int64_t> times(kDateInstants);
    for (int64_t& t : times) t = pick(rng);
    return times;
}

int64_t FloorDivMs(int64_t t, int64_t* ms)
{
    int64_t s = t / 1000, r = t % 1000;
    if (r < 0) {
        --s;
        r += 1000;
    }
    *ms = r;
    return s;
}

// Year, month, day of month, weekday, hours, minutes, seconds and
// milliseconds summed over every instant.
double GmtimeFields(const std::vector<int64_t>& times, int64_t* sum)
{
    int64_t total = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t t : times) {
        int64_t ms = 0;
        const time_t s = time_t(FloorDivMs(t, &ms));
        struct tm tm;
        gmtime_r(&s, &tm);
        total += int64_t(tm.tm_year) + 1900 + tm.tm_mon + tm.tm_mday + tm.tm_wday + tm.tm_hour + tm.tm_min +
                 tm.tm_sec + ms;
    }
    const double seconds = bench::SecondsSince(t0);
    *sum = total;
    return seconds;
}

// SetDate, then every universal field read from the date as its getters
// read them (the side's calendar fields, the weekday from the time value).
double DateFieldPath(GASEnvironment* env, const std::vector<int64_t>& times, int64_t* sum)
{
    GPtr<GASDate> date = GPtr<GASDate>::Adopt(new (env->GetGC()->GetHeap()) GASDate(env));
    // A zone an hour east, whatever the machine's: one instant in 24 changes
    // its calendar day across it.
    date->SetLocalOffset(3600000);
    int64_t total = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t t : times) {
        date->SetDate(t);
        const GASDate::Side s = date->GetSide(false);
        total += int64_t(s.Year) + s.Month + s.Date + GASDateCalendar::WeekDay(s.Time) + s.MsOfDay / 3600000 +
                 s.MsOfDay % 3600000 / 60000 + s.MsOfDay % 60000 / 1000 + s.MsOfDay % 1000;
    }
    const double seconds = bench::SecondsSince(t0);
    *sum = total;
    return seconds;
}

// The same through the class's native getter methods, as scripts call them.
double DateFields(GASEnvironment* env, const std::vector<int64_t>& times, int64_t* sum)
{
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASDate> date = GPtr<GASDate>::Adopt(new (gc->GetHeap()) GASDate(env));
    date->SetLocalOffset(3600000);
    static void (*const getters[])(const GASFnCall&) = {
        GASDateProto::DateGetUTCFullYear, GASDateProto::DateGetUTCMonth,   GASDateProto::DateGetUTCDate,
        GASDateProto::DateGetUTCDay,      GASDateProto::DateGetUTCHours,   GASDateProto::DateGetUTCMinutes,
        GASDateProto::DateGetUTCSeconds,  GASDateProto::DateGetUTCMilliseconds,
    };
    int64_t total = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t t : times) {
        date->SetDate(t);
        for (auto getter : getters) {
            GASValue result;
            getter(GASFnCall(&result, date.GetPtr(), env, 0, env->GetTopIndex()));
            total += int64_t(result.ToNumber(env));
        }
    }
    const double seconds = bench::SecondsSince(t0);
    *sum = total;
    return seconds;
}

void BM_DateFieldsVsGmtime(benchmark::State& state)
{
    bench::MovieMemory memory;
    GASScriptClassTable table;
    GMvRegisterBuiltinClasses(table);
    GASRefCountCollector collector;
    auto gc = std::make_unique<GASGlobalContext>(nullptr, &collector, &table);
    const std::vector<int64_t> times = SeededInstants();
    double bestOurs = 1e30, bestLibc = 1e30, bestNative = 1e30;
    {
        GASEnvironment env(gc.get(), nullptr, nullptr, nullptr, 8);
        for (auto _ : state) {
            int64_t ours = 0, libc = 0, native = 0;
            const double a = DateFieldPath(&env, times, &ours);
            const double b = GmtimeFields(times, &libc);
            bestNative = std::min(bestNative, DateFields(&env, times, &native));
            state.SetIterationTime(a);
            bestOurs = std::min(bestOurs, a);
            bestLibc = std::min(bestLibc, b);
            if (ours != libc || native != libc) state.SkipWithError("the Date's fields disagree with gmtime_r");
        }
    }
    collector.ForceCollect();
    const double ratio = bestOurs / bestLibc;
    state.counters["date_ns"] = bestOurs * 1e9 / kDateInstants;
    // Informative: each field through its own native method call.
    state.counters["native_getters_ns"] = bestNative * 1e9 / kDateInstants;
    state.counters["gmtime_ns"] = bestLibc * 1e9 / kDateInstants;
    state.counters["date_vs_gmtime"] = ratio;
    bench::CheckGoal(state, "Date set and universal getters / gmtime_r", ratio, 2.0);
}
BENCHMARK(BM_DateFieldsVsGmtime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// --- filter lists ---

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Lists of four to six records: the three kept kinds with varied values and
// the skipped kinds between them, 1 MiB in all.
std::vector<uint8_t> FilterRecords(unsigned* lists)
{
    std::mt19937 rng(1214);
    std::vector<uint8_t> out;
    out.reserve((1u << 20) + 256);
    *lists = 0;
    while (out.size() < (1u << 20)) {
        const unsigned extra = rng() % 3;
        out.push_back(uint8_t(4 + extra));
        for (unsigned k = 0; k < 4 + extra; ++k) {
            const unsigned kind = k == 3 ? 3u : (k >= 4 ? 6u : k);  // shadow, blur, glow, bevel, colour matrix
            out.push_back(uint8_t(kind));
            if (kind == 0 || kind == 2) {
                for (int c = 0; c < 4; ++c) out.push_back(uint8_t(rng()));
                PutU32(out, rng() % (20u << 16));
                PutU32(out, rng() % (20u << 16));
                if (kind == 0) {
                    PutU32(out, uint32_t(int32_t(rng() % 411775) - 205887));  // +-pi in 16.16
                    PutU32(out, uint32_t(int32_t(rng() % (40u << 16)) - int32_t(20u << 16)));
                }
                PutU16(out, rng() % 0x1000);
                out.push_back(uint8_t(rng()));
            } else if (kind == 1) {
                PutU32(out, rng() % (20u << 16));
                PutU32(out, rng() % (20u << 16));
                out.push_back(uint8_t(rng()));
            } else {
                out.insert(out.end(), kind == 3 ? 27 : 80, uint8_t(rng()));
            }
        }
        ++*lists;
    }
    return out;
}

uint32_t RawU16(const uint8_t*& p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    p += 2;
    return v;
}

uint32_t RawU32(const uint8_t*& p)
{
    const uint32_t lo = RawU16(p);
    return lo | RawU16(p) << 16;
}

// The field conversions written out here so that the baseline inlines them.
inline uint8_t RawBlur(uint32_t v)
{
    return uint8_t(std::min<uint32_t>(v >> 16, 15) << 4 | ((v >> 12) & 0xF));
}

inline uint8_t RawStrength(uint32_t s)
{
    return uint8_t(std::min<uint32_t>(s >> 8, 15) << 4 | ((s >> 4) & 0xF));
}

inline int16_t RawAngle(int32_t a)
{
    const long double tenths =
        (long double)a * (long double)(1.0f / 65536.0f) * (long double)1800.0f / (long double)3.14159265358979323846f;
    return int16_t(std::trunc(std::fmod(tenths, 3600.0L)));
}

inline int16_t RawDistance(int32_t d)
{
    const double twips = std::trunc(double(d) / 65536.0 * 20.0);
    return twips < -32768.0 || twips > 32767.0 ? int16_t(-32768) : int16_t(twips);
}

// The same conversions reading straight through memory, trusting the sizes.
unsigned UncheckedList(const uint8_t*& p, GMvFilterDesc* descs)
{
    const unsigned count = *p++;
    unsigned kept = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned id = *p++;
        if (id == 3 || id == 6) {
            p += id == 3 ? 27 : 80;
            continue;
        }
        if (id == 4 || id == 7) {
            p += 5 * unsigned(*p) + 20;
            continue;
        }
        if (id == 5) {
            p += 4 * unsigned(p[0]) * p[1] + 15;
            continue;
        }
        GMvFilterDesc d;
        d.Flags = uint8_t(id);
        if (id == 1) {
            d.BlurX = RawBlur(RawU32(p));
            d.BlurY = RawBlur(RawU32(p));
            if ((*p++ >> 3) > 1) d.Flags |= GMvFilterDesc::HighQuality;
        } else {
            const uint32_t rgba = RawU32(p);
            d.Color = (rgba >> 24) << 24 | (rgba & 0xFF) << 16 | ((rgba >> 8) & 0xFF) << 8 | ((rgba >> 16) & 0xFF);
            d.BlurX = RawBlur(RawU32(p));
            d.BlurY = RawBlur(RawU32(p));
            if (id != 2) {
                d.Angle = RawAngle(int32_t(RawU32(p)));
                d.Distance = RawDistance(int32_t(RawU32(p)));
            }
            d.Strength = RawStrength(RawU16(p));
            const uint8_t b = *p++;
            unsigned flags = id;
            if (b & 0x40) flags |= GMvFilterDesc::KnockOut;
            if (!(b & 0x20)) flags |= GMvFilterDesc::HideObject;
            if ((b & 0x0F) > 1) flags |= GMvFilterDesc::HighQuality;
            d.Flags = uint8_t(flags);
        }
        if (kept < 4) descs[kept++] = d;
    }
    return kept;
}

uint64_t DescSum(const GMvFilterDesc* d, unsigned n)
{
    uint64_t s = 0;
    for (unsigned i = 0; i < n; ++i)
        s = s * 31 + d[i].Flags + d[i].BlurX * 3u + d[i].BlurY * 5u + d[i].Strength * 7u +
            uint16_t(d[i].Angle) * 11u + uint16_t(d[i].Distance) * 13u + d[i].Color;
    return s;
}

double CheckedLists(const std::vector<uint8_t>& bytes, unsigned lists, uint64_t* sum)
{
    uint64_t total = 0;
    GMvFilterDesc descs[4];
    const auto t0 = std::chrono::steady_clock::now();
    GMvStreamContext in(bytes.data(), unsigned(bytes.size()));
    for (unsigned i = 0; i < lists; ++i) {
        const int n = GMv_LoadFilters(&in, descs, 4);
        if (n < 0) break;
        total += DescSum(descs, unsigned(n));
    }
    const double seconds = bench::SecondsSince(t0);
    *sum = total;
    return seconds;
}

double UncheckedLists(const std::vector<uint8_t>& bytes, unsigned lists, uint64_t* sum)
{
    uint64_t total = 0;
    GMvFilterDesc descs[4];
    const auto t0 = std::chrono::steady_clock::now();
    const uint8_t* p = bytes.data();
    for (unsigned i = 0; i < lists; ++i) total += DescSum(descs, UncheckedList(p, descs));
    const double seconds = bench::SecondsSince(t0);
    *sum = total;
    return seconds;
}

void BM_FilterListsVsUncheckedDecoder(benchmark::State& state)
{
    unsigned lists = 0;
    const std::vector<uint8_t> bytes = FilterRecords(&lists);
    double bestOurs = 1e30, bestRaw = 1e30;
    for (auto _ : state) {
        uint64_t ours = 0, raw = 0;
        const double a = CheckedLists(bytes, lists, &ours);
        const double b = UncheckedLists(bytes, lists, &raw);
        state.SetIterationTime(a);
        bestOurs = std::min(bestOurs, a);
        bestRaw = std::min(bestRaw, b);
        if (ours != raw) state.SkipWithError("the readers disagree");
    }
    const double ratio = bestOurs / bestRaw;
    state.counters["checked_us"] = bestOurs * 1e6;
    state.counters["unchecked_us"] = bestRaw * 1e6;
    state.counters["checked_vs_unchecked"] = ratio;
    bench::CheckGoal(state, "GMv_LoadFilters over 1 MiB / unchecked decoder", ratio, 1.5);
}
BENCHMARK(BM_FilterListsVsUncheckedDecoder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(25);

}  // namespace
