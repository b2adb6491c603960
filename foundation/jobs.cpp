#include "foundation/jobs.h"

#include <algorithm>
#include <limits>

#include "foundation/log.h"
#include "foundation/timer.h"

ThreadManager* ThreadManager::s_instance = nullptr;
std::atomic<bool> ThreadManager::m_Finalizing{false};
std::atomic<bool> ThreadManager::s_LogJobTimes{false};
std::atomic<unsigned long> ThreadManager::s_MainThreadID{0};
thread_local JobInterface* ThreadManager::s_CurrentJob = nullptr;

// ---------------------------------------------------------------------------
// JobInterface

JobInterface::JobInterface(ThreadType type, int priority) : mThreadType(type), mPriority(priority) {}

JobInterface::~JobInterface() = default;

void JobInterface::AddChild(std::shared_ptr<JobInterface> child, bool runNow)
{
    child->mParent = mSelf.lock();
    CriticalRegion region(&mLock);
    if (runNow) {
        mRunningChildren.push_back(child);
        ThreadManager::AddJobPtr(child, false, true);
    } else {
        // Started one after another once this job's own work is done.
        mDeferredChildren.push_back(std::move(child));
    }
}

void JobInterface::SetFinished(Finished_Status status, const JobInterface* child)
{
    CriticalRegion region(&mLock);

    // Under the lock, so that concurrent failing children log only once.
    const int previous = mStatus.load();
    if (status == Failed && previous <= Succeeded) {
        if (child) {
            db::Log(db::GAME_ID, "Child of task {%s} failed", GetDescription().c_str());
        } else {
            db::Log(db::GAME_ID, "Task {%s} failed", GetDescription().c_str());
        }
    }
    if (status > previous) mStatus.store(status);

    if (!child) {
        if (mRunningChildren.empty() && mDeferredChildren.empty()) {
            Finish();
            return;
        }
        mRunState.store(WaitingForChildren);
        // Nothing else would ever start the deferred chain: its first job
        // runs once this job's own work has returned.
        if (!mDeferredChildren.empty()) ThreadManager::AddJobPtr(mDeferredChildren.front(), false, true);
        return;
    }

    auto running = std::find_if(mRunningChildren.begin(), mRunningChildren.end(),
                                [child](const std::shared_ptr<JobInterface>& p) { return p.get() == child; });
    if (running != mRunningChildren.end()) {
        mRunningChildren.erase(running);
    } else {
        auto deferred = std::find_if(mDeferredChildren.begin(), mDeferredChildren.end(),
                                     [child](const std::shared_ptr<JobInterface>& p) { return p.get() == child; });
        if (deferred != mDeferredChildren.end()) {
            const bool wasHead = deferred == mDeferredChildren.begin();
            mDeferredChildren.erase(deferred);
            // Only the head of the chain is ever posted, and only once this
            // job's own work is done; a later one cancelled early just leaves.
            if (wasHead && !mDeferredChildren.empty() && mRunState.load() == WaitingForChildren) {
                ThreadManager::AddJobPtr(mDeferredChildren.front(), false, true);
            }
        }
    }
    // A dropped deferred child may already have finished this job re-entrantly.
    if (mRunningChildren.empty() && mDeferredChildren.empty() && mRunState.load() == WaitingForChildren) Finish();
}

void JobInterface::Finish()
{
    mRunState.store(Finished);
    OnCompletion();
    // Once told, the parent is no longer needed: letting go here means a
    // parent that keeps its children does not keep itself alive through them.
    if (std::shared_ptr<JobInterface> parent = std::move(mParent)) parent->SetFinished(GetStatus(), this);
}

int JobInterface::Cancel()
{
    int expected = NotStarted;
    if (!mRunState.compare_exchange_strong(expected, Executing)) return expected;
    {
        CriticalRegion region(&mLock);
        std::vector<std::shared_ptr<JobInterface>> running = mRunningChildren;
        for (auto& c : running) c->Cancel();
        std::vector<std::shared_ptr<JobInterface>> deferred = mDeferredChildren;
        for (auto& c : deferred) c->Cancel();
    }
    SetFinished(Cancelled, nullptr);
    mRunState.store(Finished);
    OnCancelled();
    return Finished;
}

