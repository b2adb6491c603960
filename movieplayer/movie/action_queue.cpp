#include "movieplayer/movie/action_queue.h"

#include <new>
#include <type_traits>

#include "movieplayer/movie/movie_root.h"

// Entries

static_assert(sizeof(GMvActionEntry) <= 64, "an entry fits one cache line");
static_assert(alignof(GMvActionEntry) <= 16, "entries sit at 64-byte steps in a heap block");
// An event or a number is simply left behind when the entry changes kind.
static_assert(std::is_trivially_destructible_v<GMvEventId>, "an event id holds nothing to release");

const GMvEventId GMvActionEntry::NoEvent;
const GASFunctionRef GMvActionEntry::NoFunction;
const std::vector<GASValue> GMvActionEntry::NoArguments;

void GMvActionEntry::FreeArguments()
{
    pArguments->~vector();
    GMemoryHeap::Free(pArguments);
    pArguments = nullptr;
}

void GMvActionEntry::DropHeldRefs()
{
    const uint32_t kind = Kind;
    Kind = Entry_None;
    if (kind == Entry_Buffer) {
        GPtr<GASActionBuffer> buffer;
        buffer.Swap(Held.Buffer);
        Held.Buffer.~GPtr();
    } else if (kind == Entry_Function) {
        GASFunctionRefBase function = Held.Function;
        Held.Function.Function = nullptr;
        Held.Function.pLocalFrame = nullptr;
        Held.Function.~GASFunctionRef();
        function.DropRefs();
    }
}

bool GMvActionEntry::StoreArguments(const std::vector<GASValue>* args)
{
    if (!args || args->empty()) {
        if (pArguments) pArguments->clear();
        return true;
    }
    if (!pArguments) {
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        if (!heap) heap = GMemory::pGlobalHeap;
        void* mem = heap ? heap->Alloc(unsigned(sizeof(std::vector<GASValue>))) : nullptr;
        if (!mem) return false;
        pArguments = new (mem) std::vector<GASValue>;
    }
    pArguments->assign(args->begin(), args->end());
    return true;
}

void GMvActionEntry::SetAction(GMvASCharacter* character, GASActionBuffer* buffer)
{
    DropHeld();
    Character = character;
    new (&Held.Buffer) GPtr<GASActionBuffer>(buffer);
    Kind = Entry_Buffer;
}

void GMvActionEntry::SetAction(GMvASCharacter* character, const GMvEventId& id)
{
    DropHeld();
    Character = character;
    new (&Held.Event) GMvEventId(id);
    Kind = Entry_Event;
}

void GMvActionEntry::SetAction(GMvASCharacter* character, const GASFunctionRef& function,
                               const std::vector<GASValue>* args)
{
    DropHeld();
    Character = character;
    if ((args || pArguments) && !StoreArguments(args)) return;
    new (&Held.Function) GASFunctionRef(function);
    Kind = Entry_Function;
}

void GMvActionEntry::SetFocusTransfer(GMvASCharacter* target, int movedType)
{
    DropHeld();
    Character = target;
    Held.FocusMovedType = movedType;
    Kind = Entry_FocusTransfer;
}

void GMvActionEntry::Execute(GMvMovieRoot* root) const
{
    GMvASCharacter* ch = Character.GetPtr();
    if (Kind == Entry_FocusTransfer) {
        if (root) root->RunQueuedFocusTransfer(ch, GMvFocusMovedType(Held.FocusMovedType));
        return;
    }
    if (!ch || ch->IsUnloaded()) return;
    switch (Kind) {
        case Entry_Buffer:
            ch->ExecuteBuffer(Held.Buffer.GetPtr());
            break;
        case Entry_Event:
            ch->ExecuteEvent(Held.Event);
            break;
        case Entry_Function:
            ch->ExecuteFunction(Held.Function, GetArguments());
            break;
        case Entry_CFunction:
            ch->ExecuteCFunction(Held.NativeFunction, GetArguments());
            break;
        default:
            break;
    }
}

void GMvActionEntry::ClearAction()
{
    DropHeld();
    Character = nullptr;
    if (pArguments) pArguments->clear();
    Session = 0;
}

bool GMvActionEntry::Matches(const GMvActionEntry& pattern) const
{
    if (Kind != pattern.Kind || Character.GetPtr() != pattern.Character.GetPtr()) return false;
    switch (Kind) {
        case Entry_Buffer:
            return Held.Buffer.GetPtr() == pattern.Held.Buffer.GetPtr();
        case Entry_Event:
            // Key presses of different keys are different notifications; no
            // other event compares its key.
            return Held.Event.Id == pattern.Held.Event.Id &&
                   (Held.Event.Id != GMvEventId::Event_KeyPress || Held.Event.KeyCode == pattern.Held.Event.KeyCode);
        case Entry_Function:
            return Held.Function.GetObjectPtr() == pattern.Held.Function.GetObjectPtr();
        case Entry_CFunction:
            return Held.NativeFunction == pattern.Held.NativeFunction;
        default:
            return true;
    }
}

// The queue

GMvActionQueue::GMvActionQueue(GMemoryHeap* heap) : EntryHeap(heap) {}

GMvActionQueue::~GMvActionQueue()
{
    Clear();
    while (GMvActionEntry* e = FreeList) {
        FreeList = e->Next;
        DestroyEntry(e);
    }
    FreeCount = 0;
    for (EntryBlock*& block : CurrentBlocks) {
        if (block && block->Live == 0) GMemoryHeap::Free(block);
        block = nullptr;
    }
}

