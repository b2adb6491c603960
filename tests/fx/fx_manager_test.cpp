// The FX manager's table of loaded effects and the effect objects it spawns.
#include "fx/fx_manager.h"

#include <gtest/gtest.h>

#include <physfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fx/fx_group_nodes.h"
#include "fx_test_support.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// A file of a ROOT (mode 3) holding a billboard and a ring that live for
// `life` seconds.
drfx::Bytes EffectFile(const std::string& name, float life = 2.0f, float size = 2.0f)
{
    drfx::Writer w;
    w.FileHeader(name);
    drfx::BeginRoot(w, 2);
    drfx::Billboard b;
    b.width = drfx::FloatProperty::Lerp(size, size * 2);
    b.height = drfx::FloatProperty::Constant(size);
    w.BillboardNode(fxtest::GlowHeader(), b, {0, 0, life});
    drfx::Ring ring;
    ring.radius = {{0, 5}, {1, 10}};
    ring.halfWidth = {{0, 1}};
    w.RingNode(fxtest::GlowHeader(), ring, {0, 0, life});
    drfx::EndGroup(w, {3, 0, 0});
    return w.Take();
}

// A manager installed as the instance, over a virtual file system on a
// temporary folder of its own.
class FXManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(PHYSFS_init(nullptr), 0);
        static int counter = 0;
        mRoot = fs::temp_directory_path() / ("drask_fx_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        ASSERT_NE(PHYSFS_mount(mRoot.c_str(), nullptr, 1), 0);
        FX::FXManager::s_instance = &mManager;
    }
    void TearDown() override
    {
        FX::FXManager::s_instance = nullptr;
        PHYSFS_deinit();
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }
    // Files are found by their lower-case path.
    void Write(const std::string& path, const drfx::Bytes& bytes)
    {
        fs::create_directories((mRoot / path).parent_path());
        std::ofstream out(mRoot / path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    fs::path mRoot;
    FX::FXManager mManager;
};

TEST_F(FXManagerTest, PathsOfOneFileNameShareOneEntryAndCountTheirLoads)
{
    Write("fx/a.fx", EffectFile("alpha"));
    Write("fx2/a.fx", EffectFile("other"));
    const uint32_t id = Util::HashI("a");
    EXPECT_EQ(FX::FXManager::GetFXID("FX/A.fx"), id);
    EXPECT_EQ(FX::FXManager::GetFXID("fx2/a.FX"), id);

    test_support::LogCapture log(db::LOAD_ID);
    EXPECT_EQ(mManager.LoadFX("FX/A.fx", false), id);
    EXPECT_TRUE(log.Contains("FXManager::LoadFX( FX/A.fx = 0x" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", id);
        return std::string(hex);
    }() + " )"));
    EXPECT_EQ(mManager.LoadFX("fx2/a.FX", false), id);  // referenced, not read
    EXPECT_EQ(mManager.GetEntryCount(), 1u);
    EXPECT_EQ(mManager.GetRefCount(id), 2);
    ASSERT_NE(mManager.GetObjectDataPtr(id), nullptr);
    EXPECT_EQ(mManager.GetObjectDataPtr(id)->GetName(), "alpha");  // the id is not the data's name hash

    mManager.UnloadFX(id);
    EXPECT_NE(mManager.GetObjectDataPtr(id), nullptr);
    mManager.UnloadFX("somewhere/A.fx");
    EXPECT_EQ(mManager.GetObjectDataPtr(id), nullptr);
    EXPECT_EQ(mManager.GetEntryCount(), 0u);
    mManager.UnloadFX(id);  // never loaded now: nothing changes
    EXPECT_EQ(mManager.GetEntryCount(), 0u);
}

TEST_F(FXManagerTest, ReloadsReplaceTheDataOrKeepItWhenTheFileFails)
{
    const uint32_t id = Util::HashI("b");
    // A reload of an id that is not loaded is a first load.
    Write("fx/b.fx", EffectFile("first"));
    EXPECT_EQ(mManager.LoadFX("FX/b.fx", true), id);
    EXPECT_EQ(mManager.GetRefCount(id), 1);

    Write("fx/b.fx", EffectFile("second"));
    EXPECT_EQ(mManager.LoadFX("FX/b.fx", true), id);
    EXPECT_EQ(mManager.GetObjectDataPtr(id)->GetName(), "second");
    EXPECT_EQ(mManager.GetRefCount(id), 1);  // a reload adds no reference

    drfx::Bytes broken = EffectFile("third");
    broken.resize(broken.size() - 3);
    Write("fx/b.fx", broken);
    test_support::LogCapture load(db::LOAD_ID);
    test_support::LogCapture game(db::GAME_ID);
    EXPECT_EQ(mManager.LoadFX("FX/b.fx", true), 0u);
    EXPECT_EQ(mManager.GetObjectDataPtr(id)->GetName(), "second");
    EXPECT_EQ(mManager.GetRefCount(id), 1);
    EXPECT_TRUE(load.Contains("Failed to load FX file 'FX/b.fx'"));
    EXPECT_TRUE(game.Contains("Failed to load FX file 'FX/b.fx'"));
}