// ---------------------------------------------------------------------------
// ForceToRenderThreadJob, DummyJob

ForceToRenderThreadJob::ForceToRenderThreadJob() : JobInterface(THREAD_TYPE_MAIN, 0) {}

ForceToRenderThreadJob::~ForceToRenderThreadJob()
{
    // A job that was never posted (nor run directly) will never set the
    // event: waiting for it would hang the thread that lets go of it.
    if (IsQueued() || GetRunState() != NotStarted) mDone.Wait();
}

JobInterface::Finished_Status ForceToRenderThreadJob::Execute()
{
    ExecuteInRenderThread();
    mDone.Set();
    return Succeeded;
}

void ForceToRenderThreadJob::Run(const std::shared_ptr<ForceToRenderThreadJob>& job)
{
    if (ThreadManager::IsMainThread()) {
        job->Execute();
        return;
    }
    ThreadManager::AddJobPtr(job, true, true);
    job->WaitUntilDone();
}

DummyJob::DummyJob(Finished_Status status) : JobInterface(THREAD_TYPE_WORKER, 0), mResult(status)
{
    mRunState.store(Finished);
    mStatus.store(status);
    mQueued.store(true);
}

// ---------------------------------------------------------------------------
// Worker threads

cWorkerThread::cWorkerThread(ThreadManager* manager, ThreadType type, unsigned int processorHint)
    : cThread("WorkerThread", processorHint, Priority::Normal), mManager(manager), mType(type)
{
}

void cWorkerThread::Main()
{
    while (IsRunning()) mManager->WorkerThread(mType);
}

// ---------------------------------------------------------------------------
// ThreadManager

bool ThreadManager::Initialize()
{
    if (s_instance) return true;
    s_MainThreadID.store(cThread::GetCurrentThreadID());
    m_Finalizing.store(false);
    s_instance = new ThreadManager();
    s_instance->CreateWorkerThread(THREAD_TYPE_WORKER, 2);
    s_instance->CreateWorkerThread(THREAD_TYPE_WORKER, 3);
    return s_instance != nullptr;
}

bool ThreadManager::Finalize()
{
    if (!s_instance) return true;
    m_Finalizing.store(true);
    // Queued jobs will never run: cancelling them releases anyone waiting on
    // one (a worker waiting on main-thread work would otherwise hang shut-down).
    s_instance->CancelQueuedJobs();
    for (auto& info : s_instance->mInfo) info.mEvent.Set();
    delete s_instance;
    s_instance = nullptr;
    return true;
}

void ThreadManager::CancelQueuedJobs()
{
    for (auto& info : mInfo) {
        std::deque<std::shared_ptr<JobInterface>> queued;
        {
            CriticalRegion region(&info.mLock);
            queued.swap(info.mQueue);
        }
        for (auto& job : queued) job->Cancel();
    }
}

ThreadManager::~ThreadManager()
{
    for (auto& info : mInfo) {
        for (cWorkerThread* worker : info.mWorkers) worker->Stop();
        for (;;) {
            info.mEvent.Set();
            bool all = std::all_of(info.mWorkers.begin(), info.mWorkers.end(),
                                   [](const cWorkerThread* w) { return w->IsJoinable(); });
            if (all) break;
            cThread::Sleep(10);
        }
        for (cWorkerThread* worker : info.mWorkers) {
            worker->Join();
            delete worker;
        }
        info.mWorkers.clear();
    }
    // Anything posted by a worker after the cancel pass was dropped, so the
    // queues are empty; release whatever is left without running it.
    CancelQueuedJobs();
}

bool ThreadManager::IsMainThread()
{
    const unsigned long id = s_MainThreadID.load();
    return id != 0 && id == cThread::GetCurrentThreadID();
}