GMvActionQueue::EntryBlock* GMvActionQueue::NewBlock(int priority)
{
    GMemoryHeap* heap = EntryHeap ? EntryHeap : GMemory::pGlobalHeap;
    void* mem = heap ? heap->Alloc(EntryStride * (EntriesPerBlock + 1)) : nullptr;
    if (!mem) return nullptr;
    EntryBlock*& current = CurrentBlocks[priority];
    // The full block stays until its entries are gone.
    if (current && current->Live == 0) GMemoryHeap::Free(current);
    current = new (mem) EntryBlock;
    current->Priority = priority;
    return current;
}

void GMvActionQueue::ReleaseBlock(EntryBlock* block)
{
    if (CurrentBlocks[block->Priority] == block)
        block->Used = 0;
    else
        GMemoryHeap::Free(block);
}

bool GMvActionQueue::IsEmpty() const
{
    for (const EntryList& l : Lists)
        if (l.Head) return false;
    return true;
}

bool GMvActionQueue::HasSessionEntries(unsigned session) const
{
    for (const EntryList& l : Lists)
        for (const GMvActionEntry* e = l.Head; e; e = e->Next)
            if (e->Session == session) return true;
    return false;
}

GMvActionEntry* GMvActionQueue::FindEntry(int priority, const GMvActionEntry& pattern) const
{
    if (priority < 0 || priority >= PriorityCount) return nullptr;
    for (GMvActionEntry* e = Lists[priority].Head; e; e = e->Next)
        if (e->Matches(pattern)) return e;
    return nullptr;
}

unsigned GMvActionQueue::StartNewSession(unsigned* prevSessionId)
{
    if (prevSessionId) *prevSessionId = CurrentSession;
    ++LastSession;
    CurrentSession = LastSession;
    NewestSessionCount = 0;
    for (EntryList& l : Lists) {
        l.NewestAfter = nullptr;
        l.HoldsNewest = false;
    }
    return CurrentSession;
}

void GMvActionQueue::PoolEntry(GMvActionEntry* entry)
{
    entry->ClearAction();
    // What the entry held may have run code, on its release, that filled
    // the pool meanwhile.
    if (FreeCount < MaxPooledEntries) {
        entry->Next = FreeList;
        FreeList = entry;
        ++FreeCount;
        return;
    }
    DestroyEntry(entry);
}

void GMvActionQueue::Clear()
{
    GMvActionQueueIterator it(this);
    while (it.getNext()) {
    }
}

// Iterators

GMvActionQueueIterator::GMvActionQueueIterator(GMvActionQueue* queue)
    : ModId(queue ? queue->ChangeCount : 0), pActionQueue(queue)
{
}

GMvActionQueueIterator::~GMvActionQueueIterator()
{
    if (pActionQueue) pActionQueue->AddToFreeList(pLastEntry);
}

bool GMvActionQueueIterator::CheckChanged()
{
    if (pActionQueue->ChangeCount == ModId) return false;
    CurrentPriority = 0;
    ModId = pActionQueue->ChangeCount;
    return true;
}

GMvActionEntry* GMvActionQueueIterator::getNextSlow()
{
    if (!pActionQueue) return nullptr;
    CheckChanged();
    for (; CurrentPriority < GMvActionQueue::PriorityCount; ++CurrentPriority) {
        GMvActionQueue::EntryList& list = pActionQueue->Lists[CurrentPriority];
        if (list.Head) return Return(TakeHead(list));
    }
    return Return(nullptr);
}

GMvActionEntry* GMvActionQueueSessionIterator::TakeFirstOfSession(GMvActionQueue::EntryList& list,
                                                                  GMvActionEntry* start)
{
    GMvActionEntry* prev = start;
    GMvActionEntry* entry = start ? start->Next : list.Head;
    while (entry && entry->Session != SessionId) {
        prev = entry;
        entry = entry->Next;
    }
    if (!entry) return nullptr;
    if (prev)
        prev->Next = entry->Next;
    else
        list.Head = entry->Next;
    if (list.Tail == entry) list.Tail = prev;
    if (list.InsertionPoint == entry) list.InsertionPoint = entry->Next ? entry->Next : prev;
    if (list.NewestAfter == entry) list.NewestAfter = prev;
    entry->Next = nullptr;
    return entry;
}

GMvActionEntry* GMvActionQueueSessionIterator::getNext()
{
    if (!pActionQueue) return nullptr;
    CheckChanged();
    // The newest session's entries are counted and each list knows where
    // they begin: work that makes thousands of clips, each running its own
    // session, never walks what the others left queued.
    const bool newest = SessionId == pActionQueue->LastSession;
    if (newest && pActionQueue->NewestSessionCount == 0) return Return(nullptr);
    for (; CurrentPriority < GMvActionQueue::PriorityCount; ++CurrentPriority) {
        GMvActionQueue::EntryList& list = pActionQueue->Lists[CurrentPriority];
        if (newest && !list.HoldsNewest) continue;
        if (GMvActionEntry* entry = TakeFirstOfSession(list, newest ? list.NewestAfter : nullptr))
            return Return(entry);
    }
    // Counted but not where the lists said: look through them whole.
    if (newest && pActionQueue->NewestSessionCount != 0) {
        for (CurrentPriority = 0; CurrentPriority < GMvActionQueue::PriorityCount; ++CurrentPriority)
            if (GMvActionEntry* entry = TakeFirstOfSession(pActionQueue->Lists[CurrentPriority], nullptr))
                return Return(entry);
    }
    return Return(nullptr);
}
