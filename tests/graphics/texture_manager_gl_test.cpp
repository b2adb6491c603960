// Texture banks end to end: the real job system, bank and image jobs on the
// loader threads, uploads by this (the render) thread under Xvfb and Mesa.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hash.h"
#include "foundation/jobs.h"
#include "foundation/threads.h"
#include "graphics/device_texture.h"
#include "graphics/gl_device_fixture.h"
#include "graphics/log_capture.h"
#include "graphics/texture_fixtures.h"
#include "graphics/texture_manager.h"

namespace {

using Rendering::SubTexture;
using Rendering::Texture;
using Rendering::TextureManager;

const uint8_t kRed[4] = {0, 0, 255, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};
const eAllocationType kAlloc = eAllocationType(6);

std::string ImageXml(const std::string& file, const std::string& alias, int w, int h)
{
    return "<Image filename=\"" + file + "\" alias=\"" + alias + "\" w=\"" + std::to_string(w) + "\" h=\"" +
           std::to_string(h) + "\" />";
}

std::string SubXml(const std::string& name, const std::string& file, int x, int y, int w, int h)
{
    return "<Texture name=\"" + name + "\" file=\"" + file + "\" x=\"" + std::to_string(x) + "\" y=\"" +
           std::to_string(y) + "\" w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) +
           "\" HDRadd=\"0.25\" HDRmult=\"2\" />";
}

class TextureManagerTest : public gfxtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mFolder.Mount());
        mFolder.Write("textures/a.dds", gfxtest::SolidDds(32, kRed));
        mFolder.Write("textures/too_big.dds", gfxtest::SolidDds(16, kGreen));
        mFolder.Write("textures/one.xml", "<?xml version=\"1.0\" ?><TextureInfo>" +
                                              ImageXml("textures/a.dds", "a", 32, 32) + "<Bank name=\"ui\">" +
                                              SubXml("all", "a", 0, 0, 32, 32) +
                                              SubXml("half", "textures/a.dds", 16, 8, 16, 8) + "</Bank></TextureInfo>");
        // Read once, when the manager is made.
        mFolder.Write("textures/whitelist.txt", std::string("textures/white.dds\r\ntextures/spaced.dds \r\n"));
        ASSERT_TRUE(ThreadManager::Initialize());
        mManager = std::make_unique<TextureManager>();
        TextureManager::s_instance = mManager.get();
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        TextureManager::s_instance = nullptr;
        mHeld.clear();
        mManager.reset();
        GLDeviceTest::TearDown();
    }

    // Runs main-thread jobs and takes in finished banks until `done`, for at most ten seconds.
    bool Pump(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000; ++i) {
            ThreadManager::i()->ProcessJobs(0.002, THREAD_TYPE_MAIN);
            mManager->Update();
            if (done()) return true;
            cThread::Sleep(1);
        }
        return false;
    }
    bool PumpUntilIdle()
    {
        return Pump([this] { return mManager->GetPendingCount() == 0; });
    }
    const SubTexture* Lookup(const char* bank, const char* sub)
    {
        std::shared_ptr<SubTexture> out;
        mManager->GetSubTexture(Util::Hash(bank), Util::Hash(sub), out);
        mHeld.push_back(out);
        return out.get();
    }
    uint32_t DeviceWidth(const char* path)
    {
        std::shared_ptr<Texture> t;
        if (!mManager->GetTexture(Util::Hash(path), t) || !t->GetHWTexture()) return 0;
        return t->GetHWTexture()->GetWidth();
    }

    gfxtest::LogCapture mGame{db::GAME_ID};
    gfxtest::LogCapture mLoad{db::LOAD_ID};
    gfxtest::MountedFolder mFolder;
    std::unique_ptr<TextureManager> mManager;
    std::vector<std::shared_ptr<SubTexture>> mHeld;
};

