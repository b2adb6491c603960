#include "app/load_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "animation/animation_manager.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "graphics/texture_manager.h"
#include "level/level_data_manager.h"

namespace {

using Status = JobInterface::Finished_Status;

class LineRecorder : public db::Logger {
public:
    void HandleInput(const char* line) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::string text(line);
        // Drop the "[time] (thread) " prefix and the newline.
        const size_t body = text.find(") ");
        text = text.substr(body == std::string::npos ? 0 : body + 2);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        mLines.push_back(text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::move(mLines);
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

// A load job that the main-thread queue runs when the test pumps it.
class ScriptedJob : public JobInterface {
public:
    ScriptedJob(std::string name, Status result) : JobInterface(THREAD_TYPE_MAIN, 0), mName(name), mResult(result) {}
    Status Execute() override { return mResult; }
    std::string GetDescription() override { return mName; }
    std::string mName;
    Status mResult;
};

// Records every call; each load answers with the status scripted for its
// name (success by default), or with no job at all.
class FakeManagers : public Rendering::TextureManager,
                     public Animation::cAnimationManager,
                     public cDraskLevelDataManager {
public:
    std::shared_ptr<JobInterface> Post(const std::string& call, const std::string& name)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mCalls.push_back(call);
        }
        if (mNoJob) return nullptr;
        auto it = mResults.find(name);
        auto job = std::make_shared<ScriptedJob>(call, it == mResults.end() ? JobInterface::Succeeded : it->second);
        ThreadManager::AddJobPtr(job, true, true);
        return job;
    }
    std::shared_ptr<JobInterface> LoadTextureDefs(const char* path, unsigned int* id, eAllocationType type, bool a,
                                                  bool b) override
    {
        return Post("LoadTextureDefs(" + std::string(path) + "," + (id ? "id" : "null") + "," + std::to_string(type) +
                        "," + std::to_string(a) + "," + std::to_string(b) + ")",
                    path);
    }
    std::shared_ptr<JobInterface> LoadAnimDefsThreaded(const char* bank, const char* path,
                                                       eAllocationType type) override
    {
        return Post("LoadAnimDefsThreaded(" + std::string(bank) + "," + path + "," + std::to_string(type) + ")", path);
    }
    std::shared_ptr<JobInterface> LoadLevelThreaded(const char* name, const char* name2, bool option) override
    {
        return Post("LoadLevelThreaded(" + std::string(name) + "," + name2 + "," + std::to_string(option) + ")", name);
    }
    std::shared_ptr<JobInterface> UnloadLevelThreaded(const char* name) override
    {
        return Post("UnloadLevelThreaded(" + std::string(name) + ")", name);
    }
    bool UnloadLevel(const char* name) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back("UnloadLevel(" + std::string(name) + ")");
        return mUnloadSucceeds;
    }
    bool LoadLevel(const char* name, const char* name2, bool option) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back("LoadLevel(" + std::string(name) + "," + name2 + "," + std::to_string(option) + ")");
        return mLoadSucceeds;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

    std::map<std::string, Status> mResults;
    bool mNoJob = false;
    bool mUnloadSucceeds = true;
    bool mLoadSucceeds = true;

private:
    std::mutex mMutex;
    std::vector<std::string> mCalls;
};

sLoadTask Task(int type, std::string name, std::string name2 = "", std::string name3 = "", bool option = false)
{
    sLoadTask t;
    t.mLoadType = type;
    t.mName = std::move(name);
    t.mName2 = std::move(name2);
    t.mName3 = std::move(name3);
    t.mAllocationType = static_cast<eAllocationType>(2);
    t.mOption = option;
    return t;
}

class LoadTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLog = new db::LogSystem();
        db::LogSystem::s_instance = mLog;
        mRecorder = new LineRecorder();
        mLog->CreateLog(db::LOAD_ID, mRecorder, false);
        ASSERT_TRUE(ThreadManager::Initialize(mClock));
        Rendering::TextureManager::s_instance = &mFakes;
        Animation::cAnimationManager::s_instance = &mFakes;
        cDraskLevelDataManager::s_instance = &mFakes;
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        Rendering::TextureManager::s_instance = nullptr;
        Animation::cAnimationManager::s_instance = nullptr;
        cDraskLevelDataManager::s_instance = nullptr;
        db::LogSystem::s_instance = nullptr;
        delete mLog;
    }
    void RunOneJob() { ThreadManager::i()->ProcessJobs(0.0, THREAD_TYPE_MAIN); }
    void RunAllJobs() { ThreadManager::i()->ProcessJobs(1e9, THREAD_TYPE_MAIN); }
    // The report lines, without the batch-begin line.
    std::vector<std::string> Report()
    {
        std::vector<std::string> lines = mRecorder->Take();
        std::vector<std::string> report;
        for (auto& l : lines) {
            if (l.find("processed in") == std::string::npos) report.push_back(l);
        }
        return report;
    }

    // The batch's clock: it moves only when the test moves it.
    struct HandClock final : cClock {
        explicit HandClock(std::atomic<uint32_t>& now) : mNow(now) {}
        uint32_t Ticks() const override { return mNow.load(); }
        void Delay(uint32_t) const override {}
        std::atomic<uint32_t>& mNow;
    };

    std::atomic<uint32_t> mNow{5000};
    HandClock mClock{mNow};
    FakeManagers mFakes;
    LoadTaskManager mManager{mClock};
    db::LogSystem* mLog = nullptr;
    LineRecorder* mRecorder = nullptr;
};

const std::string kBegin = "--- BeginTaskBatch() ---------------------------------------------------------";

TEST_F(LoadTasksTest, EmptyBatchAnswersNoneAndReportsNothing)
{
    mManager.BeginTaskBatch();
    EXPECT_TRUE(mManager.IsBatchOpen());
    EXPECT_EQ(mManager.GetLoadState(), 0);
    mManager.EndTaskBatch();
    EXPECT_FALSE(mManager.IsBatchOpen());
    EXPECT_EQ(Report(), (std::vector<std::string>{
                            kBegin,
                            "--- EndTaskBatch() - 0.00 secs ------------------------------------------------",
                            "Failed Resources (0)",
                            "Loaded Resources (0)",
                        }));
}

TEST_F(LoadTasksTest, SuccessAndFailureLoadThenFailTheBatchWithTheReportInOrder)
{
    mFakes.mResults["bad.lua"] = JobInterface::Failed;
    mManager.BeginTaskBatch();
    mManager.SubmitBatchedTask(Task(3, "good", "sub", "", true));
    mManager.SubmitBatchedTask(Task(1, "bad.lua"));
    EXPECT_EQ(mManager.GetLoadState(), 3);
    RunOneJob();
    EXPECT_EQ(mManager.GetLoadState(), 3);  // one still runs
    RunOneJob();
    EXPECT_EQ(mManager.GetLoadState(), 2);
    EXPECT_EQ(mManager.GetLoadedResources().size(), 1u);
    EXPECT_EQ(mManager.GetFailedResources().size(), 1u);

    mNow += 1504;
    mManager.EndTaskBatch();
    EXPECT_EQ(Report(), (std::vector<std::string>{
                            kBegin,
                            "--- EndTaskBatch() - 1.50 secs ------------------------------------------------",
                            "Failed Resources (1)",
                            "\tTextureDef bad.lua",
                            "Loaded Resources (1)",
                            "\tLevelData good sub",
                        }));
    // The lists stay until the next batch begins.
    EXPECT_EQ(mManager.GetLoadedResources().size(), 1u);
    mManager.BeginTaskBatch();
    EXPECT_TRUE(mManager.GetLoadedResources().empty());
    EXPECT_TRUE(mManager.GetFailedResources().empty());
}

