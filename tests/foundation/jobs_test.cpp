#include "foundation/jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/timer.h"

namespace {

using Status = JobInterface::Finished_Status;

// Keeps every log line written while it is installed.
class LineRecorder : public db::Logger {
public:
    void HandleInput(const char* line) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.emplace_back(line);
    }
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return int(std::count_if(mLines.begin(), mLines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mLines;
};

std::atomic<int> gCompletionClock{0};

// A job whose work is a function; it records when it completed.
class FnJob : public JobInterface {
public:
    FnJob(std::string name, std::function<Status()> work, ThreadType type = THREAD_TYPE_MAIN, int priority = 0)
        : JobInterface(type, priority), mName(std::move(name)), mWork(std::move(work))
    {
    }
    Status Execute() override
    {
        ++mExecuted;
        mThread = cThread::GetCurrentThreadID();
        return mWork ? mWork() : Succeeded;
    }
    std::string GetDescription() override { return mName; }
    void OnCompletion() override
    {
        mCompletedAt = ++gCompletionClock;
        ++mCompletions;
        if (mOnCompletion) mOnCompletion();
    }

    std::string mName;
    std::function<Status()> mWork;
    std::function<void()> mOnCompletion;
    std::atomic<int> mExecuted{0};
    std::atomic<int> mCompletions{0};
    std::atomic<int> mCompletedAt{0};
    std::atomic<unsigned long> mThread{0};
};

std::shared_ptr<FnJob> MakeJob(std::string name, std::function<Status()> work = {}, ThreadType type = THREAD_TYPE_MAIN,
                               int priority = 0)
{
    return ThreadManager::MakeJob<FnJob>(std::move(name), std::move(work), type, priority);
}

// A latch with a generous failure guard; tests never rely on its timeout.
class Latch {
public:
    void Signal()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCount;
        mCond.notify_all();
    }
    bool WaitFor(int count, std::chrono::seconds guard = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCond.wait_for(lock, guard, [&] { return mCount >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCond;
    int mCount = 0;
};

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLog = new db::LogSystem();
        db::LogSystem::s_instance = mLog;
        mRecorder = new LineRecorder();
        mLog->CreateLog(db::GAME_ID, mRecorder, false);
        mLog->CreateLog(db::LOAD_ID, new ForwardingLogger(mRecorder), false);
        // Most cases read the per-job timing lines.
        ThreadManager::SetLogJobTimes(true);
        ASSERT_TRUE(ThreadManager::Initialize());
    }
    void TearDown() override
    {
        ThreadManager::Finalize();
        ThreadManager::SetLogJobTimes(false);
        db::LogSystem::s_instance = nullptr;
        delete mLog;
    }
    void RunMainQueue() { ThreadManager::i()->ProcessJobs(1e9, THREAD_TYPE_MAIN); }
    void RunOneMainJob() { ThreadManager::i()->ProcessJobs(0.0, THREAD_TYPE_MAIN); }

    struct ForwardingLogger : db::Logger {
        explicit ForwardingLogger(LineRecorder* to) : mTo(to) {}
        void HandleInput(const char* line) override { mTo->HandleInput(line); }
        LineRecorder* mTo;
    };

    db::LogSystem* mLog = nullptr;
    LineRecorder* mRecorder = nullptr;
};

TEST_F(JobsTest, EqualPrioritiesRunInPostingOrderAndHigherPriorityFirst)
{
    std::vector<std::string> order;
    auto record = [&order](const char* name) {
        return [&order, name] {
            order.emplace_back(name);
            return JobInterface::Succeeded;
        };
    };
    ThreadManager::AddJobPtr(MakeJob("A", record("A")), true, true);
    ThreadManager::AddJobPtr(MakeJob("B", record("B")), true, true);
    ThreadManager::AddJobPtr(MakeJob("C", record("C")), true, true);
    ThreadManager::AddJobPtr(MakeJob("H", record("H"), THREAD_TYPE_MAIN, 5), true, true);
    RunMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"H", "A", "B", "C"}));
    EXPECT_TRUE(ThreadManager::i()->AreJobsComplete());
    EXPECT_EQ(mRecorder->Count("<0>Task {A} processed in "), 1);
}

