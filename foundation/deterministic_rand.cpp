#include "foundation/deterministic_rand.h"

#include <cmath>

#include "foundation/log.h"

namespace {

constexpr long double kUnitScaleExt = cDeterministicRand::kUnitScale;

// kUnitScale = kScaleMantissa / 2^kScaleShift exactly, so integer products
// with it can be truncated without any rounding.
struct sExactScale {
    uint64_t mMantissa;
    int mShift;
};

sExactScale DecomposeScale()
{
    int exponent = 0;
    const double fraction = std::frexp(cDeterministicRand::kUnitScale, &exponent);  // in [0.5, 1)
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    return {mantissa, 53 - exponent};
}

const sExactScale kScale = DecomposeScale();

// A degenerate state (0 maps to itself) would never leave the polar loop.
constexpr int kMaxNormalAttempts = 1000;

}  // namespace

long double cDeterministicRand::GetUnit()
{
    return static_cast<long double>(Next()) * kUnitScaleExt;
}

int cDeterministicRand::GetInt(int lo, int hi)
{
    return ScaleInt(lo, hi, Next());
}

int cDeterministicRand::ScaleInt(int lo, int hi, uint32_t x)
{
    const int64_t span = static_cast<int64_t>(hi) - static_cast<int64_t>(lo) + 1;
    const uint64_t magnitude = span < 0 ? static_cast<uint64_t>(-span) : static_cast<uint64_t>(span);
    // |span| < 2^33, mantissa < 2^53, x < 2^32: the product fits in 118 bits.
    const unsigned __int128 product = static_cast<unsigned __int128>(magnitude) * kScale.mMantissa * x;
    const int64_t truncated = static_cast<int64_t>(product >> kScale.mShift);
    const int64_t result = static_cast<int64_t>(lo) + (span < 0 ? -truncated : truncated);
    return static_cast<int>(static_cast<uint32_t>(result));
}

float cDeterministicRand::GetSingle(float lo, float hi)
{
    return ScaleSingle(lo, hi, Next());
}

float cDeterministicRand::ScaleSingle(float lo, float hi, uint32_t state)
{
    const long double u = static_cast<long double>(state) * kUnitScaleExt;
    return static_cast<float>(static_cast<long double>(lo) +
                              u * (static_cast<long double>(hi) - static_cast<long double>(lo)));
}

bool cDeterministicRand::GetChance(float p)
{
    return static_cast<long double>(p) > GetUnit();
}

int cDeterministicRand::GetChoice(int n)
{
    const long double scaled = GetUnit() * static_cast<long double>(n);
    return static_cast<int>(static_cast<int64_t>(scaled));
}

float cDeterministicRand::GetSymmetric()
{
    return static_cast<float>(2.0L * GetUnit() - 1.0L);
}

float cDeterministicRand::GetNoisySingle(float mean, float deviation)
{
    return std::fabs(deviation) < 1.0e-6f ? mean : GetNormalSingle(mean, deviation);
}

float cDeterministicRand::GetNormalSingle(float mean, float deviation)
{
    uint32_t x = m_randomSeed;
    long double p = 0.0L;
    long double s = 0.0L;
    int attempt = 0;
    for (;; ++attempt) {
        const uint32_t x1 = Step(x);
        p = 2.0L * static_cast<long double>(x1) * kUnitScaleExt - 1.0L;
        const uint32_t x2 = Step(x1);
        const long double q = 2.0L * static_cast<long double>(x2) * kUnitScaleExt - 1.0L;
        s = p * p + q * q;
        x = x2;
        // s = 0 would divide by zero below; the polar method excludes it.
        if (s < 1.0L && s > 0.0L) break;
        if (attempt + 1 >= kMaxNormalAttempts) {
            m_randomSeed = x;
            db::Log(db::GAME_ID, "cDeterministicRand::GetNormalSingle: no draw from state %u", x);
            return mean;
        }
    }
    m_randomSeed = x;
    const long double factor = std::sqrt(-2.0L * std::log(s) / s);
    return static_cast<float>(static_cast<long double>(mean) + static_cast<long double>(deviation) * p * factor);
}

void cDeterministicRand::Serialize(Serializer& s)
{
    s.PushMeta("cDeterministicRand");
    s.Serialize(m_randomSeed, "m_randomSeed");
    s.PopMeta();
}
