#include "graphics/deformer.h"

#include <cctype>
#include <cmath>
#include <string>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/effect.h"

float Deformer::Evaluate(const Util::KeyframedEnvelope<float>& envelope, float t)
{
    const auto& points = envelope.mPoints;
    if (points.empty()) return 0;
    size_t i = 0;
    while (i < points.size() && points[i].mTime < t) ++i;
    if (i == 0) return points.front().mValue;
    if (i == points.size()) return points.back().mValue;
    const auto& a = points[i - 1];
    const auto& b = points[i];
    float f = (t - a.mTime) / (b.mTime - a.mTime);
    if (!(f >= 0)) f = 0;  // also catches equal times (NaN)
    if (f > 1) f = 1;
    return f * b.mValue + (1 - f) * a.mValue;
}

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

Mat4 AnglesMatrix(float x, float y, float z)
{
    const float a = -x * kDegreesToRadians, b = -y * kDegreesToRadians, c = -z * kDegreesToRadians;
    Mat4 rx, ry, rz;
    rx(1, 1) = std::cos(a);
    rx(1, 2) = -std::sin(a);
    rx(2, 1) = std::sin(a);
    rx(2, 2) = std::cos(a);
    ry(0, 0) = std::cos(b);
    ry(0, 2) = std::sin(b);
    ry(2, 0) = -std::sin(b);
    ry(2, 2) = std::cos(b);
    rz(0, 0) = std::cos(c);
    rz(0, 1) = -std::sin(c);
    rz(1, 0) = std::sin(c);
    rz(1, 1) = std::cos(c);
    rx *= ry;
    rx *= rz;
    return rx;
}

// A count that cannot fit in what is left, at minBytes an element, is refused.
bool Fits(BinaryReader& in, uint64_t count, size_t minBytes)
{
    return !in.mFailed && in.CheckCount(count, minBytes);
}

}  // namespace

bool Deformer::Deserialize(BinaryReader& in, Rendering::Effect* effect)
{
    mParameters.clear();
    const uint32_t blocks = in.ReadUInt32();
    // Smallest block: an empty name, float and game parameter counts, three angles.
    if (!Fits(in, blocks, 1 + 8 + 12)) {
        db::Log(db::LOAD_ID, "Deformer record: parameter count %u does not fit the data", blocks);
        return false;
    }
    for (uint32_t b = 0; b < blocks; ++b) {
        ShaderParameterData block;
        const std::string name = in.ReadString();
        block.floatCount = in.ReadUInt32();
        block.handle = effect ? effect->GetParameterHandle(name.c_str()) : 0;
        const uint32_t games = in.ReadUInt32();
        bool ok = !in.mFailed && block.floatCount <= kMaxFloatCount && Fits(in, games, 8);
        for (uint32_t g = 0; ok && g < games; ++g) {
            GameParameterData game;
            const uint32_t envelopes = in.ReadUInt32();
            ok = Fits(in, envelopes, 4);
            for (uint32_t e = 0; ok && e < envelopes; ++e) {
                Util::KeyframedEnvelope<float> envelope;
                const int32_t points = in.ReadInt32();
                ok = !in.mFailed && points >= 0 && Fits(in, uint32_t(points), 8);
                for (int32_t p = 0; ok && p < points; ++p) {
                    const float time = in.ReadSingle();
                    const float value = in.ReadSingle();
                    envelope.mPoints.push_back({time, value});
                }
                if (ok) game.envelopes.push_back(std::move(envelope));
            }
            const uint32_t constants = ok ? in.ReadUInt32() : 0;
            ok = ok && Fits(in, constants, 4);
            for (uint32_t k = 0; ok && k < constants; ++k) game.constants.push_back(in.ReadSingle());
            if (ok) block.gameParameters.push_back(std::move(game));
        }
        const float x = in.ReadSingle(), y = in.ReadSingle(), z = in.ReadSingle();
        if (!ok || in.mFailed) {
            db::Log(db::LOAD_ID, "Deformer record: parameter block %u of %u (\"%s\") is damaged; %u kept", b, blocks,
                    name.c_str(), b);
            return false;
        }
        mMatrix = AnglesMatrix(x, y, z);
        mParameters.push_back(std::move(block));
    }
    return InternalDeserialize(in, effect);
}

std::vector<float> Deformer::BuildParameterValues(size_t block, float time) const
{
    const ShaderParameterData& p = mParameters.at(block);
    std::vector<float> values(p.floatCount, 0.0f);
    // The float count bounds every write, the matrix's included.
    auto put = [&](size_t at, float v) {
        if (at < values.size()) values[at] = v;
    };
    for (size_t i = 0; i < 16; ++i) put(i, mMatrix.m[i]);
    size_t position = 16;
    for (const GameParameterData& g : p.gameParameters) {
        for (const auto& envelope : g.envelopes) {
            if (!envelope.mPoints.empty()) put(position, Evaluate(envelope, time));
            ++position;
        }
        for (float c : g.constants) put(position++, c);
    }
    return values;
}

void Deformer::SetEffectParameters(float time, Rendering::Effect* effect)
{
    for (size_t b = 0; b < mParameters.size(); ++b) {
        const std::vector<float> values = BuildParameterValues(b, time);
        if (effect) effect->Set(mParameters[b].handle, unsigned(values.size()), values.data());
    }
}

const char* const PinchDeformer::mFactoryName = "pinch";
const char* const TwistDeformer::mFactoryName = "twist";
const char* const FlareDeformer::mFactoryName = "flare";

std::shared_ptr<Deformer> PinchDeformer::Create()
{
    return std::make_shared<PinchDeformer>();
}
std::shared_ptr<Deformer> TwistDeformer::Create()
{
    return std::make_shared<TwistDeformer>();
}
std::shared_ptr<Deformer> FlareDeformer::Create()
{
    return std::make_shared<PinchDeformer>();
}

DeformerFactory::DeformerFactory()
{
    const std::pair<const char*, Creator> kinds[] = {
        {TwistDeformer::mFactoryName, &TwistDeformer::Create},
        {PinchDeformer::mFactoryName, &PinchDeformer::Create},
        {FlareDeformer::mFactoryName, &FlareDeformer::Create},
    };
    for (const auto& [name, creator] : kinds) mCreators.emplace(Util::HashI(name), creator);
}

const DeformerFactory::Creator* DeformerFactory::Find(uint32_t kindHash) const
{
    auto it = mCreators.find(kindHash);
    return it == mCreators.end() ? nullptr : &it->second;
}

std::shared_ptr<Deformer> DeformerFactory::Create(const char* kind) const
{
    const Creator* c = kind ? Find(Util::HashI(kind)) : nullptr;
    return c ? (*c)() : nullptr;
}
