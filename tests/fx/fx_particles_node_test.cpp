// Emitter shapes and the particles node: particle data against an
// independent reference, the emission schedule, motion and the quads drawn.
#include "fx/fx_particles_node.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "fx_test_support.h"
#include "particle_reference.h"
#include "support/log_capture.h"

namespace {

using FX::FXParticlesNode;
using Index = FXParticlesNode::Index;

constexpr float kHalfPi = 1.5707964f;

// The corners and colours of the one-colour quads that particles draw.
struct ParticleGraphics : fxtest::Graphics {
    using fxtest::Graphics::Submit_Quad;
    struct Quad {
        std::array<Vect3, 4> corners;
        uint32_t colour;
        unsigned effect, technique;
        float value, hdrMultiply, hdrAdd;
    };
    std::vector<Quad> particleQuads;
    void Submit_Quad(unsigned e, unsigned t, const Vect3* c, const Vect2* uv, const Colour& colour, float v,
                     float m, float a) override
    {
        particleQuads.push_back({{c[0], c[1], c[2], c[3]}, colour.mColour, e, t, v, m, a});
        fxtest::Graphics::Submit_Quad(e, t, c, uv, colour, v, m, a);
    }
};

struct ParticleScene {
    ParticleGraphics graphics;
    FX::RenderBatch batch{0, &graphics};
    FX::FXSpawnParams spawn;
    FX::FXDynamicParams dynamic;
    void Draw(const FXParticlesNode& node, float t)
    {
        FX::RenderContext ctx(batch, spawn, dynamic, Vect3(), 1.0f, false);
        node.Render(ctx, t);
    }
};

std::unique_ptr<FXParticlesNode> Particles(const drfx::Particles& p, drfx::Trailer trailer,
                                           drfx::RenderHeader header = fxtest::GlowHeader())
{
    static FX::FXObjectData data("sparks");
    return fxtest::LoadNode<FXParticlesNode>(
        data, [&](drfx::Writer& w) { drfx::ParticlesNode(w, header, p, trailer); });
}

// Particles that stand still where they are born and live `life` seconds.
drfx::Particles Still(std::vector<float> times, float life)
{
    drfx::Particles p;
    p.emissionTimes = std::move(times);
    p.speed = drfx::FloatProperty::Constant(0.0f);
    p.minLife = p.maxLife = life;
    return p;
}

void ExpectNear(const Vect3& got, const particle_reference::Vec& want, const std::string& what)
{
    // Sines, cosines and exponentials may differ from the reference's in the last place.
    auto tolerance = [](float v) { return 2e-5f * (1.0f + std::fabs(v)); };
    EXPECT_NEAR(got.x, want.x, tolerance(want.x)) << what;
    EXPECT_NEAR(got.y, want.y, tolerance(want.y)) << what;
    EXPECT_NEAR(got.z, want.z, tolerance(want.z)) << what;
}

TEST(FXParticlesNodeTest, ParticleDataMatchesTheReferenceForEveryShapeAndDirection)
{
    int checked = 0;
    for (const auto& c : particle_reference::kParticles) {
        drfx::Particles p;
        p.emitter.shape = c.emitter.shape;
        p.emitter.direction = c.emitter.direction;
        p.emitter.surfaceOnly = c.emitter.surface;
        p.emitter.radius = drfx::FloatProperty::Constant(c.emitter.radius);
        p.emitter.halfWidth = c.emitter.hw;
        p.emitter.halfHeight = c.emitter.hh;
        p.emitter.halfDepth = c.emitter.hd;
        p.emitter.cone = c.emitter.cone;
        p.emitter.baseAngle = c.emitter.base;
        p.emitter.polarAngle = c.emitter.polar;
        p.emissionTimes = c.times.Vector();
        p.speed = drfx::FloatProperty::Constant(c.speed);
        p.minLife = c.minLife;
        p.maxLife = c.maxLife;
        p.minAngle = c.minAngle;
        p.maxAngle = c.maxAngle;
        p.minSpin = c.minSpin;
        p.maxSpin = c.maxSpin;
        auto node = Particles(p, {2, c.start, c.duration});
        ASSERT_NE(node, nullptr);
        for (const auto& want : c.particles) {
            const std::string what = "shape " + std::to_string(c.emitter.shape) + " direction " +
                                     std::to_string(c.emitter.direction) + (c.emitter.surface ? " surface" : "") +
                                     " seed " + std::to_string(want.seed) + " index " + std::to_string(want.index);
            FX::FXSpawnParams spawn;
            spawn.m_rand.SetSeed(want.seed);
            FX::ParticleData got;
            node->CalculateParticleData(spawn, want.index, got);
            EXPECT_EQ(got.mBirthTime, want.birth) << what;
            EXPECT_EQ(got.mLifeTime, want.life) << what;
            EXPECT_EQ(got.mStartAngle, want.angle) << what;
            EXPECT_EQ(got.mSpinSpeed, want.spin) << what;
            ExpectNear(got.mPosition, want.position, what + " position");
            ExpectNear(got.mVelocity, want.velocity, what + " velocity");
            // Within the first cycle the drawing cache holds the same particle.
            if (want.index < c.times.count) {
                const FX::ParticleData& cached = node->GetParticleData(spawn, want.index);
                EXPECT_EQ(cached.mLifeTime, got.mLifeTime) << what;
                EXPECT_EQ(cached.mPosition, got.mPosition) << what;
                EXPECT_EQ(cached.mVelocity, got.mVelocity) << what;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6 * 6 * 2 * 3);
}

TEST(FXParticlesNodeTest, PositionsWithAndWithoutDragMatchTheReference)
{
    auto node = Particles(Still({0.0f}, 1.0f), {2, 0, 1});
    ASSERT_NE(node, nullptr);
    for (const auto& m : particle_reference::kMotion) {
        node->mMotion.mAcceleration = Vect3(m.acceleration.x, m.acceleration.y, m.acceleration.z);
        node->mMotion.mDrag = m.drag;
        FX::ParticleData d;
        d.mPosition = Vect3(m.start.x, m.start.y, m.start.z);
        d.mVelocity = Vect3(m.velocity.x, m.velocity.y, m.velocity.z);
        ExpectNear(node->CalculateParticlePosition(d, m.age), m.position,
                   "drag " + std::to_string(m.drag) + " age " + std::to_string(m.age));
    }
}

TEST(FXParticlesNodeTest, BirthCountsMatchTheReference)
{
    FXParticlesNode node;
    for (const auto& c : particle_reference::kIndices) {
        node.mLifeMode = c.mode;
        node.mDuration = c.duration;
        node.mEmissionTimes = c.times.Vector();
        EXPECT_EQ(node.CalculateParticleIndex(c.x), c.count)
            << "mode " << c.mode << " duration " << c.duration << " x " << c.x;
    }
}

TEST(FXParticlesNodeTest, ScheduleEdgeCases)
{
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<float> times;
        float maxLife, t, emitterDuration;
        Index first, last;
    };
    constexpr float kNever = FLT_MAX;
    const Case cases[] = {
        {"two cycles and a quarter", 2, {0, 0.5f}, 1, 2.25f, kNever, 3, 5},
        {"a single pass never emits past its duration", 0, {0, 0.5f, 1.5f}, 1, 10, kNever, 2, 2},
        {"a single pass at its end", 0, {0, 0.5f, 1.5f}, 1, 1, kNever, 0, 2},
        {"forever repeats like a loop", 1, {0, 0.5f}, 1, 2.25f, kNever, 3, 5},
        {"an emitter duration stops births", 2, {0, 0.5f}, 1.5f, 3.9f, 3, 5, 6},
        {"without it they go on", 2, {0, 0.5f}, 1.5f, 3.9f, kNever, 5, 8},
        {"before the first birth", 2, {0.25f}, 1, 0.1f, kNever, 0, 0},
        {"a huge time saturates", 2, {0, 0.5f}, 1, 3e38f, kNever, FXParticlesNode::kMaxIndex,
         FXParticlesNode::kMaxIndex},
        {"no time at all", 2, {0, 0.5f}, 1, NAN, kNever, 0, 0},
    };
    for (const Case& c : cases) {
        drfx::Particles p = Still(c.times, c.maxLife);
        auto node = Particles(p, {c.mode, 0, 1});
        ASSERT_NE(node, nullptr) << c.what;
        FX::FXDynamicParams dynamic;
        if (c.emitterDuration != kNever) dynamic.SetEmitterDuration(c.emitterDuration);
        Index first = -1, last = -1;
        node->CalculateParticleIndices(dynamic, c.t, first, last);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
    }
}

TEST(FXParticlesNodeTest, IsAliveRules)
{
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<float> times;
        float life, t, emitterDuration;
        bool alive;
    };
    const Case cases[] = {
        {"no emission times", 2, {}, 1, 0.5f, FLT_MAX, false},
        {"born and living", 0, {0.25f}, 1, 0.5f, FLT_MAX, true},
        {"a single pass past its last life", 0, {0.25f}, 1, 2.01f, FLT_MAX, false},
        {"before the first birth at time 0", 0, {0.25f}, 1, 0.0f, FLT_MAX, true},
        // Only the moment of spawning counts as alive before the first birth.
        {"before the first birth later on", 2, {0.25f}, 1, 0.1f, FLT_MAX, false},
        {"a stopped emitter once its particles died", 2, {0, 0.5f}, 1.5f, 4.6f, 3, false},
        {"a stopped emitter while they live", 2, {0, 0.5f}, 1.5f, 3.9f, 3, true},
    };
    for (const Case& c : cases) {
        auto node = Particles(Still(c.times, c.life), {c.mode, 0, 1});
        ASSERT_NE(node, nullptr) << c.what;
        FX::FXDynamicParams dynamic;
        dynamic.SetEmitterDuration(c.emitterDuration);
        EXPECT_EQ(node->IsAlive(dynamic, c.t), c.alive) << c.what;
    }
}

TEST(FXParticlesNodeTest, EmitterShapeEdgeCases)
{
    using namespace EmitterShapeUtil;
    {
        // A circle of radius 0 on its outline still has a radius.
        EmitterSettings s;
        s.mShape = kCircle;
        s.mSurfaceOnly = true;
        s.mDirectionMode = kOutward;
        cDeterministicRand rand(12345);
        Vect3 position, direction;
        GetEmissionParameters(s, position, direction, 0.0f, rand);
        EXPECT_NEAR(std::sqrt(position.x * position.x + position.y * position.y), kMinCircleRadius, 1e-9f);
        EXPECT_NEAR(std::sqrt(direction.x * direction.x + direction.y * direction.y), 1.0f, 1e-6f);
    }
    {
        // A generator stuck at state 0 never finds a point inside the ball:
        // the search gives up and the particle starts at the centre, going up.
        EmitterSettings s;
        s.mShape = kSphere;
        s.mDirectionMode = kOutward;
        s.mRadius = std::make_unique<FX::FXConstantProperty<float>>();
        cDeterministicRand rand(0);
        Vect3 position(9, 9, 9), direction;
        GetEmissionParameters(s, position, direction, 0.0f, rand);
        EXPECT_EQ(position, Vect3(0, 0, 0));
        EXPECT_EQ(direction, Vect3(0, 0, 1));
    }
    {
        // A shape past the known ones draws nothing and leaves the defaults.
        EmitterSettings s;
        s.mShape = 9;
        cDeterministicRand rand(77);
        Vect3 position(1, 1, 1), direction;
        GetEmissionParameters(s, position, direction, 0.0f, rand);
        EXPECT_EQ(rand.GetSeed(), 77u);
        EXPECT_EQ(position, Vect3(0, 0, 0));
        EXPECT_EQ(direction, Vect3(0, 0, 1));
    }
}

TEST(FXParticlesNodeTest, SpeedKeyedFromTimeZeroLeavesTheFirstParticleAtTheOrigin)
{
    drfx::Particles p;
    p.emissionTimes = {0.0f, 0.25f, 0.5f, 0.75f};
    p.emitter.shape = 1;
    p.emitter.radius = drfx::FloatProperty::Constant(10.0f);
    p.speed = drfx::FloatProperty::Keyed({{0.0f, 5.0f}, {1.0f, 50.0f}});
    auto node = Particles(p, {2, 0, 1});
    ASSERT_NE(node, nullptr);
    FX::FXSpawnParams spawn;
    spawn.m_rand.SetSeed(99);
    const FX::ParticleData& first = node->GetParticleData(spawn, 0);
    EXPECT_EQ(first.mPosition, Vect3());
    EXPECT_EQ(first.mVelocity, Vect3());
    // ...in every cycle, since drawing repeats the first cycle.
    EXPECT_EQ(&node->GetParticleData(spawn, 8), &first);
    const FX::ParticleData& second = node->GetParticleData(spawn, 1);
    EXPECT_GT(std::sqrt(second.mPosition.x * second.mPosition.x + second.mPosition.y * second.mPosition.y), 0.0f);
    // Cone straight up: speed 5 + 45 x 0.25 along z.
    EXPECT_EQ(second.mVelocity, Vect3(0, 0, 16.25f));
}

TEST(FXParticlesNodeTest, DrawsEachLivingParticleAsAQuadOfItsSize)
{
    drfx::Particles p = Still({0.0f, 0.5f}, 0.75f);
    p.colour = drfx::VectorProperty::Constant(Vect3(0.5f, 1.0f, 0.0f));
    p.billboard.width = drfx::FloatProperty::Constant(2.0f);
    p.billboard.height = drfx::FloatProperty::Constant(4.0f);
    p.billboard.shaderValue = drfx::FloatProperty::Constant(0.25f);
    drfx::RenderHeader h = fxtest::GlowHeader();
    h.alpha = drfx::FloatProperty::Lerp(1.0f, 0.0f);  // over the particle's age
    ParticleScene scene;
    scene.spawn.m_xform(0, 3) = 100;
    scene.spawn.m_xform(1, 3) = 50;
    auto node = Particles(p, {2, 0, 1}, h);
    ASSERT_NE(node, nullptr);
    // At 0.6 the particle of 0 (age 0.6) and the one of 0.5 (age 0.1) live.
    scene.Draw(*node, 0.6f);
    ASSERT_EQ(scene.graphics.particleQuads.size(), 2u);
    const Vect3 want[4] = {{99, 52, 0}, {101, 52, 0}, {101, 48, 0}, {99, 48, 0}};
    for (const auto& q : scene.graphics.particleQuads) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(q.corners[i], want[i]) << "corner " << i;
        EXPECT_EQ(q.effect, 0u);
        EXPECT_EQ(q.technique, 5u);
        EXPECT_EQ(q.value, 0.25f);
    }
    // Colour: node colour (white) times particle colour, alpha over the age fraction.
    const float ages[] = {0.6f, 0.6f - 0.5f};
    for (size_t i = 0; i < 2; ++i) {
        const float q = ages[i] / 0.75f;
        EXPECT_EQ(scene.graphics.particleQuads[i].colour, Colour(0.5f, 1.0f, 0.0f, 1.0f - q).mColour);
    }
}