TEST_F(TextureManagerTest, TwoRequestsBeforeTheJobEndsShareItAndCountTwo)
{
    unsigned h1 = 0, h2 = 0;
    auto first = mManager->LoadTextureDefs("textures/one.xml", &h1, kAlloc, false, false);
    auto second = mManager->LoadTextureDefs("textures/one.xml", &h2, kAlloc, false, false);
    // The uploads wait for this thread, so the bank cannot be done yet.
    EXPECT_EQ(first, second);
    EXPECT_NE(second->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(mManager->GetPendingCount(), 1u);
    EXPECT_EQ(h1, Util::Hash("textures/one.xml"));
    EXPECT_EQ(h2, h1);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(first->GetStatus(), JobInterface::Succeeded);
    EXPECT_EQ(mManager->GetBankRefCount(h1), 2);

    const SubTexture* half = Lookup("UI", "Half");  // names fold case
    ASSERT_NE(half, nullptr);
    EXPECT_FLOAT_EQ(half->mU, 0.5f);
    EXPECT_FLOAT_EQ(half->mV, 0.25f);
    EXPECT_FLOAT_EQ(half->mW, 0.5f);
    EXPECT_FLOAT_EQ(half->mH, 0.25f);
    EXPECT_FLOAT_EQ(half->mHDRAdd, 0.25f);
    EXPECT_FLOAT_EQ(half->mHDRMultiplier, 2.0f);
    ASSERT_NE(half->mTexture->GetHWTexture(), nullptr);
    EXPECT_EQ(half->mTexture->GetHWTexture()->GetWidth(), 32u);
    EXPECT_TRUE(mManager->TextureExists(Util::Hash("a")));  // the alias

    mManager->UnloadTextureDefs(h1);
    EXPECT_NE(Lookup("ui", "all"), nullptr);
    mManager->UnloadTextureDefs("textures/one.xml");
    // Unloaded on the render thread: deleted before the call returns.
    EXPECT_TRUE(mLoad.Contains("TextureBankDef::~TextureBankDef( textures/one.xml )"));
    std::shared_ptr<SubTexture> out;
    EXPECT_FALSE(mManager->GetSubTexture(Util::Hash("ui"), Util::Hash("all"), out));
    mManager->UnloadTextureDefs(h1);
    EXPECT_TRUE(mGame.Contains("Failed to unload filehash"));
}

TEST_F(TextureManagerTest, ALoadWithdrawnBeforeItsJobEndsIsDeletedAtUpdate)
{
    unsigned hash = 0;
    auto job = mManager->LoadTextureDefs("textures/one.xml", &hash, kAlloc, false, false);
    mManager->UnloadTextureDefs(hash);
    EXPECT_FALSE(mGame.Contains("did not exist"));
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(job->GetStatus(), JobInterface::Succeeded);
    EXPECT_EQ(mManager->GetBankRefCount(hash), 0);
    EXPECT_TRUE(mLoad.Contains("TextureBankDef::~TextureBankDef( textures/one.xml )"));
    EXPECT_EQ(Lookup("ui", "all"), nullptr);
}

TEST_F(TextureManagerTest, ALoadedBanksSecondLoadIsAFinishedSuccessAndStillGivesItsHash)
{
    mManager->LoadTextureDefs("textures/one.xml", nullptr, kAlloc, false, false);
    ASSERT_TRUE(PumpUntilIdle());
    unsigned hash = 0;
    auto again = mManager->LoadTextureDefs("textures/one.xml", &hash, kAlloc, false, false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(again->GetStatus(), JobInterface::Succeeded);
    EXPECT_EQ(hash, Util::Hash("textures/one.xml"));
    EXPECT_EQ(mManager->GetBankRefCount(hash), 2);
    EXPECT_EQ(mManager->GetPendingCount(), 0u);
}

TEST_F(TextureManagerTest, TheTexturesHeldAreListedOnceEachWhateverTheirNames)
{
    EXPECT_TRUE(mManager->GetTextures().empty());
    unsigned hash = 0;
    mManager->LoadTextureDefs("textures/one.xml", &hash, kAlloc, false, false);
    ASSERT_TRUE(PumpUntilIdle());
    // The image is named by its path and by its alias "a": one texture.
    const std::vector<std::shared_ptr<Texture>> held = mManager->GetTextures();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->GetPath(), "textures/a.dds");
    EXPECT_EQ(held[0]->GetWidth(), 32.0f);
    EXPECT_EQ(held[0]->GetHeight(), 32.0f);
}

TEST_F(TextureManagerTest, AMissingSubTextureIsTrueAndLeavesTheOutputAlone)
{
    mManager->LoadTextureDefs("textures/one.xml", nullptr, kAlloc, false, false);
    ASSERT_TRUE(PumpUntilIdle());
    auto sentinel = std::make_shared<SubTexture>();
    std::shared_ptr<SubTexture> out = sentinel;
    EXPECT_TRUE(mManager->GetSubTexture(Util::Hash("ui"), Util::Hash("nothing"), out));
    EXPECT_EQ(out, sentinel);
    EXPECT_FALSE(mManager->GetSubTexture(Util::Hash("textures/one.xml"), Util::Hash("all"), out));  // a path is no bank name
    EXPECT_EQ(out, sentinel);
    EXPECT_FALSE(mManager->ApplyTexture(Util::Hash("ui"), Util::Hash("nothing")));
    EXPECT_TRUE(mManager->ApplyTexture(Util::Hash("ui"), Util::Hash("all")));
}

TEST_F(TextureManagerTest, OfTwoFilesDefiningABankTheLowerPathHashWinsUntilUnloaded)
{
    // Each file cuts "piece" at a different x.
    const std::string paths[2] = {"textures/p.xml", "textures/q.xml"};
    for (int i = 0; i < 2; ++i)
        mFolder.Write(paths[i], "<TextureInfo>" + ImageXml("textures/a.dds", "a", 32, 32) + "<Bank name=\"ui\">" +
                                    SubXml("piece", "a", 8 * (i + 1), 0, 8, 8) + "</Bank></TextureInfo>");
    for (const auto& p : paths) mManager->LoadTextureDefs(p.c_str(), nullptr, kAlloc, false, false);
    ASSERT_TRUE(PumpUntilIdle());
    const int lower = Util::Hash(paths[0].c_str()) < Util::Hash(paths[1].c_str()) ? 0 : 1;
    const SubTexture* piece = Lookup("ui", "piece");
    ASSERT_NE(piece, nullptr);
    EXPECT_FLOAT_EQ(piece->mU, 8.0f * float(lower + 1) / 32.0f);
    mManager->UnloadTextureDefs(paths[lower].c_str());
    piece = Lookup("ui", "piece");
    ASSERT_NE(piece, nullptr);
    EXPECT_FLOAT_EQ(piece->mU, 8.0f * float(2 - lower) / 32.0f);
}

TEST_F(TextureManagerTest, ImageFileRules)
{
    constexpr size_t kLimit = Rendering::g_large_texture_size;
    static_assert(kLimit == 4194304);
    struct Case {
        const char* path;       // as the bank names it
        const char* written;    // the file present, if any
        size_t bytes;           // its size (0: natural)
        uint32_t width;         // of the device texture made
        const char* logLine;    // expected on "LOAD", if any
    };
    const Case cases[] = {
        {"textures/exact.dds", "textures/exact.dds", kLimit, 32, nullptr},
        {"textures/over.dds", "textures/over.dds", kLimit + 1, 16,
         "textures/over.dds was too big, replacing with too_big.dds"},
        {"textures/white.dds", "textures/white.dds", kLimit + 1, 32, nullptr},
        {"textures/spaced.dds", "textures/spaced.dds", kLimit + 1, 16,
         "textures/spaced.dds was too big, replacing with too_big.dds"},
        {"textures/b.png", "textures/b.dds", 0, 32,
         "Failed to load texture \"textures/b.png\", replacing content with \"textures/b.dds\""},
        {"textures/gone.png", nullptr, 0, 64,
         "Failed to load texture \"textures/gone.png\", replacing content with \"textures/default.dds\""},
    };
    std::string xml = "<TextureInfo>";
    int n = 0;
    for (const Case& c : cases) {
        if (c.written) mFolder.Write(c.written, gfxtest::SolidDds(32, kRed, c.bytes));
        xml += ImageXml(c.path, "img" + std::to_string(n++), 32, 32);
    }
    mFolder.Write("textures/rules.xml", xml + "</TextureInfo>");
    auto job = mManager->LoadTextureDefs("textures/rules.xml", nullptr, kAlloc, false, false);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(job->GetStatus(), JobInterface::Succeeded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DeviceWidth(c.path), c.width);
        if (c.logLine) {
            EXPECT_EQ(mLoad.Count(c.logLine), 1);
        }
    }
    EXPECT_FALSE(mLoad.Contains("textures/exact.dds was too big"));
    EXPECT_FALSE(mLoad.Contains("textures/white.dds was too big"));
}