// Posts and single takes interleaved on the main queue, against a reference
// that picks the best waiting job by brute force: the highest priority, the
// earliest post among equals. The runs are long enough to wrap the posts'
// ring several times and to overflow it, and take while a better job waits
// behind a long queue of worse ones, in the ordered queue or far into the ring.
TEST_F(JobsTest, TakesFollowPriorityThenPostingOrderThroughLongRuns)
{
    ThreadManager::SetLogJobTimes(false);
    struct Case {
        const char* name;
        int posts;
        int burst;       // posts between two takes (and before the first)
        int priorities;  // drawn from [0, priorities)
        int highEvery;   // every n-th post is of priority 9 (0: never)
    };
    const Case cases[] = {
        {"equal priorities, wrapping", 5000, 7, 1, 0},
        {"equal priorities, one overflowing burst", 3000, 3000, 1, 0},
        {"mixed priorities", 4000, 5, 4, 0},
        {"a rare better job behind a long queue", 5000, 50, 1, 997},
        {"a better job far into a long burst", 3000, 1500, 1, 700},
        {"mixed, overflowing bursts", 3000, 2500, 3, 211},
    };
    for (const Case& c : cases) {
        uint32_t rng = 12345;
        auto next = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            return rng >> 8;
        };
        std::vector<int> ran;
        std::vector<std::pair<int, int>> waiting;  // (priority, post index), the reference's queue
        std::vector<int> expected;
        auto takeOne = [&] {
            // The reference: the best waiting job leaves first.
            auto best = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
            expected.push_back(best->second);
            waiting.erase(best);
            RunOneMainJob();
        };
        for (int i = 0; i < c.posts; ++i) {
            const int priority =
                c.highEvery && i % c.highEvery == c.highEvery - 1 ? 9 : int(next() % unsigned(c.priorities));
            auto job = ThreadManager::MakeJob<FnJob>(
                "P",
                [&ran, i] {
                    ran.push_back(i);
                    return JobInterface::Succeeded;
                },
                THREAD_TYPE_MAIN, priority);
            ThreadManager::AddJobPtr(job, true, true);
            waiting.emplace_back(priority, i);
            if (i % c.burst == c.burst - 1) takeOne();
        }
        while (!waiting.empty()) takeOne();
        EXPECT_EQ(ran, expected) << c.name;
        EXPECT_TRUE(ThreadManager::i()->AreJobsComplete()) << c.name;
    }
}

// Without the setting a job costs no clock, description or log line; a
// failure is still reported by name.
TEST_F(JobsTest, TimingLinesOnlyWhenTheSettingAsks)
{
    ThreadManager::SetLogJobTimes(false);
    ThreadManager::AddJobPtr(MakeJob("Quiet"), true, true);
    ThreadManager::AddJobPtr(MakeJob("Broken", [] { return JobInterface::Failed; }), true, true);
    RunMainQueue();
    EXPECT_EQ(mRecorder->Count("processed in"), 0);
    EXPECT_EQ(mRecorder->Count("Task {Broken} failed"), 1);
    ThreadManager::SetLogJobTimes(true);
    ThreadManager::AddJobPtr(MakeJob("Loud"), true, true);
    RunMainQueue();
    EXPECT_EQ(mRecorder->Count("<0>Task {Loud} processed in "), 1);
}

TEST_F(JobsTest, ZeroBudgetTakesExactlyOneJobEvenACancelledOne)
{
    auto a = MakeJob("A");
    auto b = MakeJob("B");
    ThreadManager::AddJobPtr(a, true, true);
    ThreadManager::AddJobPtr(b, true, true);
    EXPECT_EQ(a->Cancel(), JobInterface::Finished);

    RunOneMainJob();  // takes the cancelled A and drops it
    EXPECT_EQ(a->mExecuted, 0);
    EXPECT_EQ(b->mExecuted, 0);
    EXPECT_FALSE(ThreadManager::i()->AreJobsComplete());
    RunOneMainJob();
    EXPECT_EQ(b->mExecuted, 1);
    EXPECT_TRUE(ThreadManager::i()->AreJobsComplete());
    EXPECT_EQ(mRecorder->Count("Task {A} processed"), 0);
}

TEST_F(JobsTest, MainQueueStopsOnceTheFrameBudgetIsSpent)
{
    std::atomic<uint32_t> now{1000};
    struct JobCostClock final : cClock {
        explicit JobCostClock(std::atomic<uint32_t>& now) : mNow(now) {}
        uint32_t Ticks() const override { return mNow.load(); }
        void Delay(uint32_t) const override {}
        std::atomic<uint32_t>& mNow;
    } clock(now);
    ThreadManager::Finalize();
    ASSERT_TRUE(ThreadManager::Initialize(clock));
    std::vector<std::shared_ptr<FnJob>> jobs;
    for (int i = 0; i < 10; ++i) {
        jobs.push_back(MakeJob("J" + std::to_string(i), [&now] {
            now += 10;  // each job costs 10 ms
            return JobInterface::Succeeded;
        }));
        ThreadManager::AddJobPtr(jobs.back(), true, true);
    }
    // 1/30 s: after 10, 20 and 30 ms there is budget left, after 40 ms none.
    ThreadManager::i()->ProcessJobs(1.0 / 30.0, THREAD_TYPE_MAIN);
    int ran = 0;
    for (auto& j : jobs) ran += j->mExecuted;
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(mRecorder->Count("processed in 10.000000ms."), 4);

    // A job that overruns the budget on its own still runs; the next waits.
    ThreadManager::i()->ProcessJobs(0.005, THREAD_TYPE_MAIN);
    ran = 0;
    for (auto& j : jobs) ran += j->mExecuted;
    EXPECT_EQ(ran, 5);
    ThreadManager::Finalize();  // before its clock goes
}