TEST(FXParticlesNodeTest, OrientationFollowsSpinOrMotion)
{
    struct Case {
        const char* what;
        bool align;
        float stretch, startAngle, speed;
        Vect3 offsets[4];  // corners minus the particle's position
    };
    // Width 2, height 4. Turned a quarter: the quad's y axis points along -x.
    const Case cases[] = {
        {"a start angle of a quarter turn", false, 0, kHalfPi, 0, {{-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}, {2, -1, 0}}},
        // Moving along +x: the y axis follows the motion.
        {"aligned to motion", true, 0, 0, 100, {{2, 1, 0}, {2, -1, 0}, {-2, -1, 0}, {-2, 1, 0}}},
        // 2 units in the last 0.02 s with stretch 0.5: twice as long.
        {"aligned and stretched", true, 0.5f, 0, 100, {{4, 1, 0}, {4, -1, 0}, {-4, -1, 0}, {-4, 1, 0}}},
    };
    for (const Case& c : cases) {
        drfx::Particles p = Still({0.0f}, 1.0f);
        p.speed = drfx::FloatProperty::Constant(c.speed);
        p.emitter.polarAngle = kHalfPi;  // point shape, cone straight along +x
        p.alignToMotion = c.align;
        p.stretch = c.stretch;
        p.minAngle = p.maxAngle = c.startAngle;
        p.billboard.width = drfx::FloatProperty::Constant(2.0f);
        p.billboard.height = drfx::FloatProperty::Constant(4.0f);
        auto node = Particles(p, {0, 0, 1});
        ASSERT_NE(node, nullptr) << c.what;
        ParticleScene scene;
        scene.Draw(*node, 0.5f);
        ASSERT_EQ(scene.graphics.particleQuads.size(), 1u) << c.what;
        const Vect3 centre(c.speed * 0.5f, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const Vect3 got = scene.graphics.particleQuads[0].corners[i] - centre;
            EXPECT_NEAR(got.x, c.offsets[i].x, 1e-4f) << c.what << " corner " << i;
            EXPECT_NEAR(got.y, c.offsets[i].y, 1e-4f) << c.what << " corner " << i;
        }
    }
}

