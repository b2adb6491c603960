// The animation manager's tables: lookups, banks shared between files,
// reference-counted unloading, reloads and the memory report.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "graphics/texture_manager.h"
#include "support/handmade_anims.h"
#include "support/log_capture.h"

namespace {

using Animation::cAnimation;
using Animation::cAnimationManager;
using Util::HashI;
using test_support::HandmadeFile;

// Serves no file: counts what is asked of it.
class CountingSource : public Animation::AnimFileSource {
public:
    bool Load(const char*, std::vector<unsigned char>&) override
    {
        ++mReads;
        return false;
    }
    int mReads = 0;
};

class AnimationManagerTest : public ::testing::Test {
protected:
    void SetUp() override { cAnimationManager::s_instance = &mManager; }
    void TearDown() override { cAnimationManager::s_instance = nullptr; }

    // Publishes a file of sprite animations named `names` into `bank`.
    Animation::FileHash File(const char* path, const char* bank, std::vector<const char*> names)
    {
        HandmadeFile file(mManager, path, bank);
        for (const char* name : names) file.Sprite(name);
        return file.Publish();
    }
    bool BankHas(const char* bank, const char* name) { return mManager.GetAnimFromBank(HashI(bank), HashI(name)); }

    test_support::LogCapture mLoad{db::LOAD_ID};
    CountingSource mSource;
    cAnimationManager mManager{&mSource};
};

TEST_F(AnimationManagerTest, LookupsFindByBankFileAndIndex)
{
    HandmadeFile f(mManager, "anims/f.canim", "A");
    f.Sprite("run");
    f.Sprite("jump");
    f.SetTransform(Mat3x2(2, 0, 5, 0, 3, 7));
    const Animation::FileHash F = f.Publish();
    const cAnimation* run = mManager.GetAnimFromFile(F, HashI("run"));
    const cAnimation* jump = mManager.GetAnimFromFile(F, HashI("jump"));
    ASSERT_NE(run, nullptr);
    ASSERT_NE(jump, nullptr);
    // Index order is name-hash order.
    const cAnimation* first = HashI("run") < HashI("jump") ? run : jump;
    const cAnimation* second = first == run ? jump : run;

    struct Case {
        const char* what;
        const cAnimation* got;
        const cAnimation* expected;
    };
    const Case cases[] = {
        {"bank, name", mManager.GetAnimFromBank(HashI("A"), HashI("run")), run},
        {"bank, unknown name", mManager.GetAnimFromBank(HashI("A"), HashI("walk")), nullptr},
        {"unknown bank", mManager.GetAnimFromBank(HashI("B"), HashI("run")), nullptr},
        {"bank index 0", mManager.GetAnimFromBankByIndex(HashI("A"), 0), first},
        {"bank index 1", mManager.GetAnimFromBankByIndex(HashI("A"), 1), second},
        {"bank index = size", mManager.GetAnimFromBankByIndex(HashI("A"), 2), nullptr},
        {"unknown bank index", mManager.GetAnimFromBankByIndex(HashI("B"), 0), nullptr},
        {"file index 1", mManager.GetAnimFromFileByIndex(F, 1), second},
        {"file index = size", mManager.GetAnimFromFileByIndex(F, 2), nullptr},
        {"unknown file", mManager.GetAnimFromFile(HashI("anims/g.canim"), HashI("run")), nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_EQ(mManager.LookUpFileHashFromBank(HashI("A"), HashI("jump")), F);
    EXPECT_EQ(mManager.LookUpFileHashFromBank(HashI("A"), HashI("walk")), 0u);
    EXPECT_EQ(mManager.LookUpFileHashFromBank(HashI("B"), HashI("jump")), 0u);

    Mat3x2 xform(9, 9, 9, 9, 9, 9);
    EXPECT_TRUE(mManager.GetFileXform(F, xform));
    EXPECT_EQ(xform.a, 2.0f);
    EXPECT_EQ(xform.ty, 7.0f);
    EXPECT_FALSE(mManager.GetFileXform(HashI("anims/g.canim"), xform));
    const Mat3x2 identity;
    EXPECT_EQ(std::vector<float>({xform.a, xform.b, xform.tx, xform.c, xform.d, xform.ty}),
              std::vector<float>({identity.a, identity.b, identity.tx, identity.c, identity.d, identity.ty}));
    EXPECT_TRUE(mManager.IsLoaded(F));
    EXPECT_FALSE(mManager.IsLoading(F));
}

// A file loaded into banks A and B, then unloaded n times.
TEST_F(AnimationManagerTest, UnloadDropsOneReferenceAndTheLastRemovesBanks)
{
    struct Case {
        int unloads;
        int refCount;
        bool inBanks;
    };
    const Case cases[] = {{0, 2, true}, {1, 1, true}, {2, 0, false}, {3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unloads);
        cAnimationManager manager(&mSource);
        cAnimationManager::s_instance = &manager;
        HandmadeFile f(manager, "anims/f.canim", "A");
        f.Sprite("run");
        const Animation::FileHash F = f.Publish();
        // Loaded already: no read, B gains the animations, one more reference.
        ASSERT_TRUE(manager.LoadAnimDefs("B", "anims/f.canim", false, nullptr, eAllocationType(0)));
        EXPECT_EQ(mSource.mReads, 0);
        for (int i = 0; i < c.unloads; ++i) manager.UnloadAnimDefs("anims/f.canim");
        EXPECT_EQ(manager.GetRefCount(F), c.refCount);
        EXPECT_EQ(manager.IsLoaded(F), c.refCount > 0);
        EXPECT_EQ(manager.GetAnimFromBank(HashI("A"), HashI("run")) != nullptr, c.inBanks);
        EXPECT_EQ(manager.GetAnimFromBank(HashI("B"), HashI("run")) != nullptr, c.inBanks);
        // Emptied banks are gone too.
        EXPECT_EQ(manager.GetAnimFromBankByIndex(HashI("A"), 0) != nullptr, c.inBanks);
        cAnimationManager::s_instance = &mManager;
    }
}

// Two files that both define "run", added to bank A in a given order.
TEST_F(AnimationManagerTest, FirstFileInABankKeepsTheNameAndLeavesNoFallback)
{
    struct Case {
        bool fFirst;
        const char* unload;
        const char* runFrom;  // the file whose "run" A holds afterwards, or null
    };
    const Case cases[] = {
        {true, nullptr, "anims/f.canim"},
        {false, nullptr, "anims/g.canim"},
        {true, "anims/f.canim", nullptr},        // G's "run" does not take F's place
        {true, "anims/g.canim", "anims/f.canim"},  // G never provided it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fFirst ? "F, G" : "G, F") + " unload " + (c.unload ? c.unload : "none"));
        cAnimationManager manager(&mSource);
        cAnimationManager::s_instance = &manager;
        for (const char* path : c.fFirst ? std::vector<const char*>{"anims/f.canim", "anims/g.canim"}
                                         : std::vector<const char*>{"anims/g.canim", "anims/f.canim"}) {
            HandmadeFile file(manager, path, "A");
            file.Sprite("run");
            file.Sprite(path[6] == 'f' ? "f_only" : "g_only");
            file.Publish();
        }
        if (c.unload) manager.UnloadAnimDefs(c.unload);
        const cAnimation* run = manager.GetAnimFromBank(HashI("A"), HashI("run"));
        if (c.runFrom) {
            ASSERT_NE(run, nullptr);
            EXPECT_EQ(run->GetFileHash(), HashI(c.runFrom));
        } else {
            EXPECT_EQ(run, nullptr);
        }
        // The other file's own animation stays while that file is loaded.
        EXPECT_EQ(manager.GetAnimFromBank(HashI("A"), HashI("g_only")) != nullptr,
                  !c.unload || std::string(c.unload) != "anims/g.canim");
        cAnimationManager::s_instance = &mManager;
    }
}

TEST_F(AnimationManagerTest, UnloadOfAFileThatIsOnlyLoadingOrUnknownChangesNothing)
{
    HandmadeFile loading(mManager, "anims/f.canim", "A");
    loading.Sprite("run");
    const Animation::FileHash F = loading.Hash();
    mManager.UnloadAnimDefs(F);
    mManager.UnloadAnimDefs("anims/unknown.canim");
    EXPECT_TRUE(mManager.IsLoading(F));
    EXPECT_FALSE(mManager.IsLoaded(F));
    EXPECT_EQ(mLoad.Count("cAnimationManager::UnloadAnimDefs( 0x"), 2);
    loading.Publish();
    EXPECT_EQ(mManager.GetRefCount(F), 1);
    EXPECT_TRUE(BankHas("A", "run"));
    EXPECT_FALSE(mManager.IsLoading(F));
}

// A reload replaces the file's record while banks keep pointing at the old
// animations: the old record lives until the file's last unload (LeakSanitizer
// checks that it is freed then).
TEST_F(AnimationManagerTest, ReloadKeepsTheReplacedRecordUntilTheLastUnload)
{
    HandmadeFile first(mManager, "anims/f.canim", "A");
    first.Sprite("run");
    const Animation::FileHash F = first.Publish();
    const cAnimation* oldRun = mManager.GetAnimFromBank(HashI("A"), HashI("run"));

    HandmadeFile second(mManager, "anims/f.canim", "B");
    second.Sprite("run");
    second.Sprite("walk");
    second.Publish();
    const cAnimation* newRun = mManager.GetAnimFromFile(F, HashI("run"));
    ASSERT_NE(newRun, oldRun);
    EXPECT_EQ(mManager.GetAnimFromBank(HashI("A"), HashI("run")), oldRun);  // A keeps what it held
    EXPECT_EQ(mManager.GetAnimFromBank(HashI("B"), HashI("run")), newRun);
    EXPECT_EQ(mManager.GetRefCount(F), 2);  // both loads count

    mManager.UnloadAnimDefs(F);
    EXPECT_EQ(mManager.GetAnimFromBank(HashI("A"), HashI("run")), oldRun);
    EXPECT_EQ(oldRun->GetNameHash(), HashI("run"));  // still alive
    mManager.UnloadAnimDefs(F);
    EXPECT_FALSE(mManager.IsLoaded(F));
    EXPECT_EQ(mManager.GetAnimFromBank(HashI("A"), HashI("run")), nullptr);
    EXPECT_EQ(mManager.GetAnimFromBank(HashI("B"), HashI("walk")), nullptr);
}

// The manager's end unloads what is still loaded, texture definitions included.
TEST_F(AnimationManagerTest, DestructionUnloadsEverythingStillLoaded)
{
    Rendering::TextureManager textures;
    Rendering::TextureManager::s_instance = &textures;
    const std::string xml =
        "<TextureInfo><Image filename=\"textures/f/f.dds\" w=\"8\" h=\"8\"/>"
        "<Bank name=\"f\"><Texture name=\"all\" file=\"textures/f/f.dds\" x=\"0\" y=\"0\" w=\"8\" h=\"8\"/></Bank>"
        "</TextureInfo>";
    unsigned defs = 0;
    textures.LoadTextureDefs("textures/f/f.xml", xml.c_str(), unsigned(xml.size()), &defs, eAllocationType(8), false,
                             true);
    ASSERT_EQ(textures.GetBankRefCount(defs), 1);
    {
        cAnimationManager manager(&mSource);
        HandmadeFile f(manager, "anims/f.canim", "A");
        f.SetTextureDefs(defs);
        f.Sprite("run");
        f.Reference(HandmadeFile::Frame(f.Ref("body")), "run");
        f.Publish();
        HandmadeFile reloaded(manager, "anims/f.canim", "A");
        reloaded.Sprite("run");
        reloaded.Publish();
        HandmadeFile g(manager, "anims/g.canim", "B");
        g.Sprite("idle");
        g.Publish();
    }
    EXPECT_EQ(textures.GetBankRefCount(defs), 0);
    Rendering::TextureManager::s_instance = nullptr;
}

TEST_F(AnimationManagerTest, MemoryReportHasAHeaderALinePerFileAndATotal)
{
    HandmadeFile g(mManager, "anims/g.canim", "A");
    Animation::cRefAnimFrame& frame = HandmadeFile::Frame(g.Ref("body"));
    const int8_t half[4] = {50, 100, 100, 100};
    g.Reference(frame, "arm");
    g.Reference(frame, "leg");
    g.Reference(frame, "head", 0, 0, Mat3x2(), 0, half);
    g.Publish();
    File("anims/f.canim", "A", {"run"});

    std::istringstream report(mManager.MemoryReport());
    std::vector<std::string> lines;
    for (std::string line; std::getline(report, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Animation Memory Report\ttotal - soa total\tsoa total\tnum refs\tnum colour refs");
    const bool fFirst = HashI("anims/f.canim") < HashI("anims/g.canim");
    const std::string& fLine = lines[fFirst ? 1 : 2];
    const std::string& gLine = lines[fFirst ? 2 : 1];
    EXPECT_EQ(fLine.rfind("anims/f.canim\t", 0), 0u) << fLine;
    EXPECT_EQ(gLine.rfind("anims/g.canim\t", 0), 0u) << gLine;
    EXPECT_EQ(gLine.substr(gLine.size() - 4), "\t2\t1") << gLine;
    EXPECT_EQ(fLine.substr(fLine.size() - 4), "\t0\t0") << fLine;
    EXPECT_EQ(lines[3].rfind("Grand Total ", 0), 0u) << lines[3];
}

}  // namespace