TEST_F(TextureManagerTest, SubTexturesNeedAnEarlierImageWithASize)
{
    mFolder.Write("textures/order.xml",
                  "<TextureInfo><Bank name=\"early\">" + SubXml("s", "a", 0, 0, 4, 4) + "</Bank>" +
                      ImageXml("textures/a.dds", "a", 32, 32) + ImageXml("textures/flat.dds", "flat", 32, 0) +
                      "<bank name=\"late\">" + SubXml("s", "a", 0, 0, 4, 4) + SubXml("f", "flat", 0, 0, 4, 4) +
                      "</bank></TextureInfo>");
    mFolder.Write("textures/flat.dds", gfxtest::SolidDds(32, kRed));
    mManager->LoadTextureDefs("textures/order.xml", nullptr, kAlloc, false, false);
    ASSERT_TRUE(PumpUntilIdle());
    std::shared_ptr<SubTexture> out;
    EXPECT_FALSE(mManager->GetSubTexture(Util::Hash("early"), Util::Hash("s"), out));
    EXPECT_NE(Lookup("late", "s"), nullptr);  // element names fold case
    EXPECT_EQ(Lookup("late", "f"), nullptr);
    EXPECT_TRUE(mGame.Contains("skips sub-texture f: image flat has no size"));
}

