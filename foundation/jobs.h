#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/clock.h"
#include "foundation/threads.h"

// The queue a job goes to. Type 1 exists but no thread serves it.
enum ThreadType : int { THREAD_TYPE_MAIN = 0, THREAD_TYPE_UNUSED = 1, THREAD_TYPE_WORKER = 2, THREAD_TYPE_COUNT = 3 };

// A unit of queued work. Jobs are shared-owned and form trees: a job posted
// while another job runs becomes its child, and a job completes only once all
// its children have completed.
class JobInterface;

namespace JobsDetail {
struct ReturnBox;

// A job's own lock: recursive (a job's completion may reach its parent's lock
// again through a cancelled child) and small, with no system call to make or
// free, since every job has one and most are never contended. A waiter spins
// a little before it sleeps, so a short hold costs no system call, while a
// holder that has lost its processor is not spun on for a whole time slice.
class JobLock {
public:
    JobLock() = default;
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;
    void lock();
    void unlock();

private:
    void LockContended();
    std::atomic<const void*> mOwner{nullptr};  // the holder's thread marker
    std::atomic<int> mState{0};                // 0 free, 1 held, 2 held with sleepers
    int mDepth = 0;                            // the holder's count, touched only by it
};

// Job records (the job and its shared count, one block) come from per-thread
// free lists: a thread that frees a record keeps it for its next job, so the
// poster, to which finished jobs return, mostly reuses its own recent blocks.
// A block freed on any thread is safe there: every block is a plain heap
// block, and a list that is full, or whose thread is ending, frees to the heap.
void* AllocateRecord(size_t bytes);
void FreeRecord(void* block, size_t bytes) noexcept;

template <class T>
struct RecordAllocator {
    using value_type = T;
    RecordAllocator() = default;
    template <class U>
    RecordAllocator(const RecordAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "job records take the heap's alignment");
        return static_cast<T*>(AllocateRecord(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FreeRecord(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const RecordAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Children exist only for jobs that post some: the record stays small for the rest.
struct Children {
    std::vector<std::shared_ptr<JobInterface>> mDeferred;
    std::vector<std::shared_ptr<JobInterface>> mRunning;
    // The job's reference to itself while children it was told about remain
    // after the queues let go of it, so that they can still report to it.
    std::shared_ptr<JobInterface> mPin;
};
}  // namespace JobsDetail

class JobInterface {
public:
    // Ordered by severity: a job keeps the highest status reported to it.
    enum Finished_Status : int { NotFinished = 0, Succeeded = 1, Failed = 2, Cancelled = 3 };
    // Run states.
    enum : int { NotStarted = 0, Executing = 1, WaitingForChildren = 2, Finished = 3 };

    JobInterface(ThreadType type, int priority);
    virtual ~JobInterface();
    JobInterface(const JobInterface&) = delete;
    JobInterface& operator=(const JobInterface&) = delete;

    virtual Finished_Status Execute() = 0;
    virtual std::string GetDescription() = 0;
    // Called once, when the job and all its children have finished.
    virtual void OnCompletion() {}

    // The child reports to this job when this job has been posted and has not
    // finished; a child of a job never posted, or already finished, reports to nobody.
    void AddChild(std::shared_ptr<JobInterface> child, bool runNow);
    void SetFinished(Finished_Status status, const JobInterface* child);
    // Claims a job that has not started and finishes it as cancelled (returns 3);
    // otherwise returns the run state it found and changes nothing.
    int Cancel();

    int GetRunState() const { return mRunState.load(); }
    Finished_Status GetStatus() const { return static_cast<Finished_Status>(mStatus.load()); }
    bool IsQueued() const { return mQueued.load(); }
    ThreadType GetThreadType() const { return static_cast<ThreadType>(mThreadType); }
    int GetPriority() const { return mPriority; }

protected:
    // Called after a successful Cancel, once the job has finished as cancelled.
    virtual void OnCancelled() {}

private:
    friend class ThreadManager;
    friend class DummyJob;

    void Finish();
    // SetFinished's work; a reference the job kept to itself and no longer
    // needs is moved to `unpinned`, to be let go once the lock is.
    void SetFinishedLocked(Finished_Status status, const JobInterface* child, std::shared_ptr<JobInterface>& unpinned);
    // The queues let go of the job: it keeps itself while children that will
    // report to it remain, and `self` is then emptied.
    void KeepWhileChildrenRemain(std::shared_ptr<JobInterface>& self);

    // Under mLock; made at the first child.
    JobsDetail::Children& ChildrenLocked();
    bool HasChildrenLocked() const
    {
        return mChildren && !(mChildren->mRunning.empty() && mChildren->mDeferred.empty());
    }

    std::atomic<int> mRunState{NotStarted};
    std::atomic<int> mStatus{NotFinished};
    int mPriority;
    unsigned char mThreadType;
    std::atomic<bool> mQueued{false};
    std::atomic<bool> mHasChildren{false};  // set once, when mChildren is made
    bool mLetGo = false;                    // the queues have let go of the job, under mLock
    // Alive while this job is in its lists: the queues hold it, or it keeps itself.
    JobInterface* mParent = nullptr;
    std::unique_ptr<JobsDetail::Children> mChildren;
    JobsDetail::JobLock mLock;
    // The thread that first posted the job: another thread that runs it hands
    // its reference back there, so the job is freed where it was made.
    JobsDetail::ReturnBox* mReturnTo = nullptr;
};

// A job whose work must run on the main thread (where OpenGL is current).
// Posted from another thread it is queued for the main thread and the poster
// waits on its done event.
class ForceToRenderThreadJob : public JobInterface {
public:
    ForceToRenderThreadJob();
    // Waits for the done event once the job has been posted: destroying a
    // posted job that has not run blocks until it has run or been cancelled.
    // A job never posted is destroyed at once.
    ~ForceToRenderThreadJob() override;

    Finished_Status Execute() override;
    virtual void ExecuteInRenderThread() = 0;

    // Runs the job at once on the main thread; from any other thread posts it
    // (as a child of the running job, if any) and waits until it has run or
    // has been cancelled.
    static void Run(const std::shared_ptr<ForceToRenderThreadJob>& job);
    void WaitUntilDone() { mDone.Wait(); }

protected:
    void OnCancelled() override { mDone.Set(); }

private:
    cEvent mDone{false};
};

// Already finished: loaders return it when there is nothing to do.
class DummyJob : public JobInterface {
public:
    explicit DummyJob(Finished_Status status);
    Finished_Status Execute() override { return mResult; }
    std::string GetDescription() override { return "DummyJob()"; }

private:
    Finished_Status mResult;
};

class ThreadManager;

class cWorkerThread : public cThread {
public:
    cWorkerThread(ThreadManager* manager, ThreadType type, unsigned int processorHint);
    ThreadType GetThreadType() const { return mType; }

protected:
    void Main() override;

private:
    ThreadManager* mManager;
    ThreadType mType;
};

// The process-wide owner of the job queues and the worker threads.
class ThreadManager {
public:
    // Held only for a push or a take, but taken by every worker on every
    // take: the library's adaptive lock, whose spin before it sleeps follows
    // how long waits have lately been. The job lock's fixed spin, cheaper by
    // a few dozen instructions, left workers on a busy machine waiting on
    // each other several times as long in one run out of three.
    class QueueLock {
    public:
        QueueLock() = default;
        QueueLock(const QueueLock&) = delete;
        QueueLock& operator=(const QueueLock&) = delete;
        ~QueueLock() { pthread_mutex_destroy(&mMutex); }
        void lock() { pthread_mutex_lock(&mMutex); }
        void unlock() { pthread_mutex_unlock(&mMutex); }

    private:
        pthread_mutex_t mMutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
    };

    // A queued job with its priority beside it: ordering the queue and
    // choosing to drain read no job, whose lines the poster has just written.
    struct QueuedJob {
        std::shared_ptr<JobInterface> mJob;
        int mPriority;
    };
    // The ordered queue: a ring of entries in ascending priority, taken from
    // the back and mostly added at the front, each in a few instructions and
    // with no block to make or free as it moves along.
    class OrderedQueue {
    public:
        bool empty() const { return mCount == 0; }
        size_t size() const { return mCount; }
        QueuedJob& front() { return mSlots[mHead]; }
        QueuedJob& back() { return (*this)[mCount - 1]; }
        QueuedJob& operator[](size_t i) { return mSlots[(mHead + i) & mMask]; }
        void push_front(QueuedJob&& entry)
        {
            if (mCount == mSlots.size()) Grow();
            mHead = (mHead - 1) & mMask;
            ++mCount;
            mSlots[mHead] = std::move(entry);
        }
        // Lets go of the back entry, whose job has been moved out.
        void pop_back()
        {
            back().mJob.reset();
            if (--mCount == 0) Shrink();
        }
        // Puts `entry` before the one now at `at`.
        void Insert(size_t at, QueuedJob&& entry);
        void swap(OrderedQueue& other) noexcept
        {
            mSlots.swap(other.mSlots);
            std::swap(mMask, other.mMask);
            std::swap(mHead, other.mHead);
            std::swap(mCount, other.mCount);
        }

    private:
        void Grow();
        void Shrink();
        std::vector<QueuedJob> mSlots;  // a power of two long, or empty
        size_t mMask = 0;               // its length less one
        size_t mHead = 0;
        size_t mCount = 0;
    };
    // A slot of the inbox: its sequence is the slot's position while it is
    // free for that position, and one past it once the job is in. A line of
    // its own, so that a post fills a slot while a taker empties its neighbour.
    struct alignas(64) InboxSlot {
        std::atomic<uint64_t> mSeq{0};
        QueuedJob mEntry;
    };
    static constexpr uint64_t kInboxSlots = 2048;  // a power of two
    // One queue per thread type. A post puts the job in the inbox, a ring of
    // slots, with no lock, and signals only when a worker sleeps with no
    // wake-up already on its way. A taker, under the queue's short lock,
    // moves the inbox's oldest jobs (a share of a few hundred) into the
    // ordered queue when that queue has run dry, and the whole inbox when it
    // may hold a job of higher priority than the queue's best, so it always
    // takes the best job posted so far (equal priorities in posting order).
    // Posters thus never wait for takers, takers share the lock only among
    // themselves and hold it briefly, a burst reaches them in a few large
    // moves, and a move reads the ring's slots but no job. A post that finds
    // the ring full moves a share under the lock itself. The lock and the
    // queue, the ring's claim count, what takers publish for idle workers to
    // watch, the fields every post and take reads but seldom writes, and the
    // sleepers' state sit on separate cache lines: a post then reads no line
    // that a take writes, and a watching worker does not pull away the lines
    // the others work on.
    struct ThreadWorkerInfo {
        ThreadWorkerInfo();
        alignas(64) QueueLock mLock;
        OrderedQueue mQueue;
        alignas(64) std::unique_ptr<InboxSlot[]> mInboxSlots;
        // At least the highest priority in the inbox. Posts raise it only when
        // they exceed it, and a drain lowers it only when it is what called
        // for the drain, so with equal priorities nobody writes it.
        std::atomic<int> mInboxTop{std::numeric_limits<int>::min()};
        alignas(64) std::atomic<uint64_t> mInboxTail{0};  // the next position to claim
        alignas(64) std::atomic<uint64_t> mInboxHead{0};  // the next position to move; written under mLock
        std::atomic<size_t> mQueued{0};  // non-zero while mQueue holds jobs, for a look without the lock
        alignas(64) std::mutex mSleepLock;
        std::condition_variable mWake;
        std::atomic<int> mSleepers{0};  // workers waiting in WaitForJobs
        int mWakesPending = 0;          // signals sent that no sleeper has taken yet, under mSleepLock
        bool mStopping = false;         // shut-down: waiting workers return, under mSleepLock
        std::vector<cWorkerThread*> mWorkers;
    };

    // The clock times the budget of ProcessJobs and the per-job log lines; it
    // must outlive the manager.
    static bool Initialize(const cClock& clock = cClock::System());
    static bool Finalize();
    static ThreadManager* i() { return s_instance; }

    // Posts from any thread; dropped (as cancelled) while the manager is absent or finalising.
    // The queues' reference to a job that another thread ran goes back to the
    // posting thread and is let go there at its next post, its next turn of
    // ProcessJobs or WaitForJobs, Finalize, or its exit.
    static void AddJobPtr(std::shared_ptr<JobInterface> job, bool asChild, bool runNow);
    void ProcessJobs(double budgetSeconds, ThreadType type);
    static std::shared_ptr<JobInterface> CreateDummyJob(JobInterface::Finished_Status status);
    // Makes a job in a pooled record; otherwise as std::make_shared<T>.
    template <class T, class... Args>
    static std::shared_ptr<T> MakeJob(Args&&... args)
    {
        return std::allocate_shared<T>(JobsDetail::RecordAllocator<T>(), std::forward<Args>(args)...);
    }
    bool AreJobsComplete();
    void WaitForJobs(ThreadType type);
    void WorkerThread(ThreadType type);
    void CreateWorkerThread(ThreadType type, unsigned int processorHint);

    // The thread that called Initialize: the one that serves the type-0 queue.
    static bool IsMainThread();
    static JobInterface* GetCurrentJob() { return s_CurrentJob; }
    // Logs each job's description and run time as it finishes; off by
    // default (a setting turns it on when loading is being profiled).
    static void SetLogJobTimes(bool on) { s_LogJobTimes.store(on, std::memory_order_relaxed); }
    static bool GetLogJobTimes() { return s_LogJobTimes.load(std::memory_order_relaxed); }

private:
    friend class JobInterface;
    explicit ThreadManager(const cClock& clock) : mClock(clock) {}
    ~ThreadManager();
    void CancelQueuedJobs();
    // Puts the job in the inbox; false, leaving it, when the ring is full.
    static bool PushInbox(ThreadWorkerInfo& info, std::shared_ptr<JobInterface>& job);
    // Moves the inbox's jobs into the ordered queue, oldest first, up to the
    // first slot still being filled; `all` waits for those too. A move of
    // `most` jobs leaves the priority mark alone: it stays a bound of what
    // is left. Under mLock.
    static constexpr size_t kWholeInbox = std::numeric_limits<size_t>::max();
    static void DrainInbox(ThreadWorkerInfo& info, bool all = false, size_t most = kWholeInbox);
    // Puts a job in the ordered queue by its priority. Under mLock.
    static void Enqueue(ThreadWorkerInfo& info, QueuedJob&& entry);
    static bool HasWork(const ThreadWorkerInfo& info, std::memory_order order)
    {
        return info.mQueued.load(order) != 0 || info.mInboxTail.load(order) != info.mInboxHead.load(order);
    }
    // Wakes one sleeping worker of `info` unless every sleeper already has a
    // wake-up on its way. Called after the queue has grown.
    static void WakeOne(ThreadWorkerInfo& info);
    void StopWaiting();
    // Lets go of a job the queues are done with; one whose children will
    // still report to it keeps itself until they have.
    static void LetGo(std::shared_ptr<JobInterface> job);
    // Lets go of a reference: on this thread when it posted the job,
    // otherwise handed back to the thread that did.
    static void Release(std::shared_ptr<JobInterface> job);
    // Hands back what Release has gathered on this thread.
    static void FlushReturns();
    // Frees the jobs other threads have handed back to this one.
    static void ReleaseReturnedJobs();
    [[gnu::noinline]] static void FreeReturnedJobs(JobsDetail::ReturnBox* box);

    ThreadWorkerInfo mInfo[THREAD_TYPE_COUNT];
    const cClock& mClock;

    static ThreadManager* s_instance;
    static std::atomic<bool> m_Finalizing;
    static std::atomic<bool> s_LogJobTimes;
    static std::atomic<unsigned long> s_MainThreadID;
    static thread_local JobInterface* s_CurrentJob;
};