TEST(FXParticlesNodeTest, ParticlesStayWhereTheEmitterWasAtTheirBirth)
{
    drfx::Particles p = Still({0.0f, 0.5f}, 2.0f);
    auto node = Particles(p, {2, 0, 1});
    ASSERT_NE(node, nullptr);
    ParticleScene scene;
    // The emitter moved from x 0 at time 0 to x 100 at time 1.
    scene.dynamic.m_path = {{Vect2(0, 0), 0.0f}, {Vect2(100, 0), 1.0f}};
    scene.Draw(*node, 1.01f);
    // Born at 0, 0.5 and 1: at x 0, 50 and 100.
    ASSERT_EQ(scene.graphics.particleQuads.size(), 3u);
    const float xs[] = {0, 50, 100};
    for (size_t i = 0; i < 3; ++i) {
        const auto& c = scene.graphics.particleQuads[i].corners;
        EXPECT_NEAR((c[0].x + c[2].x) / 2, xs[i], 1e-4f) << "particle " << i;
    }
}

TEST(FXParticlesNodeTest, CyclesRepeatTheFirstCycleOneDurationApart)
{
    drfx::Particles p;
    p.emissionTimes = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f};
    p.emitter.shape = 4;
    p.emitter.direction = 2;
    p.emitter.halfWidth = p.emitter.halfHeight = p.emitter.halfDepth = 20;
    p.speed = drfx::FloatProperty::Constant(30.0f);
    p.minLife = 0.3f;
    p.maxLife = 0.9f;
    p.minSpin = -2;
    p.maxSpin = 2;
    auto node = Particles(p, {2, 0, 1});
    ASSERT_NE(node, nullptr);
    // Particle i and i + n are the same particle.
    FX::FXSpawnParams spawn;
    for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(&node->GetParticleData(spawn, i), &node->GetParticleData(spawn, i + 5));
    ParticleScene a, b;
    a.Draw(*node, 3.35f);
    b.Draw(*node, 4.35f);
    ASSERT_FALSE(a.graphics.particleQuads.empty());
    ASSERT_EQ(a.graphics.particleQuads.size(), b.graphics.particleQuads.size());
    for (size_t q = 0; q < a.graphics.particleQuads.size(); ++q) {
        for (int i = 0; i < 4; ++i) {
            const Vect3 d = a.graphics.particleQuads[q].corners[i] - b.graphics.particleQuads[q].corners[i];
            EXPECT_NEAR(d.x, 0, 1e-3f);
            EXPECT_NEAR(d.y, 0, 1e-3f);
        }
    }
}