TEST_F(TextureManagerTest, ABankGivenAsTextIsParsedFromItsCopy)
{
    std::string xml = "<TextureInfo>" + ImageXml("textures/a.dds", "a", 32, 32) + "<Bank name=\"text\">" +
                      SubXml("all", "a", 0, 0, 32, 32) + "</Bank></TextureInfo>";
    unsigned hash = 0;
    mManager->LoadTextureDefs("effects/spark.fx", xml.data(), unsigned(xml.size()), &hash, eAllocationType(1), false,
                              false);
    std::fill(xml.begin(), xml.end(), '#');
    EXPECT_EQ(hash, Util::Hash("effects/spark.fx"));
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_NE(Lookup("text", "all"), nullptr);
}

TEST_F(TextureManagerTest, FailedBanksAreLoggedAndNeverLoaded)
{
    mFolder.Write("textures/rootless.xml", std::string("<Other><Image filename=\"textures/a.dds\" alias=\"a\"/></Other>"));
    mFolder.Write("textures/broken.xml", std::string("<TextureInfo><Image"));
    mFolder.Write("textures/notdds.xml", "<TextureInfo>" + ImageXml("textures/text.dds", "t", 4, 4) + "</TextureInfo>");
    mFolder.Write("textures/text.dds", std::string("not an image"));
    const char* paths[] = {"textures/missing.xml", "textures/rootless.xml", "textures/broken.xml",
                           "textures/notdds.xml"};
    std::vector<std::shared_ptr<JobInterface>> jobs;
    for (const char* p : paths) jobs.push_back(mManager->LoadTextureDefs(p, nullptr, kAlloc, false, false));
    ASSERT_TRUE(PumpUntilIdle());
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(jobs[i]->GetStatus(), JobInterface::Failed);
        EXPECT_EQ(mManager->GetBankRefCount(Util::Hash(paths[i])), 0);
        EXPECT_EQ(mGame.Count(std::string("TextureManager::Update: Failed to load ( ") + paths[i]), 1);
    }
}

