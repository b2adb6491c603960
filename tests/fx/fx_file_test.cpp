// Effect files: the reader of whole files, the node factory and the group
// nodes (root and the three transformers).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "fx/fx_group_nodes.h"
#include "fx/fx_node_factory.h"
#include "fx/fx_shape_nodes.h"
#include "fx/fx_texture_banks.h"
#include "fx_test_support.h"
#include "support/log_capture.h"

namespace {

using fxtest::Scene;

drfx::Billboard Square(float size)
{
    drfx::Billboard b;
    b.width = drfx::FloatProperty::Constant(size);
    b.height = drfx::FloatProperty::Constant(size);
    return b;
}

// A file of one ROOT (mode 3) holding one billboard.
drfx::Bytes SimpleFile(const std::string& name = "sparks", int32_t version = 3)
{
    drfx::Writer w;
    w.FileHeader(name, version);
    drfx::BeginRoot(w, 1);
    w.BillboardNode(fxtest::GlowHeader(), Square(2), {0, 0, 1});
    drfx::EndGroup(w, {3, 0, 0});
    return w.Take();
}

std::unique_ptr<FX::FXObjectData> Load(const drfx::Bytes& bytes, FX::FXTextureBanks* banks = nullptr,
                                       FX::FXAnimationLibrary* animations = nullptr)
{
    BinaryReaderChecked in(bytes);
    return FX::FXObjectData::Load(in, false, banks, animations);
}

TEST(FXFileTest, ReaderTable)
{
    struct Case {
        const char* what;
        drfx::Bytes bytes;
        bool loads;
        const char* logged;  // a LOAD line it must write, or null for none at all
    };
    drfx::Bytes badMagic = SimpleFile();
    badMagic[3] = 'Y';
    drfx::Bytes rott;
    {
        drfx::Writer w;
        w.FileHeader("sparks");
        w.Tag("ROTT");
        w.Int(0);
        w.WriteTrailer({3, 0, 0});
        rott = w.Take();
    }
    drfx::Bytes empty;
    {
        drfx::Writer w;
        w.FileHeader("sparks");
        drfx::BeginRoot(w, 0);
        drfx::EndGroup(w, {2, 0, 1});
        empty = w.Take();
    }
    const drfx::Bytes whole = SimpleFile();
    const Case cases[] = {
        {"whole file", whole, true, nullptr},
        {"fourth magic byte", badMagic, false, nullptr},
        {"three bytes", drfx::Bytes(whole.begin(), whole.begin() + 3), false, nullptr},
        {"version 2", SimpleFile("sparks", 2), false, "Failed to load FX : incorrect version 2, expecting version 3."},
        {"version 4", SimpleFile("sparks", 4), false, "Failed to load FX : incorrect version 4, expecting version 3."},
        {"ROTT root", rott, false, nullptr},
        {"ROOT of no children", empty, true, nullptr},
        {"ends inside the last trailer", drfx::Bytes(whole.begin(), whole.end() - 1), false, nullptr},
        {"ends at the last trailer", drfx::Bytes(whole.begin(), whole.end() - 12), false, nullptr},
        {"ends inside the header", drfx::Bytes(whole.begin(), whole.begin() + 9), false, nullptr},
    };
    for (const Case& c : cases) {
        test_support::LogCapture log(db::LOAD_ID);
        const auto data = Load(c.bytes);
        EXPECT_EQ(data != nullptr, c.loads) << c.what;
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        } else if (!c.loads) {
            EXPECT_EQ(log.Count(), 0u) << c.what;
        }
    }
}

TEST(FXFileTest, AWholeFileKeepsItsNameTreeAndTrailers)
{
    const auto data = Load(SimpleFile("Sparks"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetName(), "Sparks");
    EXPECT_EQ(data->GetNameHash(), Util::HashI("sparks"));
    EXPECT_EQ(data->mTextureBankHash, 0u);
    const auto* root = dynamic_cast<const FX::FXRootNode*>(data->GetRoot());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mLifeMode, 3);
    ASSERT_EQ(root->mChildren.Size(), 1u);
    const auto* bill = dynamic_cast<const FX::FXBillboardNode*>(root->mChildren[0]);
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->mDuration, 1.0f);

    // An empty root: its trailer follows the count directly.
    drfx::Writer w;
    w.FileHeader("e");
    drfx::BeginRoot(w, 0);
    drfx::EndGroup(w, {2, 0.5f, 4});
    const auto empty = Load(w.Take());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetRoot()->mLifeMode, 2);
    EXPECT_EQ(empty->GetRoot()->mStart, 0.5f);
    EXPECT_EQ(empty->GetRoot()->mDuration, 4.0f);
}