void ThreadManager::AddJobPtr(std::shared_ptr<JobInterface> job, bool asChild, bool runNow)
{
    if (!job) return;
    // No global lock: the flag is checked again under the queue's own lock.
    if (m_Finalizing.load(std::memory_order_acquire) || !s_instance) {
        // Never left hanging: whoever waits on it, or on its parent, is released.
        job->Cancel();
        return;
    }
    job->mSelf = job;

    if (s_CurrentJob && asChild) {
        s_CurrentJob->AddChild(job, runNow);
        return;
    }

    ThreadWorkerInfo& info = s_instance->mInfo[job->mThreadType];
    {
        CriticalRegion region(&info.mLock);
        // Checked again under the queue lock: Finalize sets the flag before it
        // empties the queues, so a job inserted here is always cancelled there.
        if (!m_Finalizing.load()) {
            job->mQueued.store(true);
            // Most posts share the lowest priority queued: they go to the
            // front at once, without a search through a long queue.
            if (info.mQueue.empty() || info.mQueue.front()->mPriority >= job->mPriority) {
                info.mQueue.push_front(std::move(job));
            } else {
                auto at = std::lower_bound(info.mQueue.begin(), info.mQueue.end(), job->mPriority,
                                           [](const std::shared_ptr<JobInterface>& queued, int priority) {
                                               return queued->mPriority < priority;
                                           });
                info.mQueue.insert(at, std::move(job));
            }
            info.mEvent.Set();
            return;
        }
    }
    job->Cancel();
}

void ThreadManager::ProcessJobs(double budgetSeconds, ThreadType type)
{
    if (m_Finalizing.load(std::memory_order_acquire)) return;
    // Workers run with no budget: they need no clock.
    const bool budgeted = budgetSeconds != std::numeric_limits<double>::infinity();
    cTimer timer;
    ThreadWorkerInfo& info = mInfo[type];
    const bool logTimes = s_LogJobTimes.load(std::memory_order_relaxed);
    bool passedOn = false;
    for (;;) {
        std::shared_ptr<JobInterface> job;
        {
            CriticalRegion region(&info.mLock);
            if (info.mQueue.empty()) {
                info.mEvent.Reset();
            } else {
                job = std::move(info.mQueue.back());
                info.mQueue.pop_back();
                // Two posts can fold into one signal of the auto-reset event:
                // pass it on once, so that an idle worker takes what this one leaves.
                if (info.mQueue.empty()) {
                    info.mEvent.Reset();
                } else if (!passedOn) {
                    info.mEvent.Set();
                    passedOn = true;
                }
            }
        }
        if (!job) return;

        int expected = JobInterface::NotStarted;
        if (job->mRunState.compare_exchange_strong(expected, JobInterface::Executing)) {
            JobInterface* outer = s_CurrentJob;
            s_CurrentJob = job.get();
            // The per-job clock, description and log line only when asked
            // for: on the hot path they cost more than an empty job.
            if (logTimes) {
                cTimer jobTimer;
                const JobInterface::Finished_Status result = job->Execute();
                const double ms = jobTimer.GetElapsedSeconds() * 1000.0;
                db::Log(db::LOAD_ID, "<%d>Task {%s} processed in %fms.", static_cast<int>(type),
                        job->GetDescription().c_str(), ms);
                job->SetFinished(result, nullptr);
            } else {
                job->SetFinished(job->Execute(), nullptr);
            }
            s_CurrentJob = outer;
        }
        job.reset();
        if (budgeted && !(timer.GetElapsedSeconds() < budgetSeconds)) return;
    }
}

std::shared_ptr<JobInterface> ThreadManager::CreateDummyJob(JobInterface::Finished_Status status)
{
    return std::make_shared<DummyJob>(status);
}

bool ThreadManager::AreJobsComplete()
{
    for (auto& info : mInfo) {
        CriticalRegion region(&info.mLock);
        if (!info.mQueue.empty()) return false;
    }
    return true;
}

void ThreadManager::WaitForJobs(ThreadType type)
{
    if (!m_Finalizing.load(std::memory_order_acquire)) mInfo[type].mEvent.Wait();
}

void ThreadManager::WorkerThread(ThreadType type)
{
    WaitForJobs(type);
    ProcessJobs(std::numeric_limits<double>::infinity(), type);
}

void ThreadManager::CreateWorkerThread(ThreadType type, unsigned int processorHint)
{
    cWorkerThread* worker = new cWorkerThread(this, type, processorHint);
    worker->Start();
    if (!worker->IsRunning() && !worker->IsJoinable()) {
        // The OS refused the thread: keeping it would make shut-down wait forever.
        db::Log(db::GAME_ID, "Could not start a worker thread");
        delete worker;
        return;
    }
    mInfo[type].mWorkers.push_back(worker);
}