TEST_F(LoadTasksTest, LoadedReportIsSortedByTypeThenName)
{
    mManager.BeginTaskBatch();
    mManager.SubmitBatchedTask(Task(3, "b"));
    mManager.SubmitBatchedTask(Task(3, "a"));
    mManager.SubmitBatchedTask(Task(2, "b", "bank"));
    mManager.SubmitBatchedTask(Task(3, "B"));
    RunAllJobs();
    EXPECT_EQ(mManager.GetLoadState(), 1);
    mManager.EndTaskBatch();
    std::vector<std::string> report = Report();
    ASSERT_EQ(report.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(report.begin() + 3, report.end()),
              (std::vector<std::string>{"Loaded Resources (4)", "\tAnimDef b bank", "\tLevelData B", "\tLevelData a",
                                        "\tLevelData b"}));
}

TEST_F(LoadTasksTest, DuplicatesAreKeptOnceButAFailedTaskMayComeBack)
{
    mFakes.mResults["x"] = JobInterface::Failed;
    mManager.BeginTaskBatch();
    mManager.SubmitBatchedTask(Task(3, "x", "one", "extra", true));
    // Equal: the third name, allocation type and option do not count.
    mManager.SubmitBatchedTask(Task(3, "x", "one", "other", false));
    EXPECT_EQ(mManager.GetPendingResources().size(), 1u);
    RunAllJobs();
    EXPECT_EQ(mManager.GetLoadState(), 2);

    mFakes.mResults["x"] = JobInterface::Succeeded;
    mManager.SubmitBatchedTask(Task(3, "x", "one"));
    EXPECT_EQ(mManager.GetPendingResources().size(), 1u);
    RunAllJobs();
    EXPECT_EQ(mManager.GetLoadState(), 2);  // the earlier failure still counts
    EXPECT_EQ(mManager.GetLoadedResources().size(), 1u);
    // Now loaded: submitting it again changes nothing.
    mManager.SubmitBatchedTask(Task(3, "x", "one"));
    EXPECT_TRUE(mManager.GetPendingResources().empty());
    EXPECT_EQ(mFakes.Calls().size(), 2u);
}

TEST_F(LoadTasksTest, OutsideABatchTasksStartAndAreForgotten)
{
    mManager.SubmitBatchedTask(Task(1, "tex.lua"));
    EXPECT_EQ(mFakes.Calls(), (std::vector<std::string>{"LoadTextureDefs(tex.lua,null,2,0,0)"}));
    RunAllJobs();
    mManager.BeginTaskBatch();
    EXPECT_EQ(mManager.GetLoadState(), 0);
    mManager.EndTaskBatch();
    for (const std::string& line : Report()) EXPECT_EQ(line.find("tex.lua"), std::string::npos) << line;
}

