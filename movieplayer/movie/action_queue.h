#pragma once

// Script code never runs in the middle of timeline or input processing: frame
// actions, events, constructors and host notifications are queued here and
// run later by the movie root, most urgent priority first. Entries are pooled
// so that per-frame actions do not allocate; sessions let a caller run only
// the actions its own work queued.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "movieplayer/display/event_id.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_value.h"

class GMvMovieRoot;
class GMvActionQueue;

// One cache line: a long queue is walked out of the cache, entry by entry,
// so what an entry holds depends on its kind and shares one slot.
class GMvActionEntry {
public:
    enum EntryKind : uint32_t {
        Entry_None = 0,  // pooled
        Entry_Buffer = 1,
        Entry_Event = 2,
        Entry_Function = 3,
        Entry_CFunction = 4,
        // A keyboard-focus transfer to Character (null: to nobody). The
        // root queues it itself, at the priority of frame actions: the
        // Selection class that would queue it as a native call lives above
        // the root, and a root without host classes still moves focus.
        Entry_FocusTransfer = 5,
    };

    GMvActionEntry() = default;
    // Inline with the native filler: per-frame notifications queue and drop
    // entries by the thousand.
    ~GMvActionEntry()
    {
        DropHeld();
        if (pArguments) FreeArguments();
    }
    GMvActionEntry(const GMvActionEntry&) = delete;
    GMvActionEntry& operator=(const GMvActionEntry&) = delete;

    // Each filler drops what the entry held before. Arguments that cannot be
    // stored for lack of memory leave an entry that runs nothing.
    void SetAction(GMvASCharacter* character, GASActionBuffer* buffer);
    void SetAction(GMvASCharacter* character, const GMvEventId& id);
    void SetAction(GMvASCharacter* character, const GASFunctionRef& function,
                   const std::vector<GASValue>* args = nullptr);
    void SetAction(GMvASCharacter* character, GASCFunctionPtr function, const std::vector<GASValue>* args = nullptr)
    {
        DropHeld();
        Character = character;
        if ((args || pArguments) && !StoreArguments(args)) return;
        Held.NativeFunction = function;
        Kind = Entry_CFunction;
    }
    void SetFocusTransfer(GMvASCharacter* target, int movedType);
    // Runs the entry on its character; nothing once the character is gone
    // from the stage.
    void Execute(GMvMovieRoot* root) const;
    // Back to a pooled entry: drops everything it holds, keeps the
    // argument storage.
    void ClearAction();
    // Same kind, character and target (buffer, event code, and key code for
    // key presses, function); arguments are not compared.
    bool Matches(const GMvActionEntry& pattern) const;

    uint32_t GetKind() const { return Kind; }
    // What the kind holds; empty values for the other kinds.
    GASActionBuffer* GetBuffer() const { return Kind == Entry_Buffer ? Held.Buffer.GetPtr() : nullptr; }
    const GMvEventId& GetEvent() const { return Kind == Entry_Event ? Held.Event : NoEvent; }
    const GASFunctionRef& GetFunction() const { return Kind == Entry_Function ? Held.Function : NoFunction; }
    GASCFunctionPtr GetNativeFunction() const { return Kind == Entry_CFunction ? Held.NativeFunction : nullptr; }
    int GetFocusMovedType() const { return Kind == Entry_FocusTransfer ? Held.FocusMovedType : 0; }
    const std::vector<GASValue>& GetArguments() const { return pArguments ? *pArguments : NoArguments; }

    GMvActionEntry* Next = nullptr;  // in its priority list or in the pool
    GPtr<GMvASCharacter> Character;
    uint32_t Session = 0;

private:
    friend class GMvActionQueue;
    // Drops what the kind holds; the entry is of no kind before anything
    // it held goes, since that may run code. Only buffers and script
    // functions hold references.
    void DropHeld()
    {
        if (Kind == Entry_Buffer || Kind == Entry_Function)
            DropHeldRefs();
        else
            Kind = Entry_None;
    }
    void DropHeldRefs();
    // Arguments kept for the call; false when there is no memory for them.
    bool StoreArguments(const std::vector<GASValue>* args);
    void FreeArguments();

    static const GMvEventId NoEvent;
    static const GASFunctionRef NoFunction;
    static const std::vector<GASValue> NoArguments;

    uint32_t Kind = Entry_None;
    union HeldData {
        HeldData() : NativeFunction(nullptr) {}
        ~HeldData() {}
        GPtr<GASActionBuffer> Buffer;
        GMvEventId Event;
        GASFunctionRef Function;
        GASCFunctionPtr NativeFunction;
        int FocusMovedType;
    } Held;
    // Built for the first call with arguments and kept while pooled; on the
    // heap of the entry.
    std::vector<GASValue>* pArguments = nullptr;
    // The queue's block the entry lives in.
    void* pBlock = nullptr;
};