TEST(FXFileTest, PropertyKindsWithoutValuesStayAbsentAndTheRecordStaysInStep)
{
    drfx::RenderHeader h = fxtest::GlowHeader();
    h.colour = drfx::VectorProperty::Absent(0);
    h.alpha = drfx::FloatProperty::Absent(7);
    h.hdrAdd = drfx::FloatProperty::Constant(0.25f);
    h.blend = 5;
    drfx::Writer w;
    w.FileHeader("sparks");
    drfx::BeginRoot(w, 1);
    w.BillboardNode(h, Square(3), {0, 0, 2});
    drfx::EndGroup(w, {3, 0, 0});
    const auto data = Load(w.Take());
    ASSERT_NE(data, nullptr);
    const auto* root = static_cast<const FX::FXRootNode*>(data->GetRoot());
    const auto* bill = static_cast<const FX::FXBillboardNode*>(root->mChildren[0]);
    EXPECT_EQ(bill->mColour, nullptr);
    EXPECT_EQ(bill->mAlpha, nullptr);
    ASSERT_NE(bill->mHDRAdd, nullptr);
    EXPECT_EQ(bill->mBlendMode, 5);
    EXPECT_EQ(bill->mTextures.size(), 1u);
    EXPECT_EQ(bill->mDuration, 2.0f);
    const FX::FXRenderNode::Shading s = bill->Evaluate(0.5f);
    EXPECT_EQ(s.alpha, 1.0f);  // the default survives
    EXPECT_EQ(s.hdrAdd, 0.25f);
}

TEST(FXFileTest, AFailingChildIsSkippedAndTheListGoesOn)
{
    drfx::Writer w;
    w.FileHeader("sparks");
    drfx::BeginRoot(w, 3);
    w.BillboardNode(fxtest::GlowHeader(), Square(2), {0, 0, 1});
    w.Tag("ZZZZ");  // a record the factory does not know: only its tag is read
    drfx::Ring ring;
    ring.radius = {{0, 5}};
    w.RingNode(fxtest::GlowHeader(), ring, {2, 0, 1});
    drfx::EndGroup(w, {3, 0, 0});
    const auto data = Load(w.Take());
    ASSERT_NE(data, nullptr);
    const auto* root = static_cast<const FX::FXRootNode*>(data->GetRoot());
    ASSERT_EQ(root->mChildren.Size(), 2u);
    EXPECT_NE(dynamic_cast<const FX::FXBillboardNode*>(root->mChildren[0]), nullptr);
    EXPECT_NE(dynamic_cast<const FX::FXRingNode*>(root->mChildren[1]), nullptr);
}

TEST(FXFileTest, FactoryKnowsItsTagsAndRefusesTheRest)
{
    for (const char* tag : {"ROOT", "TRAN", "TRN2", "CIRC", "BILL", "RING", "TAIL"})
        EXPECT_NE(FX::FXNodeFactory::Make(tag), nullptr) << tag;
    for (const char* tag : {"ROTT", "root", "TRN3", "ZZZZ"}) EXPECT_EQ(FX::FXNodeFactory::Make(tag), nullptr) << tag;
}