TEST_F(LoadTasksTest, TasksWithoutAJobFailAtTheNextPoll)
{
    struct Case {
        const char* what;
        sLoadTask task;
        bool noJob;
        bool noManager;
    };
    const Case cases[] = {
        {"type 0", Task(0, "nothing"), false, false},
        {"unknown type", Task(9, "nine"), false, false},
        {"manager gives no job", Task(2, "anim", "bank"), true, false},
        {"no manager", Task(4, "level"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mFakes.mNoJob = c.noJob;
        cDraskLevelDataManager::s_instance = c.noManager ? nullptr : &mFakes;
        mManager.BeginTaskBatch();
        mManager.SubmitBatchedTask(c.task);
        EXPECT_EQ(mManager.GetLoadState(), 2);
        ASSERT_EQ(mManager.GetFailedResources().size(), 1u);
        EXPECT_EQ(mManager.GetFailedResources()[0].GetJob()->GetDescription(), "DummyJob()");
        mManager.EndTaskBatch();
    }
}

TEST_F(LoadTasksTest, EachTypeCallsItsManager)
{
    mManager.BeginTaskBatch();
    mManager.SubmitBatchedTask(Task(1, "textures/ui.lua"));
    mManager.SubmitBatchedTask(Task(2, "hero.anim", "heroes"));
    mManager.SubmitBatchedTask(Task(3, "forest", "part2", "", true));
    mManager.SubmitBatchedTask(Task(4, "desert"));
    EXPECT_EQ(mFakes.Calls(), (std::vector<std::string>{
                                  "LoadTextureDefs(textures/ui.lua,null,2,0,0)",
                                  "LoadAnimDefsThreaded(heroes,hero.anim,10)",
                                  "LoadLevelThreaded(forest,part2,1)",
                                  "UnloadLevelThreaded(desert)",
                              }));
    RunAllJobs();
    EXPECT_EQ(mManager.GetLoadState(), 1);
}

TEST_F(LoadTasksTest, UnloadAndLoadRunsOnAWorker)
{
    struct Case {
        bool unloadOk, loadOk;
        int state;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, true, 1, {"UnloadLevel(old)", "LoadLevel(new,entry,1)"}},
        {true, false, 2, {"UnloadLevel(old)", "LoadLevel(new,entry,1)"}},
        {false, true, 2, {"UnloadLevel(old)"}},
    };
    for (const Case& c : cases) {
        FakeManagers fakes;
        fakes.mUnloadSucceeds = c.unloadOk;
        fakes.mLoadSucceeds = c.loadOk;
        cDraskLevelDataManager::s_instance = &fakes;
        mManager.BeginTaskBatch();
        mManager.SubmitBatchedTask(Task(5, "old", "new", "entry", true));
        int state;
        while ((state = mManager.GetLoadState()) == 3) std::this_thread::yield();
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(fakes.Calls(), c.calls);
        mManager.EndTaskBatch();
        const std::vector<std::string> report = Report();
        const std::string line = "\tUnloadAndLoadLevelData old new";
        EXPECT_EQ(std::count(report.begin(), report.end(), line), 1);
        cDraskLevelDataManager::s_instance = &mFakes;
    }
}

class CustomJob : public JobInterface {
public:
    CustomJob() : JobInterface(THREAD_TYPE_MAIN, 0) {}
    Status Execute() override { return Succeeded; }
    std::string GetDescription() override { return "BootResources"; }
};

TEST_F(LoadTasksTest, SubmittedJobsArePostedAndACancelledOneFails)
{
    auto custom = std::make_shared<CustomJob>();
    Resource resource(custom);
    EXPECT_EQ(resource.mLoadType, 6);
    EXPECT_EQ(resource.mName, "BootResources");
    EXPECT_EQ(resource.GetLoadState(), 0);

    mManager.BeginTaskBatch();
    mManager.SubmitJob(custom);
    EXPECT_TRUE(custom->IsQueued());
    EXPECT_EQ(mManager.GetLoadState(), 3);
    RunAllJobs();
    EXPECT_EQ(mManager.GetLoadState(), 1);

    // A cancelled job loaded nothing.
    auto cancelled = std::make_shared<CustomJob>();
    mManager.BeginTaskBatch();
    mManager.SubmitJob(cancelled);
    EXPECT_EQ(cancelled->Cancel(), JobInterface::Finished);
    EXPECT_EQ(mManager.GetLoadState(), 2);
    mManager.EndTaskBatch();
    const std::vector<std::string> report = Report();
    EXPECT_NE(std::find(report.begin(), report.end(), "\tCustom BootResources"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "Failed Resources (1)"), report.end());
}

TEST(LoadTaskDescription, NamesTypeAndNonEmptyNames)
{
    struct Case {
        sLoadTask task;
        const char* text;
    };
    const Case cases[] = {
        {Task(0, ""), "Null"},
        {Task(1, "a.lua"), "TextureDef a.lua"},
        {Task(2, "f", "bank"), "AnimDef f bank"},
        {Task(3, "", "second"), "LevelData second"},
        {Task(4, "lvl", "", "ignored"), "UnloadLevelData lvl"},
        {Task(5, "x", "x"), "UnloadAndLoadLevelData x x"},
        {Task(6, "job"), "Custom job"},
        {Task(7, "n"), " n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.task.GetStringDescription(), c.text);

    EXPECT_EQ(Resource(Task(3, "a", "b", "c", true)), Resource(Task(3, "a", "b", "", false)));
    EXPECT_NE(Resource(Task(3, "a", "b")), Resource(Task(3, "a", "c")));
    EXPECT_NE(Resource(Task(3, "a")), Resource(Task(4, "a")));
}

}  // namespace