TEST_F(FXManagerTest, MissingEmptyAndMalformedFilesLeaveTheTableAlone)
{
    Write("fx/empty.fx", {});
    drfx::Bytes wrongVersion = EffectFile("v");
    wrongVersion[4] = 4;
    Write("fx/v4.fx", wrongVersion);
    for (const char* path : {"FX/missing.fx", "FX/empty.fx", "FX/v4.fx"}) {
        test_support::LogCapture load(db::LOAD_ID);
        test_support::LogCapture game(db::GAME_ID);
        EXPECT_EQ(mManager.LoadFX(path, false), 0u) << path;
        EXPECT_EQ(mManager.GetEntryCount(), 0u) << path;
        EXPECT_EQ(game.Count(std::string("Failed to load FX file '") + path + "'"), 1) << path;
        EXPECT_EQ(load.Count(std::string("Failed to load FX file '") + path + "'"), 1) << path;
        EXPECT_EQ(game.Count(std::string("Failed to load ") + path), path[3] == 'v' ? 0 : 1) << path;
    }
}

TEST_F(FXManagerTest, AddedDataIsOwnedReplacedAndEndsAtItsFirstUnload)
{
    const uint32_t id = 0xFFFFFFFEu;
    mManager.AddFX(id, std::make_unique<FX::FXObjectData>("one"));
    mManager.AddFX(id, std::make_unique<FX::FXObjectData>("two"));
    EXPECT_EQ(mManager.GetObjectDataPtr(id)->GetName(), "two");
    EXPECT_EQ(mManager.GetRefCount(id), 0);
    // An added entry holds no reference, so it cannot wait for its count to reach 0.
    mManager.UnloadFX(id);
    EXPECT_EQ(mManager.GetObjectDataPtr(id), nullptr);

    // Added over a loaded entry: the count stays and so does the need to unload.
    Write("fx/c.fx", EffectFile("c"));
    const uint32_t c = mManager.LoadFX("FX/c.fx", false);
    mManager.AddFX(c, std::make_unique<FX::FXObjectData>("replaced"));
    EXPECT_EQ(mManager.GetRefCount(c), 1);
    mManager.UnloadFX(c);
    EXPECT_EQ(mManager.GetObjectDataPtr(c), nullptr);
}

TEST_F(FXManagerTest, SpawnedObjectsLiveByTheirDataAndTime)
{
    Write("fx/d.fx", EffectFile("d", 2.0f));
    const uint32_t id = mManager.LoadFX("FX/d.fx", false);
    FX::FXSpawnParams params;
    params.m_deltaOffset = 0.5f;
    params.mXFlipped = true;
    params.m_rand = cDeterministicRand(77);
    FX::FXObject fx = mManager.SpawnFX(id, params);
    EXPECT_EQ(fx.GetFXID(), id);
    EXPECT_TRUE(fx.m_spawnParams.mXFlipped);
    EXPECT_EQ(fx.m_spawnParams.m_deltaOffset, 0.5f);
    EXPECT_EQ(fx.m_deltaTime, 0.0f);
    EXPECT_EQ(fx.GetData(), mManager.GetObjectDataPtr(id));
    // The root lives while its billboard does (effect time = offset + age <= 2).
    fx.m_deltaTime = 1.5f;
    EXPECT_TRUE(fx.IsAlive());
    fx.m_deltaTime = 1.6f;
    EXPECT_FALSE(fx.IsAlive());

    const FX::FXObject none = mManager.SpawnFX(Util::HashI("nothing"), params);
    EXPECT_EQ(none.GetFXID(), 0u);
    EXPECT_FALSE(none.IsAlive());

    // Unloaded under a live object: the id stays, the object neither lives nor draws.
    fx.m_deltaTime = 0.0f;
    mManager.UnloadFX(id);
    EXPECT_EQ(fx.GetFXID(), id);
    EXPECT_FALSE(fx.IsAlive());
    fxtest::Scene scene;
    fx.Render(scene.batch, Vect3(), 1.0f, Vect2(), Vect2());
    EXPECT_TRUE(scene.graphics.calls.empty());
}