TEST(FXFileTest, CountsAndNestingAreBounded)
{
    // A child count far beyond the bytes left fails the file before any allocation.
    drfx::Writer lying;
    lying.FileHeader("sparks");
    drfx::BeginRoot(lying, 0x7FFFFFFF);
    drfx::EndGroup(lying, {3, 0, 0});
    EXPECT_EQ(Load(lying.Take()), nullptr);

    // Groups nest up to 64 deep; one more fails the file.
    for (int depth : {FX::FXNodeFactory::kMaxDepth, FX::FXNodeFactory::kMaxDepth + 1}) {
        drfx::Writer w;
        w.FileHeader("deep");
        for (int i = 0; i < depth; ++i) drfx::BeginRoot(w, i + 1 < depth ? 1 : 0);
        for (int i = 0; i < depth; ++i) drfx::EndGroup(w, {2, 0, 1});
        test_support::LogCapture log(db::LOAD_ID);
        EXPECT_EQ(Load(w.Take()) != nullptr, depth <= FX::FXNodeFactory::kMaxDepth) << depth;
    }
}

TEST(FXFileTest, ShortStringsHoldAtMost255BytesAndLongerOnesRejectTheFile)
{
    for (size_t length : {size_t(255), size_t(256)}) {
        const std::string file(length, 'f');
        drfx::RenderHeader h;
        h.textures = {drfx::Texture::Animated(file, "", 1)};
        drfx::Writer w;
        w.FileHeader("sparks");
        drfx::BeginRoot(w, 1);
        w.BillboardNode(h, Square(1), {0, 0, 1});
        drfx::EndGroup(w, {3, 0, 0});
        fxtest::FakeAnimations animations;
        test_support::LogCapture log(db::LOAD_ID);
        const auto data = Load(w.Take(), nullptr, &animations);
        if (length == 255) {
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(animations.loads.size(), 1u);
            EXPECT_EQ(animations.loads[0], "sparks Animations/" + file + ".canim 0");
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_TRUE(animations.loads.empty());
            EXPECT_TRUE(log.Contains("longer than its 255-byte limit"));
        }
    }
}

struct FakeBanks : FX::FXTextureBanks {
    std::vector<std::string> loads;
    std::vector<uint32_t> unloads;
    void LoadTextureDefs(const char* name, const char* xml, unsigned size, uint32_t& hash, bool reload) override
    {
        loads.push_back(std::string(name) + "|" + std::string(xml, size) + "|" + (reload ? "1" : "0"));
        hash = 0x1234;
    }
    void UnloadTextureDefs(uint32_t hash) override { unloads.push_back(hash); }
};

TEST(FXFileTest, TheTextureBankIsRegisteredWithTheDataAndUnloadedWithIt)
{
    const std::string xml = "<TextureInfo/>";
    drfx::Writer w;
    w.FileHeader("sparks", 3, &xml);
    drfx::BeginRoot(w, 0);
    drfx::EndGroup(w, {3, 0, 0});
    const drfx::Bytes bytes = w.Take();
    FakeBanks banks;
    {
        const auto data = Load(bytes, &banks);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->mTextureBankHash, 0x1234u);
        EXPECT_EQ(banks.loads, std::vector<std::string>{"sparks|<TextureInfo/>|0"});
        EXPECT_TRUE(banks.unloads.empty());
    }
    EXPECT_EQ(banks.unloads, std::vector<uint32_t>{0x1234u});
}

// --- group nodes ---------------------------------------------------------------

// The translation the stack of transformers gives at t, from the identity.
Vect3 Moved(const FX::FXTransformerNode& node, float t)
{
    Mat4 m;
    node.Transform(m, t);
    return Vect3(m(0, 3), m(1, 3), m(2, 3));
}

TEST(FXGroupNodeTest, RootAndTransformerLife)
{
    FX::FXRootNode root;
    root.mLifeMode = 3;
    auto child = std::make_unique<FX::FXBillboardNode>();
    child->mLifeMode = 0;
    child->mDuration = 1;
    root.mChildren.mNodes.push_back(std::move(child));
    const FX::FXDynamicParams dyn;
    EXPECT_TRUE(root.IsAlive(dyn, 1.0f));
    EXPECT_FALSE(root.IsAlive(dyn, 1.5f));

    struct Case {
        int32_t mode;
        float start, duration, t;
        bool rootAlive, transformerAlive;
    };
    const Case cases[] = {
        {0, 1, 2, 0.5f, false, true},  // before start: no normalised time, but the base rule says alive
        {0, 1, 2, 3.0f, true, true},  {0, 1, 2, 3.5f, false, false}, {2, 0, 2, 99.0f, true, true},
        {1, 0, 2, 1.0f, false, true},  // mode 1: the root never lives, a transformer always
        {2, 0, 0, 1.0f, false, true},  // no duration
    };
    for (const Case& c : cases) {
        FX::FXRootNode r;
        FX::FXTransform2DNode tr;
        r.mLifeMode = tr.mLifeMode = c.mode;
        r.mStart = tr.mStart = c.start;
        r.mDuration = tr.mDuration = c.duration;
        EXPECT_EQ(r.IsAlive(dyn, c.t), c.rootAlive) << c.mode << " " << c.t;
        EXPECT_EQ(tr.IsAlive(dyn, c.t), c.transformerAlive) << c.mode << " " << c.t;
    }
}