TEST(FXParticlesNodeTest, EachSeedDrawsItsOwnParticlesWhateverWasDrawnBefore)
{
    drfx::Particles p;
    p.emissionTimes = {0.0f, 0.1f, 0.2f, 0.3f};
    p.emitter.shape = 3;
    p.emitter.radius = drfx::FloatProperty::Constant(25);
    p.minLife = p.maxLife = 2.0f;
    auto node = Particles(p, {2, 0, 1});
    ASSERT_NE(node, nullptr);
    auto draw = [&](uint32_t seed) {
        ParticleScene scene;
        scene.spawn.m_rand.SetSeed(seed);
        scene.Draw(*node, 0.5f);
        std::vector<Vect3> corners;
        for (const auto& q : scene.graphics.particleQuads) corners.insert(corners.end(), q.corners.begin(), q.corners.end());
        return corners;
    };
    const auto first = draw(1);
    const auto other = draw(2);
    EXPECT_NE(first, other);
    EXPECT_EQ(draw(1), first);
}

TEST(FXParticlesNodeTest, ShadingChoicesOfTheNode)
{
    struct Case {
        const char* what;
        std::string effectFile;
        int32_t mode;
        bool textured;
        unsigned effect;
        size_t quads;
        uint32_t colour;
    };
    const Case cases[] = {
        {"erosion draws as particle alpha erode", "Erosion.fxc", 2, true, 3, 1, Colour(1, 1, 1, 1).mColour},
        {"particle alpha erode stays", "ParticleAlphaErode.fxc", 2, true, 3, 1, Colour(1, 1, 1, 1).mColour},
        // Forever has no normalised time: the node's colour lerp is taken at its end.
        {"forever draws with phase 1", "default.fxc", 1, true, 0, 1, Colour(0.5f, 0.5f, 0.5f, 1).mColour},
        {"without textures nothing is drawn", "default.fxc", 2, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        drfx::RenderHeader h = fxtest::GlowHeader();
        h.effectFile = c.effectFile;
        if (!c.textured) h.textures.clear();
        if (c.mode == 1) h.colour = drfx::VectorProperty::Lerp(Vect3(1, 1, 1), Vect3(0.5f, 0.5f, 0.5f));
        auto node = Particles(Still({0.0f}, 1.0f), {c.mode, 0, 1}, h);
        ASSERT_NE(node, nullptr) << c.what;
        ParticleScene scene;
        scene.Draw(*node, 0.5f);
        ASSERT_EQ(scene.graphics.particleQuads.size(), c.quads) << c.what;
        if (c.quads == 0) continue;
        EXPECT_EQ(scene.graphics.particleQuads[0].effect, c.effect) << c.what;
        EXPECT_EQ(scene.graphics.particleQuads[0].colour, c.colour) << c.what;
    }
}

TEST(FXParticlesNodeTest, DrawsNoMoreThanTheCapInOneFrame)
{
    std::vector<float> times(FXParticlesNode::kMaxDrawnPerFrame + 500);
    for (size_t i = 0; i < times.size(); ++i) times[i] = float(i) / float(times.size());
    auto node = Particles(Still(times, 10.0f), {2, 0, 1});
    ASSERT_NE(node, nullptr);
    ParticleScene scene;
    scene.Draw(*node, 0.9999f);
    EXPECT_EQ(scene.graphics.particleQuads.size(), size_t(FXParticlesNode::kMaxDrawnPerFrame));
}

TEST(FXParticlesNodeTest, DebugDrawingOutlinesTheEmitter)
{
    struct Case {
        const char* what;
        int32_t shape;
        size_t lines;
    };
    // A circle of radius 10 has trunc(10 x 1.2566371) = 12 segments.
    const Case cases[] = {{"point", 0, 4}, {"circle", 1, 12}, {"rectangle", 2, 4}, {"sphere", 3, 36},
                          {"box", 4, 12},  {"none", 8, 0}};
    for (const Case& c : cases) {
        drfx::Particles p = Still({0.0f}, 1.0f);
        p.emitter.shape = c.shape;
        p.emitter.radius = drfx::FloatProperty::Constant(10);
        p.emitter.halfWidth = p.emitter.halfHeight = p.emitter.halfDepth = 5;
        auto node = Particles(p, {2, 0, 1});
        ASSERT_NE(node, nullptr) << c.what;
        ParticleScene scene;
        FX::RenderContext ctx(scene.batch, scene.spawn, scene.dynamic, Vect3(), 1.0f, true);
        node->DebugRender(ctx, 0.5f);
        EXPECT_EQ(scene.batch.GetLines().size(), c.lines) << c.what;
        for (const auto& line : scene.batch.GetLines()) EXPECT_EQ(line.colour.mColour, Colour::GREEN.mColour);
        // Drawing the node never draws the emitter.
        scene.batch.Resolve();
        node->RenderNode(ctx, 0.5f);
        EXPECT_TRUE(scene.batch.GetLines().empty()) << c.what;
    }
}

TEST(FXParticlesNodeTest, DamagedRecordsFailToLoad)
{
    test_support::LogCapture log(db::LOAD_ID);
    {
        drfx::Particles p = Still({0.0f}, 1.0f);
        p.overrideCount = true;
        p.countOverride = 0x40000000u;  // a billion times: far more than the record holds
        bool failedReader = false;
        EXPECT_EQ(Particles(p, {2, 0, 1}), nullptr);
        EXPECT_TRUE(log.Contains("emission times do not fit"));
        FX::FXObjectData data("sparks");
        fxtest::LoadNode<FXParticlesNode>(
            data, [&](drfx::Writer& w) { drfx::ParticlesNode(w, fxtest::GlowHeader(), p, {2, 0, 1}); },
            &failedReader);
        EXPECT_TRUE(failedReader);
    }
    // Every cut of a whole record fails.
    drfx::Writer w;
    drfx::ParticlesNode(w, fxtest::GlowHeader(), Still({0.0f, 0.5f}, 1.0f), {2, 0, 1});
    const drfx::Bytes whole = w.Take();
    FX::FXObjectData data("sparks");
    for (size_t cut = 4; cut < whole.size(); ++cut) {
        const drfx::Bytes bytes(whole.begin(), whole.begin() + long(cut));
        BinaryReaderChecked in(bytes);
        in.ReadBytes(4);
        FXParticlesNode node;
        EXPECT_FALSE(node.LoadNode(data, in, 3, false)) << "cut at " << cut;
    }
    BinaryReaderChecked in(whole);
    in.ReadBytes(4);
    FXParticlesNode node;
    EXPECT_TRUE(node.LoadNode(data, in, 3, false));
    EXPECT_EQ(in.BytesLeft(), 0u);
}

}  // namespace