TEST_F(TextureManagerTest, AnImmediateLoadIsLoadedWhenItReturns)
{
    auto job = mManager->LoadTextureDefs("textures/one.xml", nullptr, kAlloc, false, true);
    EXPECT_NE(Lookup("ui", "all"), nullptr);
    EXPECT_EQ(mManager->GetBankRefCount(Util::Hash("textures/one.xml")), 1);
    mManager->LoadTextureDefs("textures/missing.xml", nullptr, kAlloc, false, true);
    EXPECT_TRUE(mGame.Contains("TextureManager::LoadTextureDefs: Failed to load textures/missing.xml"));
    ASSERT_TRUE(Pump([] { return ThreadManager::i()->AreJobsComplete(); }));
}

// Loads and unloads from a loader thread and from a thread of its own while
// this thread draws: under ThreadSanitizer this shows the locking; anywhere it
// shows there is no deadlock.
void LoadAndUnload(TextureManager* manager, const std::string& path)
{
    for (int i = 0; i < 40; ++i) {
        unsigned hash = 0;
        manager->LoadTextureDefs(path.c_str(), &hash, kAlloc, false, false);
        if (i % 4 == 0) {
            // Now and then the bank is taken in first, so this unload deletes it.
            for (int wait = 0; wait < 5000 && manager->GetBankRefCount(hash) == 0; ++wait) cThread::Sleep(1);
        } else if (i % 3 == 0) {
            cThread::Sleep(1);
        }
        manager->UnloadTextureDefs(hash);
    }
}

class LoadUnloadLoop : public JobInterface {
public:
    LoadUnloadLoop(TextureManager* m, std::string path) : JobInterface(THREAD_TYPE_WORKER, 0), mM(m), mPath(std::move(path)) {}
    Finished_Status Execute() override
    {
        LoadAndUnload(mM, mPath);
        return Succeeded;
    }
    std::string GetDescription() override { return "LoadUnloadLoop(" + mPath + ")"; }

private:
    TextureManager* mM;
    std::string mPath;
};

TEST_F(TextureManagerTest, LoaderThreadsLoadAndUnloadWhileTheRenderThreadLooksUp)
{
    // Where each deletion ran is read from the jobs' log lines, which are off by default.
    ThreadManager::SetLogJobTimes(true);
    struct JobLogOff {
        ~JobLogOff() { ThreadManager::SetLogJobTimes(false); }
    } jobLogOff;
    mFolder.Write("textures/two.xml", "<TextureInfo>" + ImageXml("textures/a.dds", "a", 32, 32) + "<Bank name=\"two\">" +
                                          SubXml("all", "a", 0, 0, 32, 32) + "</Bank></TextureInfo>");
    // One loop holds a loader thread; the other loader thread runs the bank jobs.
    auto loop = std::make_shared<LoadUnloadLoop>(mManager.get(), "textures/one.xml");
    ThreadManager::AddJobPtr(loop, false, true);
    std::atomic<bool> threadDone{false};
    std::thread other([&] {
        LoadAndUnload(mManager.get(), "textures/two.xml");
        threadDone = true;
    });
    int lookups = 0;
    auto finished = [&] {
        std::shared_ptr<SubTexture> out;
        mManager->GetSubTexture(Util::Hash("ui"), Util::Hash("all"), out);
        mManager->ApplyTexture(Util::Hash("two"), Util::Hash("all"));
        ++lookups;
        return loop->GetRunState() == JobInterface::Finished && threadDone && mManager->GetPendingCount() == 0;
    };
    const bool done = Pump(finished);
    if (!done) ThreadManager::Finalize();  // releases a waiting unload, so the thread can end
    other.join();
    ASSERT_TRUE(done);
    mManager->Update();
    EXPECT_EQ(loop->GetStatus(), JobInterface::Succeeded);
    EXPECT_EQ(mManager->GetBankRefCount(Util::Hash("textures/one.xml")), 0);
    EXPECT_EQ(mManager->GetBankRefCount(Util::Hash("textures/two.xml")), 0);
    EXPECT_FALSE(mGame.Contains("did not exist"));
    // Deletions asked for off this thread ran here.
    EXPECT_GE(mLoad.Count("Task {DeleteTextureBankPtr}"), 10);
    EXPECT_GT(lookups, 0);
}

// Work for the loader threads: taking it, a loader thread frees the jobs it posted that have run.
class NoWork : public JobInterface {
public:
    NoWork() : JobInterface(THREAD_TYPE_WORKER, 0) {}
    Finished_Status Execute() override { return Succeeded; }
    std::string GetDescription() override { return "NoWork"; }
};