class GMvActionQueue {
public:
    static constexpr int PriorityCount = 6;
    static constexpr unsigned MaxPooledEntries = 50;

    struct EntryList {
        GMvActionEntry* Head = nullptr;
        // The last entry queued into the list that is still in it: new
        // entries follow it, so entries queued by a running action keep
        // their own order ahead of older ones of the same priority.
        GMvActionEntry* InsertionPoint = nullptr;
        GMvActionEntry* Tail = nullptr;
        // Where the newest session's entries begin: all of them follow
        // NewestAfter (null: the head), so running that session's work
        // does not walk the older entries ahead of it.
        GMvActionEntry* NewestAfter = nullptr;
        bool HoldsNewest = false;
    };

    // Entries come from the heap (the global heap when null).
    explicit GMvActionQueue(GMemoryHeap* heap);
    ~GMvActionQueue();
    GMvActionQueue(const GMvActionQueue&) = delete;
    GMvActionQueue& operator=(const GMvActionQueue&) = delete;

    // A cleared entry linked into the list of the priority for the caller to
    // fill; null when the priority is out of range or no memory is left.
    // Inline: per-frame work queues entries by the thousand, and the caller
    // fills the entry right away.
    GMvActionEntry* InsertEntry(int priority)
    {
        if (priority < 0 || priority >= PriorityCount) return nullptr;
        GMvActionEntry* entry = FreeList;
        if (entry) {
            FreeList = entry->Next;
            --FreeCount;
        } else {
            EntryBlock* block = CurrentBlocks[priority];
            if (!block || block->Used == EntriesPerBlock) {
                block = NewBlock(priority);
                if (!block) return nullptr;
            }
            entry = new (reinterpret_cast<char*>(block) + EntryStride * (1 + block->Used)) GMvActionEntry;
            entry->pBlock = block;
            ++block->Used;
            ++block->Live;
            ++LiveEntries;
        }

        EntryList& list = Lists[priority];
        if (CurrentSession == LastSession) {
            ++NewestSessionCount;
            if (!list.HoldsNewest) {
                list.NewestAfter = list.InsertionPoint;
                list.HoldsNewest = true;
            }
        }
        GMvActionEntry* next;
        if (list.InsertionPoint) {
            next = list.InsertionPoint->Next;
            list.InsertionPoint->Next = entry;
        } else {
            next = list.Head;
            list.Head = entry;
        }
        entry->Next = next;
        list.InsertionPoint = entry;
        if (!next) list.Tail = entry;
        entry->Session = CurrentSession;
        ++ChangeCount;
        return entry;
    }
    // The first queued entry of the priority that matches the pattern (kind,
    // buffer, character, functions, event code, and key code for key presses).
    GMvActionEntry* FindEntry(int priority, const GMvActionEntry& pattern) const;
    // New entries carry a new session id until the caller restores the
    // previous one, which it is given.
    unsigned StartNewSession(unsigned* prevSessionId);
    void SetCurrentSession(unsigned session) { CurrentSession = session; }
    unsigned GetCurrentSession() const { return CurrentSession; }
    // Into the pool while it has room, else back to the heap. Inline: a
    // drain gives back every entry it runs.
    void AddToFreeList(GMvActionEntry* entry)
    {
        if (!entry) return;
        if (FreeCount < MaxPooledEntries)
            PoolEntry(entry);
        else
            DestroyEntry(entry);
    }
    // Drops every queued entry without running it.
    void Clear();

    unsigned GetFreeCount() const { return FreeCount; }
    // Entries allocated and not yet freed, pooled ones included.
    unsigned GetLiveEntryCount() const { return LiveEntries; }
    bool IsEmpty() const;
    bool HasSessionEntries(unsigned session) const;

    EntryList Lists[PriorityCount];
    uint32_t ChangeCount = 1;  // bumped by every insertion
    GMvActionEntry* FreeList = nullptr;
    uint32_t CurrentSession = 1;
    uint32_t FreeCount = 0;
    uint32_t LastSession = 1;
    // Entries of the newest session still queued.
    uint32_t NewestSessionCount = 0;
    GMemoryHeap* EntryHeap;

private:
    // Entries are made in blocks, one block per priority, one entry after
    // another in the order they are queued: a drain then walks memory
    // forwards, which the cache fetches ahead, instead of chasing entries
    // scattered over the heap. A block goes back to the heap when its last
    // entry is destroyed; the block its priority still makes entries in is
    // kept and filled again from its start.
    struct EntryBlock {
        unsigned Used = 0;  // entries made in it
        unsigned Live = 0;  // of those, not yet destroyed
        int Priority = 0;
    };
    static constexpr unsigned EntryStride = 64;
    static constexpr unsigned EntriesPerBlock = 63;  // after the header's line: one page
    static_assert(sizeof(EntryBlock) <= EntryStride, "the header fits the first slot");
    EntryBlock* NewBlock(int priority);
    void ReleaseBlock(EntryBlock* block);