TEST(FXObjectCullTest, CullsOnlyBeyondOneViewSizeAroundTheView)
{
    struct Case {
        Vect2 at;
        bool culled;
    };
    const Case cases[] = {
        {{-99, 10}, false}, {{-101, 10}, true}, {{199, 10}, false}, {{201, 10}, true},
        {{10, 99}, false},  {{10, 101}, true},  {{10, -49}, false}, {{10, -51}, true},
    };
    for (const Case& c : cases) {
        FX::FXObject fx;
        fx.m_spawnParams.m_xform(0, 3) = c.at.x;
        fx.m_spawnParams.m_xform(1, 3) = c.at.y;
        EXPECT_EQ(fx.ShouldCull(Vect3(), 1.0f, Vect2(0, 0), Vect2(100, 50)), c.culled) << c.at.x << "," << c.at.y;
    }
    // Placement: scale then offset; the path answers at the age, not the effect time.
    FX::FXObject fx;
    fx.m_spawnParams.m_xform(0, 3) = 60;
    EXPECT_FALSE(fx.ShouldCull(Vect3(), 3.0f, Vect2(0, 0), Vect2(100, 50)));         // 180
    EXPECT_TRUE(fx.ShouldCull(Vect3(30, 0, 0), 3.0f, Vect2(0, 0), Vect2(100, 50)));  // 210
    fx.m_spawnParams.m_deltaOffset = 10.0f;
    fx.GetDynamicParams().m_path = {{Vect2(500, 0), 1.0f}};
    fx.m_deltaTime = 0.5f;  // before the path's first node: the spawn position
    EXPECT_FALSE(fx.ShouldCull(Vect3(), 1.0f, Vect2(0, 0), Vect2(100, 50)));
    fx.m_deltaTime = 1.0f;  // at it: the path position
    EXPECT_TRUE(fx.ShouldCull(Vect3(), 1.0f, Vect2(0, 0), Vect2(100, 50)));
}

TEST_F(FXManagerTest, ASerialisedObjectReadBackDrawsTheSameQuads)
{
    Write("fx/e.fx", EffectFile("Embers"));
    const uint32_t id = mManager.LoadFX("FX/e.fx", false);
    FX::FXSpawnParams params;
    params.m_xform(0, 3) = 40;
    params.m_xform(1, 3) = -8;
    params.m_rand = cDeterministicRand(1234);
    FX::FXObject fx = mManager.SpawnFX(id, params);
    fx.m_deltaTime = 0.75f;
    fx.GetDynamicParams().UpdateXform(params.m_xform, 0.0f);
    Mat4 moved = params.m_xform;
    moved(0, 3) = 90;
    fx.GetDynamicParams().UpdateXform(moved, 0.5f);
    fx.SetDebugRender(true);

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer writer(bytes, &meta);
    fx.Serialize(writer);
    ASSERT_FALSE(meta.GetRecords().empty());
    EXPECT_EQ(meta.GetRecords()[meta.GetRoot().mChildren[0]].Name(), "Embers");

    FX::FXObject copy;
    Serializer reader{BinaryReaderChecked(bytes)};
    copy.Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    EXPECT_TRUE(copy.GetDebugRender());

    auto draw = [](const FX::FXObject& object) {
        fxtest::Scene scene;
        object.Render(scene.batch, Vect3(3, 4, 0), 2.0f, Vect2(), Vect2());
        return scene.graphics.calls;
    };
    const std::vector<std::string> original = draw(fx);
    EXPECT_GE(original.size(), 2u);
    EXPECT_EQ(draw(copy), original);
    FX::FXObject assigned;
    assigned = fx;
    EXPECT_EQ(draw(assigned), original);

    // Unloaded, it writes the group "FXObject" and otherwise the same bytes.
    mManager.UnloadFX(id);
    SerializerMetaData meta2;
    std::vector<char> bytes2;
    Serializer writer2(bytes2, &meta2);
    fx.Serialize(writer2);
    EXPECT_EQ(meta2.GetRecords()[meta2.GetRoot().mChildren[0]].Name(), "FXObject");
    EXPECT_EQ(bytes2, bytes);
    EXPECT_TRUE(draw(copy).empty());
}

TEST(FXObjectSerialiseTest, FieldsInOrderAndDamagedStreamsFail)
{
    FX::FXObject fx;
    fx.m_FXID = 0x01020304u;
    fx.m_deltaTime = 2.0f;
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    fx.Serialize(writer);
    ASSERT_GE(bytes.size(), 9u);
    EXPECT_EQ(bytes[0], 4);  // the id first, little-endian
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(bytes.back(), 0);  // the debug flag last
    float age;
    std::memcpy(&age, &bytes[bytes.size() - 5], 4);
    EXPECT_EQ(age, 2.0f);

    for (size_t cut : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<char> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        FX::FXObject copy;
        Serializer reader{BinaryReaderChecked(part)};
        copy.Serialize(reader);
        EXPECT_TRUE(reader.Failed()) << cut;
    }
}

}  // namespace