TEST(FXGroupNodeTest, Transform2DMovesItsChildrenWhileItLives)
{
    FX::FXObjectData data("sparks");
    drfx::Writer w;
    drfx::Transform2D move;
    move.x = {{0, 0}, {1, 100}};
    drfx::BeginTransform2D(w, move, 1);
    w.BillboardNode(fxtest::GlowHeader(), Square(2), {2, 0, 1});
    drfx::EndGroup(w, {0, 0, 2});
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    const auto node = FX::FXNodeFactory::Create(data, in, 3, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(in.BytesLeft(), 0u);

    Scene scene;
    {
        auto ctx = scene.Context();
        node->RenderNode(ctx, 1.0f);
    }
    ASSERT_EQ(scene.Corners().size(), 1u);
    const std::vector<Vect2> moved = {{49, 1}, {51, 1}, {51, -1}, {49, -1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(scene.Corners()[0][i].x, moved[i].x, 1e-4f) << i;
        EXPECT_NEAR(scene.Corners()[0][i].y, moved[i].y, 1e-4f) << i;
    }
    auto ctx = scene.Context();
    node->RenderNode(ctx, 2.5f);
    EXPECT_EQ(scene.Corners().size(), 1u);  // past its life: the children are not drawn
    EXPECT_TRUE(ctx.mTransformers.empty());
}

TEST(FXGroupNodeTest, TransformTable)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<FX::FXTransformerNode>()> make;
        float t;
        Vect3 moved;
    };
    auto circ = [](bool reverse) {
        auto n = std::make_unique<FX::FXCircularMovementNode>();
        n->mRadius = 10;
        n->mPeriod = 5;
        n->mDuration = 5;
        n->mLifeMode = 2;
        n->mReverse = reverse;
        return n;
    };
    const Case cases[] = {
        {"CIRC at a quarter", [&] { return circ(false); }, 1.25f, {0, 10, 0}},
        {"CIRC reversed", [&] { return circ(true); }, 1.25f, {0, -10, 0}},
        {"CIRC loops", [&] { return circ(false); }, 6.25f, {0, 10, 0}},
        {"TRN2 before its start stays",
         [] {
             auto n = std::make_unique<FX::FXTransform2DNode>();
             n->mStart = 1;
             n->mDuration = 1;
             n->mTranslationX.mPoints = {{0, 7}};
             return n;
         },
         0.5f,
         {0, 0, 0}},
        {"TRAN translates after scaling",
         [] {
             auto n = std::make_unique<FX::FXTransformNode>();
             n->mDuration = 1;
             n->mTranslation[0].mPoints = {{0, 0}, {1, 4}};
             n->mTranslation[2].mPoints = {{0, 3}};
             for (auto& s : n->mScale) s.mPoints = {{0, 2}};
             return n;
         },
         0.5f,
         {2, 0, 3}},
    };
    for (const Case& c : cases) {
        const auto node = c.make();
        const Vect3 got = Moved(*node, c.t);
        EXPECT_NEAR(got.x, c.moved.x, 1e-4f) << c.what;
        EXPECT_NEAR(got.y, c.moved.y, 1e-4f) << c.what;
        EXPECT_NEAR(got.z, c.moved.z, 1e-4f) << c.what;
    }
}