    void PoolEntry(GMvActionEntry* entry);
    // Its destructor drops what it holds: no clearing first, which would do
    // that work twice. What it drops may queue entries: its slot counts as
    // live until it is gone.
    void DestroyEntry(GMvActionEntry* entry)
    {
        EntryBlock* block = static_cast<EntryBlock*>(entry->pBlock);
        entry->~GMvActionEntry();
        --LiveEntries;
        if (--block->Live == 0) ReleaseBlock(block);
    }
    unsigned LiveEntries = 0;
    EntryBlock* CurrentBlocks[PriorityCount] = {};
};

// Takes entries off the queue most urgent first. Queuing anything while the
// iterator is in use sends it back to the most urgent priority, so urgent
// work queued by an action runs before older, less urgent entries. The entry
// returned last goes back to the pool on the next call or when the iterator
// goes.
class GMvActionQueueIterator {
public:
    explicit GMvActionQueueIterator(GMvActionQueue* queue);
    ~GMvActionQueueIterator();
    GMvActionQueueIterator(const GMvActionQueueIterator&) = delete;
    GMvActionQueueIterator& operator=(const GMvActionQueueIterator&) = delete;
    // Inline for the common case, an entry from the list of the priority
    // taken last with nothing queued since.
    GMvActionEntry* getNext()
    {
        if (pActionQueue && pActionQueue->ChangeCount == ModId && CurrentPriority < GMvActionQueue::PriorityCount) {
            GMvActionQueue::EntryList& list = pActionQueue->Lists[CurrentPriority];
            if (list.Head) return Return(TakeHead(list));
        }
        return getNextSlow();
    }
    // Whether getNext would find more.
    bool HasMore() const { return pActionQueue && !pActionQueue->IsEmpty(); }

protected:
    // Gives back the previous entry and remembers the new one.
    GMvActionEntry* Return(GMvActionEntry* entry)
    {
        if (entry && entry->Session == pActionQueue->LastSession) --pActionQueue->NewestSessionCount;
        pActionQueue->AddToFreeList(pLastEntry);
        pLastEntry = entry;
        return entry;
    }
    bool CheckChanged();

    uint32_t ModId;
    GMvActionQueue* pActionQueue;
    GMvActionEntry* pLastEntry = nullptr;
    int CurrentPriority = 0;

private:
    GMvActionEntry* getNextSlow();
    // Unlinks the first entry of a list that has one.
    static GMvActionEntry* TakeHead(GMvActionQueue::EntryList& list)
    {
        GMvActionEntry* entry = list.Head;
        if (list.InsertionPoint == entry) list.InsertionPoint = entry->Next;
        if (list.NewestAfter == entry) list.NewestAfter = nullptr;
        list.Head = entry->Next;
        entry->Next = nullptr;
        if (!list.Head)
            list.InsertionPoint = list.Tail = nullptr;
        else {
            // A long queue is out of the cache. Entries of one priority
            // mostly follow one another in their block: those after the
            // next are fetched too, a few ahead, while the caller runs this
            // one.
            const char* next = reinterpret_cast<const char*>(list.Head);
            __builtin_prefetch(next);
            const std::ptrdiff_t step = next - reinterpret_cast<const char*>(entry);
            if (step > 0 && step <= 4 * 64) __builtin_prefetch(next + 4 * step);
        }
        return entry;
    }
};

// The same for the entries of one session; others stay queued in order.
class GMvActionQueueSessionIterator : public GMvActionQueueIterator {
public:
    GMvActionQueueSessionIterator(GMvActionQueue* queue, unsigned sessionId)
        : GMvActionQueueIterator(queue), SessionId(sessionId)
    {
    }
    GMvActionEntry* getNext();
    bool HasMore() const { return pActionQueue && pActionQueue->HasSessionEntries(SessionId); }

private:
    // Unlinks the session's first entry of the list from after start (null:
    // the head) on; null when none follows.
    GMvActionEntry* TakeFirstOfSession(GMvActionQueue::EntryList& list, GMvActionEntry* start);

    unsigned SessionId;
};
