#include "sim/sim_time.h"

#include <cmath>

namespace Sim {

namespace {

// The float just below 60 (0x426FFFFF). Multiplying by it rather than by 60
// keeps exactly one period in the sub-tick from carrying.
constexpr float kSimTimeTicksPerSecond = 59.999996f;

// Truncation toward zero that saturates instead of overflowing.
int64_t TruncateToInt64(double value)
{
    if (!(value == value)) return 0;
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace

sSimTime& sSimTime::operator+=(float seconds)
{
    // The sum and the carry are taken in double; only what is stored rounds to float.
    const double sub = static_cast<double>(mSubTickTime) + static_cast<double>(seconds);
    mSubTickTime = static_cast<float>(sub);
    const int64_t carry = TruncateToInt64(sub * static_cast<double>(kSimTimeTicksPerSecond));
    if (carry != 0) {
        mTick += static_cast<uint32_t>(carry);
        mSubTickTime = static_cast<float>(sub - static_cast<double>(carry) * static_cast<double>(kSimPeriod));
    }
    return *this;
}

sSimTime sSimTime::operator+(float seconds) const
{
    sSimTime result(mTick, mSubTickTime);
    result += seconds;
    return result;
}

float sSimTime::GetSeconds() const
{
    return static_cast<float>(static_cast<double>(mTick) * static_cast<double>(kSimPeriod) +
                              static_cast<double>(mSubTickTime));
}

void sSimTime::Serialize(BinaryWriter& out) const
{
    out.Write(mTick);
    out.Write(mSubTickTime);
}

void sSimTime::Deserialize(BinaryReader& in)
{
    mTick = in.ReadUInt32();
    mSubTickTime = in.ReadSingle();
}

void sSimTime::Serialize(Serializer& s)
{
    s.Serialize(mTick, "mTick");
    s.Serialize(mSubTickTime, "mSubTickTime");
}

}  // namespace Sim