TEST(FXGroupNodeTest, TransformRotatesScalesAndEmptyScalesCollapse)
{
    FX::FXTransformNode node;
    node.mDuration = 1;
    node.mRotationZ.mPoints = {{0, float(M_PI / 2)}};
    node.mScale[0].mPoints = {{0, 2}};
    node.mScale[1].mPoints = {{0, 3}};
    node.mScale[2].mPoints = {{0, 1}};
    Mat4 m;
    node.Transform(m, 0.5f);
    // The x axis becomes (0, 2), the y axis (-3, 0).
    EXPECT_NEAR(m(0, 0), 0, 1e-6f);
    EXPECT_NEAR(m(1, 0), 2, 1e-6f);
    EXPECT_NEAR(m(0, 1), -3, 1e-6f);
    EXPECT_NEAR(m(1, 1), 0, 1e-6f);

    // Without scale envelopes, children collapse to the node's origin.
    FX::FXObjectData data("sparks");
    drfx::Writer w;
    drfx::Transform empty;
    empty.translation[0] = {{0, 5}};
    drfx::BeginTransform(w, empty, 1);
    w.BillboardNode(fxtest::GlowHeader(), Square(8), {2, 0, 1});
    drfx::EndGroup(w, {2, 0, 1});
    const drfx::Bytes bytes = w.Take();
    BinaryReaderChecked in(bytes);
    const auto tran = FX::FXNodeFactory::Create(data, in, 3, false);
    ASSERT_NE(tran, nullptr);
    Scene scene;
    {
        auto ctx = scene.Context();
        tran->RenderNode(ctx, 0.25f);
    }
    const auto quads = scene.Corners();
    ASSERT_EQ(quads.size(), 1u);
    for (const Vect2& c : quads[0]) {
        EXPECT_NEAR(c.x, 5, 1e-5f);
        EXPECT_NEAR(c.y, 0, 1e-5f);
    }
}

// --- the text command --------------------------------------------------------

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FXTextTest, TheShippedSampleIsItsDescriptionBuilt)
{
    const std::string root = std::string(DRASK_FIXTURES_DIR) + "/../..";
    const std::string description = ReadAll(root + "/tools/content/fx/sparkle.txt");
    ASSERT_FALSE(description.empty());
    drfx::Bytes built;
    std::string error;
    ASSERT_TRUE(drfx::BuildFromText(description, built, error)) << error;
    const std::string shipped = ReadAll(root + "/data/fx/sparkle.fx");
    EXPECT_EQ(std::string(built.begin(), built.end()), shipped) << "rebuild data/fx/sparkle.fx with make_fx";

    FakeBanks banks;
    const auto data = Load(built, &banks);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetName(), "sparkle");
    ASSERT_EQ(banks.loads.size(), 1u);
    EXPECT_NE(banks.loads[0].find("<Bank name=\"sparkle-textures\">"), std::string::npos);
    const auto* root_ = static_cast<const FX::FXRootNode*>(data->GetRoot());
    ASSERT_EQ(root_->mChildren.Size(), 2u);
    const auto* circ = dynamic_cast<const FX::FXCircularMovementNode*>(root_->mChildren[1]);
    ASSERT_NE(circ, nullptr);
    EXPECT_EQ(circ->mRadius, 300.0f);
    EXPECT_EQ(circ->mPeriod, 2.0f);
    EXPECT_EQ(circ->mChildren.Size(), 1u);
}

