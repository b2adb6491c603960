#include "foundation/jobs.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DRASK_POISON_RECORD(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DRASK_UNPOISON_RECORD(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DRASK_POISON_RECORD(p, n) ((void)(p), (void)(n))
#define DRASK_UNPOISON_RECORD(p, n) ((void)(p), (void)(n))
#endif

#include "foundation/log.h"
#include "foundation/timer.h"

// Jobs handed back to the thread that posted them. Freeing on the thread that
// allocated keeps a poster's allocations in its own caches: a job made on one
// thread and freed on another costs more than an empty job's whole run.
// Boxes are never destroyed: a job may name the box of a thread that has
// ended, and a new thread takes over a box whose thread has ended.
struct JobsDetail::ReturnBox {
    std::mutex mLock;
    std::vector<std::shared_ptr<JobInterface>> mJobs;  // under mLock
    bool mOpen = true;  // false while no thread owns the box, under mLock
    std::atomic<bool> mWaiting{false};  // mJobs may be non-empty
};

namespace {
using JobsDetail::ReturnBox;

// Every box ever made, and those free to be taken by a new thread.
struct ReturnBoxes {
    std::mutex mLock;
    std::vector<std::unique_ptr<ReturnBox>> mAll;
    std::vector<ReturnBox*> mFree;
};
ReturnBoxes& Boxes()
{
    static ReturnBoxes* boxes = new ReturnBoxes();  // outlives every thread's exit
    return *boxes;
}

// The calling thread's box as plain data: the checks made on every post and
// take read it without the guard that a thread-local object with a
// destructor costs on each use.
thread_local ReturnBox* t_OwnBox = nullptr;

// The calling thread's box, taken at its first post; when the thread ends it
// frees what is left and gives the box up, so later jobs are freed where they ran.
class ThreadReturnBox {
public:
    ~ThreadReturnBox()
    {
        if (!mBox) return;
        std::vector<std::shared_ptr<JobInterface>> left;
        {
            std::lock_guard<std::mutex> lock(mBox->mLock);
            mBox->mOpen = false;
            left.swap(mBox->mJobs);
            mBox->mWaiting.store(false, std::memory_order_relaxed);
        }
        ReturnBoxes& boxes = Boxes();
        std::lock_guard<std::mutex> lock(boxes.mLock);
        boxes.mFree.push_back(mBox);
    }
    ReturnBox* Get()
    {
        if (!mBox) {
            mBox = Take();
            t_OwnBox = mBox;
        }
        return mBox;
    }
    std::vector<std::shared_ptr<JobInterface>> mSpare;  // keeps its capacity from drain to drain

private:
    static ReturnBox* Take()
    {
        ReturnBox* box = nullptr;
        {
            ReturnBoxes& boxes = Boxes();
            std::lock_guard<std::mutex> lock(boxes.mLock);
            if (boxes.mFree.empty()) {
                boxes.mAll.push_back(std::make_unique<ReturnBox>());
                return boxes.mAll.back().get();
            }
            box = boxes.mFree.back();
            boxes.mFree.pop_back();
        }
        std::lock_guard<std::mutex> lock(box->mLock);
        box->mOpen = true;
        return box;
    }
    ReturnBox* mBox = nullptr;
};

thread_local ThreadReturnBox t_ReturnBox;

// Jobs this thread ran for one other thread, handed back together: one lock
// of the box per batch rather than per job.
constexpr size_t kReturnBatch = 64;
struct PendingReturns;
// The thread's batch once it has been reached, as plain data like t_OwnBox.
thread_local PendingReturns* t_Pending = nullptr;
struct PendingReturns {
    ~PendingReturns()
    {
        t_Pending = nullptr;
        Flush();
    }
    void Flush()
    {
        if (mJobs.empty()) return;
        ReturnBox* box = mBox;
        mBox = nullptr;
        {
            std::lock_guard<std::mutex> lock(box->mLock);
            if (box->mOpen) {
                if (box->mJobs.empty()) {
                    box->mJobs.swap(mJobs);
                } else {
                    for (auto& job : mJobs) box->mJobs.push_back(std::move(job));
                }
                box->mWaiting.store(true, std::memory_order_release);
            }
        }
        // Outside the lock; whatever is still here belongs to a thread that has
        // ended, and is freed on this one.
        mJobs.clear();
    }
    ReturnBox* mBox = nullptr;
    std::vector<std::shared_ptr<JobInterface>> mJobs;
};

thread_local PendingReturns t_PendingReturns;

// An idle worker looks for work at growing intervals, up to this many pauses
// (each some nanoseconds) apart, for about this many pauses in all; then it
// looks between yields of its processor, and then it sleeps.
constexpr int kMaxPausesBetweenLooks = 32;
constexpr int kPausesBeforeYielding = 1024;
constexpr int kYieldsBeforeSleep = 128;
// The most jobs a move of the inbox takes while the priorities allow a part:
// the lock is then held for a short while only.
constexpr size_t kDrainShare = 256;
// How far ahead of its claim a post asks for a slot's line.
constexpr uint64_t kSlotsAhead = 16;
// How far ahead of the one it lets go a thread asks for a returned job's lines.
constexpr size_t kReturnsAhead = 4;

// Asks for the lines of a job's record that running, finishing or letting go
// of it touch: its shared count sits just before the job, in the same block.
inline void PrefetchRecord(const JobInterface* job)
{
    const char* at = reinterpret_cast<const char*>(job);
    __builtin_prefetch(at - 16, 1);
    __builtin_prefetch(at + 64, 1);
}

void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

// ---------------------------------------------------------------------------
// Job records

namespace {
// Sizes in whole cache lines up to 512 bytes, each block starting a line: no
// two records share a line, so a worker reading the job it runs does not take
// away the line of the next job its poster is making. Larger records go
// straight to the heap.
constexpr size_t kRecordStep = 64;
constexpr size_t kRecordClasses = 8;
constexpr std::align_val_t kRecordAlign{kRecordStep};
// Enough for the jobs a thread has in flight in a long burst (a poster gets
// its records back only as the workers finish them: tens of thousands of
// small jobs), bounded to 4 MiB per size.
constexpr size_t kRecordBytesKept = size_t(4) << 20;

struct FreeRecordNode {
    FreeRecordNode* mNext;
};

// Plain data, so it is usable at any point of a thread's exit, before or after
// the closer below has run.
struct RecordLists {
    FreeRecordNode* mHead[kRecordClasses];
    unsigned mCount[kRecordClasses];
    bool mClosed;  // the thread is ending: frees go to the heap
    bool mArmed;   // the closer is set to run at the thread's exit
};
thread_local RecordLists t_Records{};

// Gives the lists back to the heap at the thread's exit.
struct RecordListsCloser {
    ~RecordListsCloser()
    {
        RecordLists& lists = t_Records;
        lists.mClosed = true;
        for (size_t c = 0; c < kRecordClasses; ++c) {
            while (FreeRecordNode* node = lists.mHead[c]) {
                DRASK_UNPOISON_RECORD(node, (c + 1) * kRecordStep);
                lists.mHead[c] = node->mNext;
                ::operator delete(node, kRecordAlign);
            }
            lists.mCount[c] = 0;
        }
    }
    void Arm() { t_Records.mArmed = true; }
};
thread_local RecordListsCloser t_RecordCloser;

size_t RecordClass(size_t bytes) { return (bytes + kRecordStep - 1) / kRecordStep - 1; }
// How many free blocks of each size a thread keeps: worked out once, as a
// division on every free would cost more than the rest of the free.
constexpr auto kRecordsKept = [] {
    std::array<unsigned, kRecordClasses> kept{};
    for (size_t c = 0; c < kRecordClasses; ++c) kept[c] = unsigned(kRecordBytesKept / ((c + 1) * kRecordStep));
    return kept;
}();
}  // namespace

void* JobsDetail::AllocateRecord(size_t bytes)
{
    const size_t c = RecordClass(bytes);
    if (bytes == 0 || c >= kRecordClasses) return ::operator new(bytes);
    RecordLists& lists = t_Records;
    if (FreeRecordNode* node = lists.mHead[c]) {
        DRASK_UNPOISON_RECORD(node, (c + 1) * kRecordStep);
        lists.mHead[c] = node->mNext;
        --lists.mCount[c];
        // A burst's records outgrow the nearer caches: the next one is fetched
        // ahead, so that the next job made here does not wait for its lines.
        if (FreeRecordNode* next = node->mNext) {
            __builtin_prefetch(next, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(next) + 64, 1);
        }
        return node;
    }
    // Every block of a size is made at that size's full step, so any of them
    // serves any record of the size.
    return ::operator new((c + 1) * kRecordStep, kRecordAlign);
}

namespace {
void PushFreeRecord(RecordLists& lists, size_t c, void* block)
{
    FreeRecordNode* node = static_cast<FreeRecordNode*>(block);
    node->mNext = lists.mHead[c];
    lists.mHead[c] = node;
    ++lists.mCount[c];
    DRASK_POISON_RECORD(node, (c + 1) * kRecordStep);
}

// Everything but a push onto a list that is armed, open and not full: apart,
// so that the push itself saves and restores nothing.
[[gnu::noinline]] void FreeRecordSlow(void* block, size_t bytes) noexcept
{
    if (!block) return;
    const size_t c = RecordClass(bytes);
    if (bytes == 0 || c >= kRecordClasses) {
        ::operator delete(block);
        return;
    }
    RecordLists& lists = t_Records;
    if (lists.mClosed || lists.mCount[c] >= kRecordsKept[c]) {
        ::operator delete(block, kRecordAlign);
        return;
    }
    if (!lists.mArmed) t_RecordCloser.Arm();
    PushFreeRecord(lists, c, block);
}
}  // namespace

void JobsDetail::FreeRecord(void* block, size_t bytes) noexcept
{
    const size_t c = RecordClass(bytes);
    RecordLists& lists = t_Records;
    if (block && bytes != 0 && c < kRecordClasses && lists.mArmed && !lists.mClosed &&
        lists.mCount[c] < kRecordsKept[c]) {
        PushFreeRecord(lists, c, block);
        return;
    }
    FreeRecordSlow(block, bytes);
}

ThreadManager* ThreadManager::s_instance = nullptr;
std::atomic<bool> ThreadManager::m_Finalizing{false};
std::atomic<bool> ThreadManager::s_LogJobTimes{false};
std::atomic<unsigned long> ThreadManager::s_MainThreadID{0};
thread_local JobInterface* ThreadManager::s_CurrentJob = nullptr;

// ---------------------------------------------------------------------------
// JobLock

namespace {
// Only its address matters: it tells one thread from another without a system call.
thread_local const char t_LockMarker = 0;
}  // namespace

void JobsDetail::JobLock::LockContended()
{
    // Reads while it is held, so that spinning does not take the line from the holder.
    for (int i = 0; i < 64; ++i) {
        SpinPause();
        int expected = 0;
        if (mState.load(std::memory_order_relaxed) == 0 &&
            mState.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Marked as having sleepers, so the holder's unlock wakes one.
    while (mState.exchange(2, std::memory_order_acquire) != 0) mState.wait(2, std::memory_order_relaxed);
}

void JobsDetail::JobLock::lock()
{
    const void* me = &t_LockMarker;
    // Only this thread ever stores its own marker here, so seeing it means this thread holds the lock.
    if (mOwner.load(std::memory_order_relaxed) == me) {
        ++mDepth;
        return;
    }
    int expected = 0;
    if (!mState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        LockContended();
    mOwner.store(me, std::memory_order_relaxed);
    mDepth = 1;
}

void JobsDetail::JobLock::unlock()
{
    if (--mDepth > 0) return;
    mOwner.store(nullptr, std::memory_order_relaxed);
    if (mState.exchange(0, std::memory_order_release) == 2) mState.notify_one();
}

// ---------------------------------------------------------------------------
// JobInterface

JobInterface::JobInterface(ThreadType type, int priority)
    : mPriority(priority), mThreadType(static_cast<unsigned char>(type))
{
}

JobInterface::~JobInterface() = default;

JobsDetail::Children& JobInterface::ChildrenLocked()
{
    if (!mChildren) {
        mChildren = std::make_unique<JobsDetail::Children>();
        // Ordered before the look at the run state in AddChild, against the
        // store of the end and the look at this flag when the queues let go.
        mHasChildren.store(true, std::memory_order_seq_cst);
    }
    return *mChildren;
}

void JobInterface::AddChild(std::shared_ptr<JobInterface> child, bool runNow)
{
    std::lock_guard<JobsDetail::JobLock> region(mLock);
    JobsDetail::Children& children = ChildrenLocked();
    // The child reports to this job only while this job is sure to be there
    // to hear it: posted, not finished, and either still held by the queues
    // or keeping itself for its children. A job never posted, or already
    // finished, is not told.
    child->mParent = mQueued.load(std::memory_order_relaxed) && !mLetGo &&
                             mRunState.load(std::memory_order_seq_cst) != Finished
                         ? this
                         : nullptr;
    if (runNow) {
        children.mRunning.push_back(child);
        ThreadManager::AddJobPtr(child, false, true);
    } else {
        // Started one after another once this job's own work is done.
        children.mDeferred.push_back(std::move(child));
    }
}

void JobInterface::SetFinished(Finished_Status status, const JobInterface* child)
{
    // Most jobs post no child. Their own end is told only by the one thread
    // that ran (or cancelled) them, and no child will ever call back, so they
    // finish without their lock; a failure still goes the long way, to log it.
    if (!child && status != Failed && !mHasChildren.load(std::memory_order_acquire)) {
        if (status > mStatus.load(std::memory_order_relaxed)) mStatus.store(status, std::memory_order_release);
        Finish();
        return;
    }
    std::shared_ptr<JobInterface> unpinned;
    SetFinishedLocked(status, child, unpinned);
    if (unpinned) ThreadManager::Release(std::move(unpinned));
}

void JobInterface::SetFinishedLocked(Finished_Status status, const JobInterface* child,
                                     std::shared_ptr<JobInterface>& unpinned)
{
    std::lock_guard<JobsDetail::JobLock> region(mLock);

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
        if (!HasChildrenLocked()) {
            Finish();
            return;
        }
        mRunState.store(WaitingForChildren);
        // Nothing else would ever start the deferred chain: its first job
        // runs once this job's own work has returned.
        if (!mChildren->mDeferred.empty()) ThreadManager::AddJobPtr(mChildren->mDeferred.front(), false, true);
        return;
    }
    if (!mChildren) return;  // not one of this job's children

    // Once made, the children's record lives as long as the job: a re-entrant
    // call below changes the vectors but never the record.
    JobsDetail::Children& children = *mChildren;
    auto running = std::find_if(children.mRunning.begin(), children.mRunning.end(),
                                [child](const std::shared_ptr<JobInterface>& p) { return p.get() == child; });
    if (running != children.mRunning.end()) {
        children.mRunning.erase(running);
    } else {
        auto deferred = std::find_if(children.mDeferred.begin(), children.mDeferred.end(),
                                     [child](const std::shared_ptr<JobInterface>& p) { return p.get() == child; });
        if (deferred != children.mDeferred.end()) {
            const bool wasHead = deferred == children.mDeferred.begin();
            children.mDeferred.erase(deferred);
            // Only the head of the chain is ever posted, and only once this
            // job's own work is done; a later one cancelled early just leaves.
            if (wasHead && !children.mDeferred.empty() && mRunState.load() == WaitingForChildren) {
                ThreadManager::AddJobPtr(children.mDeferred.front(), false, true);
            }
        }
    }
    if (!HasChildrenLocked()) {
        // A dropped deferred child may already have finished this job re-entrantly.
        if (mRunState.load() == WaitingForChildren) Finish();
        // Let go once the lock is: that may be the last reference.
        unpinned = std::move(children.mPin);
    }
}

void JobInterface::Finish()
{
    // Sequentially consistent: ordered before the queues' look at the
    // children flag when they let go, against AddChild's store of it.
    mRunState.store(Finished, std::memory_order_seq_cst);
    OnCompletion();
    // This job is still in its parent's lists, so the parent is still there.
    if (JobInterface* parent = std::exchange(mParent, nullptr)) parent->SetFinished(GetStatus(), this);
}

void JobInterface::KeepWhileChildrenRemain(std::shared_ptr<JobInterface>& self)
{
    std::lock_guard<JobsDetail::JobLock> region(mLock);
    mLetGo = true;
    if (HasChildrenLocked()) mChildren->mPin = std::move(self);
}

int JobInterface::Cancel()
{
    int expected = NotStarted;
    if (!mRunState.compare_exchange_strong(expected, Executing)) return expected;
    {
        std::lock_guard<JobsDetail::JobLock> region(mLock);
        if (mChildren) {
            std::vector<std::shared_ptr<JobInterface>> running = mChildren->mRunning;
            for (auto& c : running) c->Cancel();
            std::vector<std::shared_ptr<JobInterface>> deferred = mChildren->mDeferred;
            for (auto& c : deferred) c->Cancel();
        }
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

bool ThreadManager::Initialize(const cClock& clock)
{
    if (s_instance) return true;
    s_MainThreadID.store(cThread::GetCurrentThreadID());
    m_Finalizing.store(false);
    s_instance = new ThreadManager(clock);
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
    s_instance->StopWaiting();
    delete s_instance;
    s_instance = nullptr;
    ReleaseReturnedJobs();
    return true;
}

void ThreadManager::CancelQueuedJobs()
{
    for (auto& info : mInfo) {
        OrderedQueue queued;
        {
            std::lock_guard<QueueLock> lock(info.mLock);
            DrainInbox(info, true);
            queued.swap(info.mQueue);
            info.mQueued.store(0, std::memory_order_relaxed);
        }
        for (size_t i = 0; i < queued.size(); ++i) {
            QueuedJob& queuedJob = queued[i];
            queuedJob.mJob->Cancel();
            LetGo(std::move(queuedJob.mJob));
        }
        FlushReturns();
    }
}

ThreadManager::~ThreadManager()
{
    for (auto& info : mInfo) {
        for (cWorkerThread* worker : info.mWorkers) worker->Stop();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(info.mSleepLock);
                info.mStopping = true;
            }
            info.mWake.notify_all();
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
    if (!job->mReturnTo) job->mReturnTo = t_OwnBox ? t_OwnBox : t_ReturnBox.Get();
    ReleaseReturnedJobs();

    if (s_CurrentJob && asChild) {
        s_CurrentJob->AddChild(job, runNow);
        return;
    }

    ThreadWorkerInfo& info = s_instance->mInfo[job->mThreadType];
    job->mQueued.store(true, std::memory_order_relaxed);
    const int priority = job->mPriority;
    bool inRing = PushInbox(info, job);
    while (!inRing) {
        // The ring is full: this post moves its oldest jobs into the ordered
        // queue, a share at a time so that takers are not held up for long,
        // and tries again. If none can move (the oldest is still being put
        // in) it queues the job itself.
        {
            std::lock_guard<QueueLock> lock(info.mLock);
            const uint64_t head = info.mInboxHead.load(std::memory_order_relaxed);
            DrainInbox(info, false, kDrainShare);
            if (info.mInboxHead.load(std::memory_order_relaxed) == head) {
                Enqueue(info, {std::move(job), priority});
                info.mQueued.store(info.mQueue.size(), std::memory_order_seq_cst);
                break;
            }
        }
        inRing = PushInbox(info, job);
    }
    if (inRing) {
        // Raised after the claim: a drain that lowers the mark looks at the
        // claims afterwards, so either it sees this one or this sees its mark.
        int top = info.mInboxTop.load(std::memory_order_seq_cst);
        while (priority > top && !info.mInboxTop.compare_exchange_weak(top, priority, std::memory_order_seq_cst)) {
        }
    }
    if (m_Finalizing.load(std::memory_order_seq_cst)) {
        // Finalize may have emptied the queues before this post: nothing would
        // ever run or cancel the job, so this post does.
        s_instance->CancelQueuedJobs();
        return;
    }
    WakeOne(info);
}

ThreadManager::ThreadWorkerInfo::ThreadWorkerInfo() : mInboxSlots(new InboxSlot[kInboxSlots])
{
    for (uint64_t i = 0; i < kInboxSlots; ++i) mInboxSlots[i].mSeq.store(i, std::memory_order_relaxed);
}

bool ThreadManager::PushInbox(ThreadWorkerInfo& info, std::shared_ptr<JobInterface>& job)
{
    uint64_t pos = info.mInboxTail.load(std::memory_order_relaxed);
    for (;;) {
        InboxSlot& slot = info.mInboxSlots[pos & (kInboxSlots - 1)];
        const int64_t lag = int64_t(slot.mSeq.load(std::memory_order_acquire) - pos);
        if (lag == 0) {
            // Sequentially consistent: ordered before the looks at the
            // sleepers, the priority mark and the shut-down flag, against
            // the sleepers' count, a drain's mark and Finalize's flag.
            if (info.mInboxTail.compare_exchange_weak(pos, pos + 1, std::memory_order_seq_cst,
                                                      std::memory_order_relaxed)) {
                const int priority = job->mPriority;
                // A slot's line was last written by the taker that emptied it
                // a lap ago: asked for ahead, it is here when a later post
                // fills it, rather than each post waiting for its own.
                __builtin_prefetch(&info.mInboxSlots[(pos + kSlotsAhead) & (kInboxSlots - 1)], 1);
                slot.mEntry = {std::move(job), priority};
                slot.mSeq.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (lag < 0) {
            return false;  // the slot still holds a job from a lap ago
        } else {
            pos = info.mInboxTail.load(std::memory_order_relaxed);
        }
    }
}

void ThreadManager::DrainInbox(ThreadWorkerInfo& info, bool all, size_t most)
{
    uint64_t pos = info.mInboxHead.load(std::memory_order_relaxed);
    InboxSlot* slot = &info.mInboxSlots[pos & (kInboxSlots - 1)];
    if (!all && slot->mSeq.load(std::memory_order_acquire) != pos + 1) return;
    // A mark above the queue's best is what called for this drain: it is
    // lowered, and put back if a claim may have been missed. One at or below
    // the best calls for no drain, and is left alone.
    const bool lower = most == kWholeInbox && !info.mQueue.empty() &&
                       info.mInboxTop.load(std::memory_order_relaxed) > info.mQueue.back().mPriority;
    const uint64_t end = most == kWholeInbox ? std::numeric_limits<uint64_t>::max() : pos + most;
    if (lower) info.mInboxTop.store(std::numeric_limits<int>::min(), std::memory_order_seq_cst);
    while (pos != end) {
        slot = &info.mInboxSlots[pos & (kInboxSlots - 1)];
        if (slot->mSeq.load(std::memory_order_acquire) != pos + 1) {
            // A claimed slot still being filled: only shut-down waits for it.
            if (!all || info.mInboxTail.load(std::memory_order_seq_cst) == pos) break;
            std::this_thread::yield();
            continue;
        }
        Enqueue(info, std::move(slot->mEntry));
        slot->mSeq.store(pos + kInboxSlots, std::memory_order_release);
        ++pos;
    }
    info.mInboxHead.store(pos, std::memory_order_seq_cst);
    if (lower && info.mInboxTail.load(std::memory_order_seq_cst) != pos)
        info.mInboxTop.store(std::numeric_limits<int>::max(), std::memory_order_seq_cst);
    // Ordered before the taker's look at the sleepers, as a post's claim is.
    info.mQueued.store(info.mQueue.size(), std::memory_order_seq_cst);
}

void ThreadManager::Enqueue(ThreadWorkerInfo& info, QueuedJob&& entry)
{
    const int priority = entry.mPriority;
    // Most posts share the lowest priority queued: they go to the front at
    // once, without a search through a long queue.
    OrderedQueue& queue = info.mQueue;
    if (queue.empty() || queue.front().mPriority >= priority) {
        queue.push_front(std::move(entry));
        return;
    }
    // Before the first of at least its priority: after the jobs of its own
    // priority posted earlier, which are taken first.
    size_t low = 1, high = queue.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (queue[mid].mPriority < priority) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    queue.Insert(low, std::move(entry));
}

void ThreadManager::OrderedQueue::Grow()
{
    // Twice as long, the entries laid out from the start in their order.
    std::vector<QueuedJob> longer(std::max<size_t>(64, mSlots.size() * 2));
    for (size_t i = 0; i < mCount; ++i) longer[i] = std::move((*this)[i]);
    mSlots.swap(longer);
    mMask = mSlots.size() - 1;
    mHead = 0;
}

void ThreadManager::OrderedQueue::Shrink()
{
    // A burst's length is not kept once it has been taken: an empty queue
    // gives back a ring much longer than an inbox's move.
    if (mSlots.size() <= 4 * kDrainShare) return;
    std::vector<QueuedJob>().swap(mSlots);
    mMask = 0;
    mHead = 0;
}

void ThreadManager::OrderedQueue::Insert(size_t at, QueuedJob&& entry)
{
    push_front(std::move(entry));
    // The entries before `at` move one place toward the front, and the new
    // one goes where they leave room.
    for (size_t i = 0; i < at; ++i) std::swap((*this)[i], (*this)[i + 1]);
}

void ThreadManager::LetGo(std::shared_ptr<JobInterface> job)
{
    if (!job) return;
    // A job that finished with no child needs nothing more. Its end is read
    // before its children flag, so that an AddChild that this look misses
    // sees the end and does not make the child report to it.
    if (job->mRunState.load(std::memory_order_seq_cst) != JobInterface::Finished ||
        job->mHasChildren.load(std::memory_order_seq_cst))
        job->KeepWhileChildrenRemain(job);
    Release(std::move(job));
}

void ThreadManager::Release(std::shared_ptr<JobInterface> job)
{
    if (!job) return;
    ReturnBox* box = job->mReturnTo;
    if (!box || box == t_OwnBox) return;
    PendingReturns* reached = t_Pending;
    if (!reached) reached = t_Pending = &t_PendingReturns;
    PendingReturns& pending = *reached;
    if (pending.mBox != box) {
        pending.Flush();
        pending.mBox = box;
    }
    pending.mJobs.push_back(std::move(job));
    if (pending.mJobs.size() >= kReturnBatch) FlushReturns();
}

void ThreadManager::FlushReturns()
{
    if (PendingReturns* pending = t_Pending) pending->Flush();
}

void ThreadManager::ReleaseReturnedJobs()
{
    ReturnBox* box = t_OwnBox;
    if (box && box->mWaiting.load(std::memory_order_acquire)) FreeReturnedJobs(box);
}

void ThreadManager::FreeReturnedJobs(ReturnBox* box)
{
    // Taken out of the thread's spare, so that a destructor that posts (and
    // so comes here again) finds a vector of its own.
    std::vector<std::shared_ptr<JobInterface>> jobs = std::move(t_ReturnBox.mSpare);
    {
        std::lock_guard<std::mutex> lock(box->mLock);
        jobs.swap(box->mJobs);
        box->mWaiting.store(false, std::memory_order_relaxed);
    }
    // Outside the lock: a job's destructor may post or wait. The records were
    // last written by the threads that ran them; their lines are asked for a
    // few jobs ahead, so that each release does not wait for its own.
    const size_t count = jobs.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kReturnsAhead < count) PrefetchRecord(jobs[i + kReturnsAhead].get());
        jobs[i].reset();
    }
    jobs.clear();
    if (t_ReturnBox.mSpare.capacity() == 0) t_ReturnBox.mSpare = std::move(jobs);
}

void ThreadManager::WakeOne(ThreadWorkerInfo& info)
{
    if (info.mSleepers.load(std::memory_order_seq_cst) == 0) return;
    std::lock_guard<std::mutex> lock(info.mSleepLock);
    if (info.mSleepers.load(std::memory_order_relaxed) <= info.mWakesPending) return;
    ++info.mWakesPending;
    info.mWake.notify_one();
}

void ThreadManager::StopWaiting()
{
    for (auto& info : mInfo) {
        {
            std::lock_guard<std::mutex> lock(info.mSleepLock);
            info.mStopping = true;
        }
        info.mWake.notify_all();
    }
}

void ThreadManager::ProcessJobs(double budgetSeconds, ThreadType type)
{
    if (m_Finalizing.load(std::memory_order_acquire)) return;
    // Workers run with no budget: they need no clock.
    const bool budgeted = budgetSeconds != std::numeric_limits<double>::infinity();
    cTimer timer(mClock);
    ThreadWorkerInfo& info = mInfo[type];
    const bool logTimes = s_LogJobTimes.load(std::memory_order_relaxed);
    for (;;) {
        std::shared_ptr<JobInterface> job;
        bool more = false;
        {
            std::lock_guard<QueueLock> lock(info.mLock);
            // A queue that has run dry takes a share of the inbox, which is
            // older than anything left there; only a mark above the best
            // job taken calls for the whole of it.
            if (info.mQueue.empty()) DrainInbox(info, false, kDrainShare);
            if (!info.mQueue.empty() && info.mInboxTop.load(std::memory_order_acquire) > info.mQueue.back().mPriority)
                DrainInbox(info);
            if (!info.mQueue.empty()) {
                job = std::move(info.mQueue.back().mJob);
                // The job's lines come from the poster's cache: asked for
                // now, they arrive while the lock is let go.
                PrefetchRecord(job.get());
                info.mQueue.pop_back();
                // Written only when the queue runs dry: a take in a long
                // queue then leaves alone the line that idle workers watch.
                if (info.mQueue.empty()) info.mQueued.store(0, std::memory_order_relaxed);
                // More is left while a worker sleeps: it takes a share, so a
                // long job here does not hold up the ones behind it.
                more = !info.mQueue.empty();
                // And the next job's lines are on their way while this one
                // runs, for whichever taker comes first.
                if (more) PrefetchRecord(info.mQueue.back().mJob.get());
            }
        }
        if (!job) break;
        if (more) WakeOne(info);

        int expected = JobInterface::NotStarted;
        if (job->mRunState.compare_exchange_strong(expected, JobInterface::Executing)) {
            JobInterface* outer = s_CurrentJob;
            s_CurrentJob = job.get();
            // The per-job clock, description and log line only when asked
            // for: on the hot path they cost more than an empty job.
            if (logTimes) {
                cTimer jobTimer(mClock);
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
        LetGo(std::move(job));
        ReleaseReturnedJobs();
        if (budgeted && !(timer.GetElapsedSeconds() < budgetSeconds)) break;
    }
    // What came back to this thread is freed once a frame, and on the main
    // thread nothing handed back waits for its next turn. A worker hands back
    // full batches, and the rest only before it sleeps: one that runs dry
    // and finds more at once would otherwise hand back a few jobs at a time,
    // each time taking the poster's box and its line.
    if (budgeted) FlushReturns();
    ReleaseReturnedJobs();
}

std::shared_ptr<JobInterface> ThreadManager::CreateDummyJob(JobInterface::Finished_Status status)
{
    return MakeJob<DummyJob>(status);
}

bool ThreadManager::AreJobsComplete()
{
    for (auto& info : mInfo) {
        std::lock_guard<QueueLock> lock(info.mLock);
        if (!info.mQueue.empty() || HasWork(info, std::memory_order_acquire)) return false;
    }
    return true;
}

void ThreadManager::WaitForJobs(ThreadType type)
{
    ReleaseReturnedJobs();
    ThreadWorkerInfo& info = mInfo[type];
    // A worker that has just run dry looks again for a short while before it
    // sleeps: jobs posted in a burst then cost the poster no wake-up call.
    // Each look reads the ring's claim count, which every post writes: looks
    // at every turn of a spin would make post after post wait for that line
    // to come back, so they grow apart.
    auto idle = [&] {
        return !HasWork(info, std::memory_order_relaxed) && !m_Finalizing.load(std::memory_order_relaxed);
    };
    for (int spent = 0, pauses = 1; spent < kPausesBeforeYielding;
         spent += pauses, pauses = std::min(pauses * 2, kMaxPausesBetweenLooks)) {
        if (!idle()) return;
        for (int k = 0; k < pauses; ++k) SpinPause();
    }
    for (int i = 0; i < kYieldsBeforeSleep; ++i) {
        if (!idle()) return;
        std::this_thread::yield();
    }
    FlushReturns();
    std::unique_lock<std::mutex> lock(info.mSleepLock);
    // Counted before the queue is tested, and a post pushes onto the inbox
    // (a taker stores the queue's size) before it looks at the count: either
    // this worker sees the job or the poster sees this sleeper and signals it
    // under this lock.
    info.mSleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!HasWork(info, std::memory_order_seq_cst) && !info.mStopping &&
           !m_Finalizing.load(std::memory_order_acquire)) {
        info.mWake.wait(lock);
        // A wake-up meant for a sleeper is used up by whichever one wakes.
        if (info.mWakesPending > 0) --info.mWakesPending;
    }
    info.mSleepers.fetch_sub(1, std::memory_order_seq_cst);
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