// A parent with two running children finishes once, after both, whichever
// order the three end in.
TEST_F(JobsTest, ParentCompletesAfterAllChildrenInEveryOrder)
{
    struct Case {
        const char* name;
        int firstPriority, secondPriority;  // the higher one is taken first
    };
    for (const Case& c : {Case{"first child ends first", 2, 1}, Case{"second child ends first", 1, 2}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FnJob> first, second;
        auto parent = MakeJob("P", [&] {
            first = MakeJob("C1", {}, THREAD_TYPE_MAIN, c.firstPriority);
            second = MakeJob("C2", {}, THREAD_TYPE_MAIN, c.secondPriority);
            ThreadManager::AddJobPtr(first, true, true);
            ThreadManager::AddJobPtr(second, true, true);
            return JobInterface::Succeeded;
        });
        ThreadManager::AddJobPtr(parent, true, true);
        RunOneMainJob();
        EXPECT_EQ(parent->GetRunState(), JobInterface::WaitingForChildren);
        RunOneMainJob();
        EXPECT_EQ(parent->GetRunState(), JobInterface::WaitingForChildren);
        EXPECT_EQ(parent->mCompletions, 0);
        RunOneMainJob();
        EXPECT_EQ(parent->GetRunState(), JobInterface::Finished);
        EXPECT_EQ(parent->mCompletions, 1);
        EXPECT_GT(parent->mCompletedAt, std::max(first->mCompletedAt.load(), second->mCompletedAt.load()));
        EXPECT_EQ(parent->GetStatus(), JobInterface::Succeeded);
    }

    // Both children end before the parent's own work returns: the parent
    // runs them itself from a queue that no thread serves.
    std::shared_ptr<FnJob> a, b;
    auto parent = MakeJob("P", [&] {
        a = MakeJob("U1", {}, THREAD_TYPE_UNUSED);
        b = MakeJob("U2", {}, THREAD_TYPE_UNUSED);
        ThreadManager::AddJobPtr(a, true, true);
        ThreadManager::AddJobPtr(b, true, true);
        ThreadManager::i()->ProcessJobs(1e9, THREAD_TYPE_UNUSED);
        EXPECT_EQ(b->GetRunState(), JobInterface::Finished);
        return JobInterface::Succeeded;
    });
    ThreadManager::AddJobPtr(parent, true, true);
    RunOneMainJob();
    EXPECT_EQ(parent->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(parent->mCompletions, 1);
    EXPECT_GT(parent->mCompletedAt, std::max(a->mCompletedAt.load(), b->mCompletedAt.load()));
}

// Nobody outside holds the parent: the queues hold it until it has run, and
// then it keeps itself until its children have reported, whether the child
// was posted from inside it or added to it from outside while it was queued.
TEST_F(JobsTest, AParentNobodyHoldsCompletesAfterItsChildren)
{
    for (const bool fromOutside : {false, true}) {
        SCOPED_TRACE(fromOutside ? "child added while the parent is queued" : "child posted by the parent");
        std::vector<std::string> completions;
        auto child = MakeJob("C");
        child->mOnCompletion = [&] { completions.emplace_back("C"); };
        std::weak_ptr<FnJob> watch;
        {
            auto parent = MakeJob("P", [&, fromOutside] {
                if (!fromOutside) ThreadManager::AddJobPtr(child, true, true);
                return JobInterface::Succeeded;
            });
            parent->mOnCompletion = [&] { completions.emplace_back("P"); };
            watch = parent;
            ThreadManager::AddJobPtr(parent, true, true);
            if (fromOutside) parent->AddChild(child, true);
        }
        RunOneMainJob();  // the parent's own work
        ASSERT_FALSE(watch.expired());
        EXPECT_EQ(watch.lock()->GetRunState(), JobInterface::WaitingForChildren);
        EXPECT_TRUE(completions.empty());
        RunOneMainJob();  // the child, which lets the parent complete and go
        EXPECT_EQ(completions, (std::vector<std::string>{"C", "P"}));
        EXPECT_TRUE(watch.expired());
    }
}

// A child given to a job that has finished, or was never posted, runs on its
// own: nothing will ever be there to hear it report.
TEST_F(JobsTest, AChildOfAFinishedOrUnpostedJobIsNotToldToReport)
{
    auto finished = MakeJob("Done");
    ThreadManager::AddJobPtr(finished, true, true);
    RunMainQueue();
    ASSERT_EQ(finished->GetRunState(), JobInterface::Finished);
    auto late = MakeJob("Late");
    finished->AddChild(late, true);
    RunMainQueue();
    EXPECT_EQ(late->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(finished->mCompletions, 1);

    auto unposted = MakeJob("Unposted");
    auto child = MakeJob("Child");
    unposted->AddChild(child, true);
    unposted.reset();  // must not be reached when the child ends
    RunMainQueue();
    EXPECT_EQ(child->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(child->mCompletions, 1);
}

TEST_F(JobsTest, FailureClimbsTheTreeAndIsLoggedOncePerJob)
{
    std::shared_ptr<FnJob> parent, bad1, bad2;
    auto root = MakeJob("Root", [&] {
        parent = MakeJob("Parent", [&] {
            bad1 = MakeJob("Bad1", [] { return JobInterface::Failed; });
            bad2 = MakeJob("Bad2", [] { return JobInterface::Failed; });
            ThreadManager::AddJobPtr(bad1, true, true);
            ThreadManager::AddJobPtr(bad2, true, true);
            return JobInterface::Succeeded;
        });
        ThreadManager::AddJobPtr(parent, true, true);
        return JobInterface::Succeeded;
    });
    ThreadManager::AddJobPtr(root, true, true);
    RunMainQueue();

    EXPECT_EQ(root->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(root->GetStatus(), JobInterface::Failed);
    EXPECT_EQ(parent->GetStatus(), JobInterface::Failed);
    EXPECT_EQ(mRecorder->Count("Task {Bad1} failed"), 1);
    EXPECT_EQ(mRecorder->Count("Task {Bad2} failed"), 1);
    EXPECT_EQ(mRecorder->Count("Child of task {Parent} failed"), 1);
    EXPECT_EQ(mRecorder->Count("Child of task {Root} failed"), 1);
    EXPECT_EQ(mRecorder->Count("Task {Parent} failed"), 0);
}

TEST_F(JobsTest, CancelFinishesAQueuedJobAndTellsItsParent)
{
    std::shared_ptr<FnJob> child;
    auto parent = MakeJob("P", [&] {
        child = MakeJob("C");
        ThreadManager::AddJobPtr(child, true, true);
        EXPECT_EQ(child->Cancel(), JobInterface::Finished);
        return JobInterface::Succeeded;
    });
    ThreadManager::AddJobPtr(parent, true, true);
    RunMainQueue();
    EXPECT_EQ(child->mExecuted, 0);
    EXPECT_EQ(child->mCompletions, 1);
    EXPECT_EQ(child->GetStatus(), JobInterface::Cancelled);
    EXPECT_EQ(parent->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(parent->GetStatus(), JobInterface::Cancelled);
    EXPECT_EQ(parent->mCompletions, 1);
}

TEST_F(JobsTest, CancelLeavesStartedJobsAlone)
{
    // Running: cancelled from inside its own work.
    std::shared_ptr<FnJob> self;
    int seenWhileRunning = -1;
    self = MakeJob("Running", [&] {
        seenWhileRunning = self->Cancel();
        auto child = MakeJob("Child");
        ThreadManager::AddJobPtr(child, true, true);
        return JobInterface::Succeeded;
    });
    ThreadManager::AddJobPtr(self, true, true);
    RunOneMainJob();
    EXPECT_EQ(seenWhileRunning, JobInterface::Executing);
    // Waiting for its child.
    EXPECT_EQ(self->Cancel(), JobInterface::WaitingForChildren);
    RunOneMainJob();
    EXPECT_EQ(self->Cancel(), JobInterface::Finished);
    EXPECT_EQ(self->GetStatus(), JobInterface::Succeeded);
    EXPECT_EQ(self->mCompletions, 1);
}

TEST_F(JobsTest, DummyJobIsBornFinished)
{
    for (Status s : {JobInterface::Succeeded, JobInterface::Failed}) {
        auto job = ThreadManager::CreateDummyJob(s);
        EXPECT_EQ(job->GetRunState(), JobInterface::Finished);
        EXPECT_EQ(job->GetStatus(), s);
        EXPECT_TRUE(job->IsQueued());
        EXPECT_EQ(job->GetThreadType(), THREAD_TYPE_WORKER);
        EXPECT_EQ(job->GetDescription(), "DummyJob()");
        EXPECT_EQ(job->Cancel(), JobInterface::Finished);
    }
}

TEST_F(JobsTest, OutsideAJobAsChildStillQueues)
{
    auto job = MakeJob("Lonely");
    ThreadManager::AddJobPtr(job, true, true);
    EXPECT_TRUE(job->IsQueued());
    EXPECT_FALSE(ThreadManager::i()->AreJobsComplete());
    RunMainQueue();
    EXPECT_EQ(job->GetRunState(), JobInterface::Finished);
}

TEST_F(JobsTest, DeferredChildrenRunOneAfterAnotherOnceTheParentReturns)
{
    std::vector<std::string> order;
    std::shared_ptr<FnJob> d1, d2;
    auto parent = MakeJob("P", [&] {
        d1 = MakeJob("D1", [&] {
            order.emplace_back("D1");
            return JobInterface::Succeeded;
        });
        d2 = MakeJob("D2", [&] {
            order.emplace_back("D2");
            return JobInterface::Succeeded;
        });
        ThreadManager::AddJobPtr(d1, true, false);
        ThreadManager::AddJobPtr(d2, true, false);
        EXPECT_TRUE(ThreadManager::i()->AreJobsComplete());  // nothing queued yet
        order.emplace_back("P");
        return JobInterface::Succeeded;
    });
    ThreadManager::AddJobPtr(parent, true, true);
    RunOneMainJob();
    EXPECT_EQ(d1->GetRunState(), JobInterface::NotStarted);
    EXPECT_FALSE(d2->IsQueued());
    RunOneMainJob();
    EXPECT_TRUE(d2->IsQueued());
    EXPECT_EQ(parent->GetRunState(), JobInterface::WaitingForChildren);
    RunOneMainJob();
    EXPECT_EQ(order, (std::vector<std::string>{"P", "D1", "D2"}));
    EXPECT_EQ(parent->GetRunState(), JobInterface::Finished);
    EXPECT_GT(parent->mCompletedAt, d2->mCompletedAt);
}

TEST_F(JobsTest, TwoWorkersRunAtTheSameTime)
{
    // Each job waits for the other to start: only two workers can finish them.
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    std::vector<unsigned long> threads;
    Latch done;
    auto work = [&] {
        std::unique_lock<std::mutex> lock(m);
        ++started;
        threads.push_back(cThread::GetCurrentThreadID());
        cv.notify_all();
        const bool both = cv.wait_for(lock, std::chrono::seconds(60), [&] { return started == 2; });
        return both ? JobInterface::Succeeded : JobInterface::Failed;
    };
    auto a = MakeJob("A", work, THREAD_TYPE_WORKER);
    auto b = MakeJob("B", work, THREAD_TYPE_WORKER);
    a->mOnCompletion = b->mOnCompletion = [&] { done.Signal(); };
    ThreadManager::AddJobPtr(a, true, true);
    ThreadManager::AddJobPtr(b, true, true);
    ASSERT_TRUE(done.WaitFor(2));
    EXPECT_EQ(a->GetStatus(), JobInterface::Succeeded);
    EXPECT_EQ(b->GetStatus(), JobInterface::Succeeded);
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_NE(threads[0], threads[1]);
    EXPECT_NE(threads[0], cThread::GetCurrentThreadID());
}

class RecordingRenderJob : public ForceToRenderThreadJob {
public:
    std::string GetDescription() override { return "RenderWork"; }
    void ExecuteInRenderThread() override
    {
        mThread = cThread::GetCurrentThreadID();
        ++mRuns;
    }
    std::atomic<unsigned long> mThread{0};
    std::atomic<int> mRuns{0};
};

TEST_F(JobsTest, RenderThreadJobRunsAtOnceOnTheMainThread)
{
    // Before any frame has been drawn: the main thread must not wait on itself.
    auto job = std::make_shared<RecordingRenderJob>();
    ForceToRenderThreadJob::Run(job);
    EXPECT_EQ(job->mRuns, 1);
    EXPECT_EQ(job->mThread, cThread::GetCurrentThreadID());
    EXPECT_TRUE(ThreadManager::i()->AreJobsComplete());
}

TEST_F(JobsTest, RenderThreadJobPostedFromAWorkerRunsOnTheMainThreadAndReleasesIt)
{
    std::shared_ptr<RecordingRenderJob> render;
    std::atomic<bool> released{false};
    auto loader = MakeJob(
        "Loader",
        [&] {
            render = std::make_shared<RecordingRenderJob>();
            ForceToRenderThreadJob::Run(render);
            released = render->mRuns == 1;
            return JobInterface::Succeeded;
        },
        THREAD_TYPE_WORKER);
    Latch done;
    loader->mOnCompletion = [&] { done.Signal(); };
    ThreadManager::AddJobPtr(loader, true, true);

    // The frame loop: one budgeted pass of the main queue per frame.
    while (loader->GetRunState() != JobInterface::Finished) {
        ThreadManager::i()->ProcessJobs(1.0 / 30.0, THREAD_TYPE_MAIN);
        std::this_thread::yield();
    }
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_TRUE(released);
    EXPECT_EQ(render->mThread, cThread::GetCurrentThreadID());
    EXPECT_NE(loader->mThread, cThread::GetCurrentThreadID());
    // It was the loader's child, so the loader completed after it.
    EXPECT_EQ(render->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(mRecorder->Count("<0>Task {RenderWork} processed in "), 1);
}

TEST_F(JobsTest, ShutDownReleasesAWorkerWaitingOnTheMainThread)
{
    std::shared_ptr<RecordingRenderJob> render;
    std::atomic<bool> posting{false};
    auto loader = MakeJob(
        "Loader",
        [&] {
            render = std::make_shared<RecordingRenderJob>();
            posting = true;
            ForceToRenderThreadJob::Run(render);
            return JobInterface::Succeeded;
        },
        THREAD_TYPE_WORKER);
    ThreadManager::AddJobPtr(loader, true, true);
    // Wait until the render job sits in the main queue, which nobody serves.
    while (!posting || ThreadManager::i()->AreJobsComplete()) std::this_thread::yield();

    ThreadManager::Finalize();  // must return
    EXPECT_EQ(render->mRuns, 0);
    EXPECT_EQ(render->GetStatus(), JobInterface::Cancelled);
    EXPECT_EQ(loader->GetRunState(), JobInterface::Finished);
    EXPECT_EQ(loader->GetStatus(), JobInterface::Cancelled);
}

TEST_F(JobsTest, CancelledOrDroppedRenderJobsCanBeDestroyed)
{
    {
        auto queued = std::make_shared<RecordingRenderJob>();
        ThreadManager::AddJobPtr(queued, true, true);
        EXPECT_EQ(queued->Cancel(), JobInterface::Finished);
        RunMainQueue();
        EXPECT_EQ(queued->mRuns, 0);
    }  // the destructor waits on the done event: it must already be set

    ThreadManager::Finalize();
    auto late = MakeJob("Late");
    ThreadManager::AddJobPtr(late, true, true);
    EXPECT_EQ(late->mExecuted, 0);
    EXPECT_EQ(late->GetStatus(), JobInterface::Cancelled);
    {
        auto dropped = std::make_shared<RecordingRenderJob>();
        ForceToRenderThreadJob::Run(dropped);  // from the main thread it runs at once
        EXPECT_EQ(dropped->mRuns, 1);
        auto posted = std::make_shared<RecordingRenderJob>();
        ThreadManager::AddJobPtr(posted, true, true);
        EXPECT_EQ(posted->mRuns, 0);
    }
}

// Letting go of a job that never reached a queue must not wait for a run that
// will never come: neither one made and dropped, nor a deferred child whose
// parent is destroyed before it ever started.
TEST_F(JobsTest, RenderJobsNeverPostedAreDestroyedAtOnce)
{
    auto destroyedOnAnotherThread = [](std::function<void()> release) {
        auto done = std::make_shared<Latch>();
        std::thread([release = std::move(release), done] {
            release();
            done->Signal();
        }).detach();
        return done->WaitFor(1, std::chrono::seconds(5));
    };

    auto unposted = std::make_shared<RecordingRenderJob>();
    EXPECT_TRUE(destroyedOnAnotherThread([job = std::move(unposted)]() mutable { job.reset(); }));

    auto parent = MakeJob("Parent");
    auto deferred = std::make_shared<RecordingRenderJob>();
    parent->AddChild(deferred, false);
    EXPECT_FALSE(deferred->IsQueued());
    deferred.reset();
    EXPECT_TRUE(destroyedOnAnotherThread([job = std::move(parent)]() mutable { job.reset(); }));
}

TEST_F(JobsTest, NoJobRunsAfterFinalize)
{
    ThreadManager::Finalize();
    EXPECT_EQ(ThreadManager::i(), nullptr);
    auto job = MakeJob("AfterShutDown", {}, THREAD_TYPE_WORKER);
    ThreadManager::AddJobPtr(job, true, true);
    EXPECT_EQ(job->mExecuted, 0);
    EXPECT_FALSE(job->IsQueued());
    ASSERT_TRUE(ThreadManager::Initialize());
    EXPECT_TRUE(ThreadManager::i()->AreJobsComplete());
}

// Thousands of random trees on the workers, with random failures and
// cancellations from inside the trees and from outside. Every tree is finite,
// so the run ends; the checks then walk every recorded job.
class StressJob : public JobInterface {
public:
    StressJob(uint32_t seed, int depth, std::atomic<int>* rootsDone, Latch* latch, bool isRoot)
        : JobInterface(THREAD_TYPE_WORKER, int(seed % 3)),
          mSeed(seed),
          mDepth(depth),
          mRootsDone(rootsDone),
          mLatch(latch),
          mIsRoot(isRoot)
    {
    }
    Status Execute() override
    {
        ++mExecuted;
        std::mt19937 rng(mSeed);
        if (mDepth < 3) {
            const int children = int(rng() % 4);
            for (int i = 0; i < children; ++i) {
                auto child = std::make_shared<StressJob>(rng(), mDepth + 1, mRootsDone, mLatch, false);
                const bool runNow = rng() % 4 != 0;
                mChildren.push_back(child);
                ThreadManager::AddJobPtr(child, true, runNow);
                if (rng() % 6 == 0) child->Cancel();
            }
        }
        mOwnResult = rng() % 5 == 0 ? Failed : Succeeded;
        return mOwnResult;
    }
    std::string GetDescription() override { return "Stress"; }
    void OnCompletion() override
    {
        mCompletedAt = ++gCompletionClock;
        ++mCompletions;
        if (mIsRoot) {
            ++*mRootsDone;
            mLatch->Signal();
        }
    }

    // The status the tree must report: the worst of its own result (or
    // cancellation) and its children's.
    int Expected() const
    {
        int worst = mExecuted ? int(mOwnResult) : int(Cancelled);
        for (auto& c : mChildren) worst = std::max(worst, c->Expected());
        return worst;
    }
    void Check(int& jobs) const
    {
        ++jobs;
        ASSERT_EQ(mCompletions, 1);
        ASSERT_EQ(GetRunState(), Finished);
        ASSERT_LE(mExecuted, 1);
        ASSERT_EQ(int(GetStatus()), Expected());
        for (auto& c : mChildren) {
            ASSERT_LT(c->mCompletedAt, mCompletedAt);
            c->Check(jobs);
        }
    }

    uint32_t mSeed;
    int mDepth;
    std::atomic<int>* mRootsDone;
    Latch* mLatch;
    bool mIsRoot;
    std::atomic<int> mExecuted{0};
    std::atomic<int> mCompletions{0};
    std::atomic<int> mCompletedAt{0};
    Status mOwnResult = NotFinished;
    std::vector<std::shared_ptr<StressJob>> mChildren;
};

// No log: it would dominate the run, and the checks do not need it.
class JobsStressTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ThreadManager::Initialize()); }
    void TearDown() override { ThreadManager::Finalize(); }
};

TEST_F(JobsStressTest, RandomTreesOnTheWorkers)
{
    constexpr int kRoots = 3000;
    std::atomic<int> rootsDone{0};
    Latch latch;
    std::mt19937 rng(12345);
    std::vector<std::shared_ptr<StressJob>> roots;
    for (int i = 0; i < kRoots; ++i) {
        roots.push_back(std::make_shared<StressJob>(rng(), 0, &rootsDone, &latch, true));
        ThreadManager::AddJobPtr(roots.back(), true, true);
        if (rng() % 10 == 0) roots[rng() % roots.size()]->Cancel();
    }
    ASSERT_TRUE(latch.WaitFor(kRoots));
    EXPECT_EQ(rootsDone, kRoots);
    int jobs = 0;
    int cancelled = 0, failed = 0;
    for (auto& r : roots) {
        r->Check(jobs);
        if (::testing::Test::HasFatalFailure()) return;
        cancelled += r->GetStatus() == JobInterface::Cancelled;
        failed += r->GetStatus() == JobInterface::Failed;
    }
    EXPECT_GT(jobs, kRoots * 2);
    EXPECT_GT(cancelled, 0);
    EXPECT_GT(failed, 0);
}

// Trees on the workers that nobody outside holds, with children posted
// right away or deferred and some cancelled: each parent keeps itself for
// its children, completes after them, and every job is freed in the end.
class UnheldTreeJob : public JobInterface {
public:
    struct Record {
        std::atomic<int> made{0}, alive{0}, completed{0}, lateParents{0};
        std::atomic<int> clock{0};
    };
    UnheldTreeJob(uint32_t seed, int depth, Record* record, const std::atomic<int>* parentDoneAt)
        : JobInterface(THREAD_TYPE_WORKER, 0), mSeed(seed), mDepth(depth), mRecord(record), mParentDoneAt(parentDoneAt)
    {
        ++record->made;
        ++record->alive;
    }
    ~UnheldTreeJob() override { --mRecord->alive; }
    Status Execute() override
    {
        std::mt19937 rng(mSeed);
        if (mDepth < 3) {
            for (int i = int(rng() % 4); i > 0; --i) {
                auto child = std::make_shared<UnheldTreeJob>(rng(), mDepth + 1, mRecord, &mDoneAt);
                const bool runNow = rng() % 3 != 0;
                const bool cancel = rng() % 5 == 0;
                ThreadManager::AddJobPtr(child, true, runNow);
                if (cancel) child->Cancel();
            }
        }
        return Succeeded;
    }
    std::string GetDescription() override { return "UnheldTree"; }
    void OnCompletion() override
    {
        mDoneAt = ++mRecord->clock;
        // A parent that had completed already would have been told too early.
        if (mParentDoneAt && mParentDoneAt->load() != 0) ++mRecord->lateParents;
        ++mRecord->completed;
    }

private:
    uint32_t mSeed;
    int mDepth;
    Record* mRecord;
    const std::atomic<int>* mParentDoneAt;
    std::atomic<int> mDoneAt{0};
};

TEST_F(JobsStressTest, TreesNobodyHoldsCompleteBottomUpAndAreFreed)
{
    UnheldTreeJob::Record record;
    std::mt19937 rng(777);
    constexpr int kRoots = 2000;
    for (int i = 0; i < kRoots; ++i)
        ThreadManager::AddJobPtr(std::make_shared<UnheldTreeJob>(rng(), 0, &record, nullptr), true, true);
    for (int spins = 0; spins < 60000 && record.completed.load() < record.made.load(); ++spins)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(record.completed.load(), record.made.load());
    EXPECT_GT(record.made.load(), kRoots * 2);
    EXPECT_EQ(record.lateParents.load(), 0);
    // What the workers ran comes back to this thread and is freed at its next turn.
    ThreadManager::Finalize();
    EXPECT_EQ(record.alive.load(), 0);
}

// Counts itself alive and remembers the thread that destroyed it.
class CountedJob : public JobInterface {
public:
    CountedJob(std::atomic<int>* done, std::atomic<int>* alive, std::atomic<unsigned long>* freedOn = nullptr)
        : JobInterface(THREAD_TYPE_WORKER, 0), mDone(done), mAlive(alive), mFreedOn(freedOn)
    {
        ++*mAlive;
    }
    ~CountedJob() override
    {
        if (mFreedOn) mFreedOn->store(cThread::GetCurrentThreadID());
        --*mAlive;
    }
    Status Execute() override { return Succeeded; }
    std::string GetDescription() override { return "Counted"; }
    void OnCompletion() override { ++*mDone; }

private:
    std::atomic<int>* mDone;
    std::atomic<int>* mAlive;
    std::atomic<unsigned long>* mFreedOn;
};

// Bursts of one or two jobs, each waited for, then a pause of random length:
// the pauses catch the workers at every point of falling asleep, so that a
// post racing a worker's last look at the queue has to wake it. A lost
// wake-up leaves a burst unfinished. A second thread posts now and then
// (and then ends), so that posts also race each other.
TEST_F(JobsStressTest, BurstsAfterTheWorkersSleepAreNeverLost)
{
    constexpr int kBursts = 2000;
    std::atomic<int> alive{0};
    std::mt19937 rng(77);
    int finished = 0;
    std::atomic<int> done{0};  // outlives every job, even one left behind
    int posted = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        int n = 1 + int(rng() % 2);
        std::thread helper;
        if (burst % 50 == 0) {
            ++n;
            helper = std::thread(
                [&] { ThreadManager::AddJobPtr(ThreadManager::MakeJob<CountedJob>(&done, &alive), true, true); });
        }
        for (int i = helper.joinable() ? 1 : 0; i < n; ++i)
            ThreadManager::AddJobPtr(ThreadManager::MakeJob<CountedJob>(&done, &alive), true, true);
        if (helper.joinable()) helper.join();
        posted += n;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done.load() < posted && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
        if (done.load() < posted) break;
        ++finished;
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1500));
    }
    EXPECT_EQ(finished, kBursts);
    // What was posted is freed wherever it is once the workers have stopped,
    // the jobs of the thread that has ended included.
    ThreadManager::Finalize();
    EXPECT_EQ(alive, 0);
}

// A job run on a worker is freed on the thread that posted it, at that
// thread's next turn of the main queue; a job run on the poster's own thread
// is freed there at once.
TEST_F(JobsStressTest, JobsAreFreedOnTheThreadThatPostedThem)
{
    constexpr int kJobs = 200;
    std::atomic<int> done{0}, alive{0};
    std::vector<std::atomic<unsigned long>> freedOn(kJobs);
    for (int i = 0; i < kJobs; ++i)
        ThreadManager::AddJobPtr(std::make_shared<CountedJob>(&done, &alive, &freedOn[i]), true, true);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((done.load() < kJobs || alive.load() > 0) && std::chrono::steady_clock::now() < guard) {
        ThreadManager::i()->ProcessJobs(0.0, THREAD_TYPE_MAIN);
        std::this_thread::yield();
    }
    ASSERT_EQ(done, kJobs);
    ASSERT_EQ(alive, 0);
    const unsigned long self = cThread::GetCurrentThreadID();
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(freedOn[i].load(), self) << "job " << i;
}

// Job records of three sizes: two that the per-thread lists keep, one too
// large for them.
class SmallRecordJob : public JobInterface {
public:
    SmallRecordJob() : JobInterface(THREAD_TYPE_WORKER, 0) {}
    Status Execute() override { return Succeeded; }
    std::string GetDescription() override { return "small record"; }
};
class LargerRecordJob : public SmallRecordJob {
public:
    char mPad[200] = {};
};
class OversizeRecordJob : public SmallRecordJob {
public:
    char mPad[2000] = {};
};

TEST(JobRecordsTest, AFreedRecordServesTheNextJobOfItsSizeOnThatThread)
{
    auto first = ThreadManager::MakeJob<SmallRecordJob>();
    const void* block = first.get();
    first.reset();
    // Another size never takes the block.
    auto larger = ThreadManager::MakeJob<LargerRecordJob>();
    EXPECT_NE(static_cast<const void*>(larger.get()), block);
    auto second = ThreadManager::MakeJob<SmallRecordJob>();
    EXPECT_EQ(static_cast<const void*>(second.get()), block);
    // A larger one freed and made again also comes back to its own size.
    const void* largerBlock = larger.get();
    larger.reset();
    EXPECT_EQ(static_cast<const void*>(ThreadManager::MakeJob<LargerRecordJob>().get()), largerBlock);
    // Records too large for the lists are plain heap blocks, freed at once.
    for (int i = 0; i < 3; ++i) {
        auto huge = ThreadManager::MakeJob<OversizeRecordJob>();
        huge->mPad[sizeof(huge->mPad) - 1] = 1;
    }
}

// A record made on one thread and freed on another joins the freeing thread's
// list and is reused there; what that list holds goes back to the heap when
// the thread ends, and so does a record let go after that (a sanitizer build
// reports a leak or a bad free otherwise).
TEST(JobRecordsTest, ARecordFreedOnAnotherThreadIsReusedThereAndReleasedAtItsExit)
{
    auto job = ThreadManager::MakeJob<SmallRecordJob>();
    const void* block = job.get();
    const void* reusedThere = nullptr;
    std::thread other([&] {
        // Made before this thread's lists are, so let go after they are closed.
        static thread_local std::shared_ptr<SmallRecordJob> late;
        job.reset();
        auto again = ThreadManager::MakeJob<SmallRecordJob>();
        reusedThere = again.get();
        again.reset();
        late = ThreadManager::MakeJob<SmallRecordJob>();
        for (int i = 0; i < 100; ++i) ThreadManager::MakeJob<LargerRecordJob>();
    });
    other.join();
    EXPECT_EQ(reusedThere, block);
    auto here = ThreadManager::MakeJob<SmallRecordJob>();
    EXPECT_EQ(here->Execute(), Status::Succeeded);
}

}  // namespace