// A holder off the render thread (a loader thread's animation or effect
// letting go of a picture) may drop a texture's last reference after its
// bank is gone. The GL texture is freed on the render thread, where the
// context is current, at its next texture update; freed on the other
// thread the call would reach no context and the picture would stay on the
// device for good.
TEST_F(TextureManagerTest, ATextureLastHeldOffTheRenderThreadIsFreedOnItAtTheNextUpdate)
{
    using IsTextureProc = GLboolean(APIENTRY*)(GLuint);
    const auto isTexture = Proc<IsTextureProc>("glIsTexture");
    ASSERT_NE(isTexture, nullptr);
    mManager->LoadTextureDefs("textures/one.xml", nullptr, kAlloc, false, true);
    ASSERT_TRUE(Pump([this] { return DeviceWidth("textures/a.dds") == 32; }));
    std::shared_ptr<SubTexture> sub;
    mManager->GetSubTexture(Util::Hash("ui"), Util::Hash("all"), sub);
    ASSERT_TRUE(sub && sub->mTexture && sub->mTexture->GetHWTexture());
    const GLuint name = sub->mTexture->GetHWTexture()->GetGLName();
    ASSERT_TRUE(isTexture(name));
    std::weak_ptr<Texture> watch = sub->mTexture;

    mManager->UnloadTextureDefs("textures/one.xml");
    // Jobs are freed by the thread that posted them: this thread's at its
    // next run of jobs, the upload (posted by a loader thread) when that
    // thread next takes work. Besides the sub-texture, only such a loader
    // job may still hold the picture when the other thread lets go.
    ASSERT_TRUE(Pump([&] { return watch.use_count() <= 2; })) << watch.use_count();
    std::thread([held = std::move(sub)]() mutable { held.reset(); }).join();
    // The destructor's line, not the expired reference: the count reaches
    // zero on the other thread before the destructor hands the GL texture
    // over, and a loaded machine showed the gap.
    ASSERT_TRUE(Pump([&] {
        if (mLoad.Contains("Texture::~Texture( textures/a.dds )")) return true;
        ThreadManager::AddJobPtr(ThreadManager::MakeJob<NoWork>(), false, true);
        return false;
    }));
    EXPECT_TRUE(watch.expired());

    mManager->Update();
    EXPECT_FALSE(isTexture(name)) << "GL texture " << name << " outlived its picture";
}

TEST_F(TextureManagerTest, AnUnloadOffTheRenderThreadAfterShutDownBeganDoesNotWait)
{
    mManager->LoadTextureDefs("textures/one.xml", nullptr, kAlloc, false, true);
    ThreadManager::Finalize();
    // The deletion job is dropped as cancelled: the unload returns, and the
    // bank is freed with the manager instead.
    std::thread other([this] { mManager->UnloadTextureDefs("textures/one.xml"); });
    other.join();
    EXPECT_EQ(mManager->GetBankRefCount(Util::Hash("textures/one.xml")), 0);
    mManager.reset();
    EXPECT_EQ(mLoad.Count("TextureBankDef::~TextureBankDef( textures/one.xml )"), 1);
}

TEST(TextureWhitelist, LinesEndAtLineFeedsOrCarriageReturnPairsAndAreNotTrimmed)
{
    using Set = std::set<std::string>;
    const std::string nul("a\nb\0c\n", 6);
    const struct {
        std::string text;
        Set lines;
    } cases[] = {
        {"one\ntwo\n", {"one", "two", ""}},
        {"one\r\ntwo\r\n", {"one", "two", ""}},
        {"one\ntwo", {"one", "two"}},
        {"one \n two", {"one ", " two"}},
        {"\n\n", {""}},
        {nul, {"a", "b"}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextureManager::ParseWhitelist(c.text.data(), c.text.size()), c.lines);
    }
    EXPECT_EQ(TextureManager::ParseWhitelist("x\r\ny", 4), TextureManager::ParseWhitelist("x\ny", 3));
}

}  // namespace