TEST(FXTextTest, DescriptionsWriteTheSameBytesAsTheWriterAndNameTheirFaults)
{
    drfx::Bytes built;
    std::string error;
    ASSERT_TRUE(
        drfx::BuildFromText("effect x\n"
                            "ROOT life=3 {  # comment\n"
                            "  TRN2 duration=2 tx=0@0;1@100 {\n"
                            "    BILL life=2 texture=static:glow width=c:2 height=c:2\n"
                            "  }\n"
                            "}\n",
                            built, error))
        << error;
    drfx::Writer w;
    w.FileHeader("x");
    drfx::BeginRoot(w, 1);
    drfx::Transform2D move;
    move.x = {{0, 0}, {1, 100}};
    drfx::BeginTransform2D(w, move, 1);
    w.BillboardNode(fxtest::GlowHeader(), Square(2), {2, 0, 1});
    drfx::EndGroup(w, {0, 0, 2});
    drfx::EndGroup(w, {3, 0, 1});
    EXPECT_EQ(built, w.Data());

    const struct {
        const char* text;
        const char* error;
    } faults[] = {
        {"ROOT {\n}\n", "no effect name"},
        {"effect x\n", "no root node"},
        {"effect x\nROOT {\n", "line 2: group not closed"},
        {"effect x\nROOT\n}\n", "line 3: '}' closes no group"},
        {"effect x\nROOT\nROOT\n", "line 3: an effect has one root"},
        {"effect x\nROOT colour=c:1\n", "line 2: 'colour' is not a key of ROOT"},
        {"effect x\nBILL width=q:1\n", "line 2: 'q:1' is not a property"},
        {"effect x\nRING radius=0@a\n", "line 2: 'a' is not a number"},
        {"effect x\nBILL {\nBILL\n}\n", "line 2: BILL cannot hold children"},
        {"effect x\nSPRK\n", "line 2: 'SPRK' is not a node this command writes"},
        {"effect x\nMESH\n", "line 2: MESH needs mesh=<name>"},
        {"effect x\nMESH mesh=m colour1=FF0000\n", "line 2: 'FF0000' is not a colour 0xAARRGGBB"},
        {"effect x\nbank\n<x/>\n", "line 2: bank without endbank"},
    };
    for (const auto& f : faults) {
        drfx::Bytes out;
        std::string message;
        EXPECT_FALSE(drfx::BuildFromText(f.text, out, message)) << f.text;
        EXPECT_NE(message.find(f.error), std::string::npos) << f.text << " gave " << message;
    }
}

TEST(FXTextTest, ParticlesAnimationAndMeshNodesWriteAsTheWriterDoes)
{
    drfx::Bytes built;
    std::string error;
    ASSERT_TRUE(drfx::BuildFromText("effect x\n"
                                    "ROOT {\n"
                                    "  PTCL shape=3 direction=2 surface=1 radius=c:5 halfsize=1/2/3 emit=0;0.5 speed=c:10 "
                                    "accel=0/-9.5/0 drag=2 minlife=1 maxlife=2 pcolour=c:1/0/0 align=1 width=c:4 height=c:4\n"
                                    "  ANIM file=spark name=burst scalex=0@1;1@2 extra=more extra=most\n"
                                    "  MESH mesh=rock colour1=0xFF102030\n"
                                    "}\n",
                                    built, error))
        << error;

    drfx::Writer w;
    w.FileHeader("x");
    drfx::BeginRoot(w, 3);
    drfx::Particles p;
    p.emitter.shape = 3;
    p.emitter.direction = 2;
    p.emitter.surfaceOnly = true;
    p.emitter.radius = drfx::FloatProperty::Constant(5);
    p.emitter.halfWidth = 1;
    p.emitter.halfHeight = 2;
    p.emitter.halfDepth = 3;
    p.emissionTimes = {0.0f, 0.5f};
    p.speed = drfx::FloatProperty::Constant(10);
    p.acceleration = Vect3(0, -9.5f, 0);
    p.drag = 2;
    p.minLife = 1;
    p.maxLife = 2;
    p.colour = drfx::VectorProperty::Constant(Vect3(1, 0, 0));
    p.alignToMotion = true;
    p.billboard.width = drfx::FloatProperty::Constant(4);
    p.billboard.height = drfx::FloatProperty::Constant(4);
    drfx::ParticlesNode(w, drfx::RenderHeader(), p, {0, 0, 1});
    drfx::Anim a;
    a.file = "spark";
    a.name = "burst";
    a.scaleX = {{0, 1}, {1, 2}};
    a.extraFiles = {"more", "most"};
    drfx::AnimNode(w, drfx::RenderHeader(), a, {0, 0, 1});
    drfx::Mesh m;
    m.name = "rock";
    m.colourA = 0xFF102030u;
    drfx::MeshNode(w, drfx::RenderHeader(), m, {0, 0, 1});
    drfx::EndGroup(w, {0, 0, 1});
    EXPECT_EQ(built, w.Data());
}

}  // namespace
