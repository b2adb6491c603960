#include "movieplayer/movie/action_queue.h"

#include "movieplayer/movie/movie_root.h"

#include <new>

// Entries

void GMvActionEntry::SetAction(GMvASCharacter* character, const GMvEventId& id)
{
    Kind = Entry_Event;
    Character = character;
    Buffer = nullptr;
    Event = id;
}

void GMvActionEntry::SetAction(GMvASCharacter* character, GASCFunctionPtr function, const std::vector<GASValue>* args)
{
    Kind = Entry_CFunction;
    Character = character;
    Buffer = nullptr;
    NativeFunction = function;
    if (args) Arguments.assign(args->begin(), args->end());
}

void GMvActionEntry::SetFocusTransfer(GMvASCharacter* target, int movedType)
{
    Kind = Entry_FocusTransfer;
    Character = target;
    FocusMovedType = movedType;
}

void GMvActionEntry::Execute(GMvMovieRoot* root) const
{
    GMvASCharacter* ch = Character.GetPtr();
    if (Kind == Entry_FocusTransfer) {
        if (root) root->RunQueuedFocusTransfer(ch, GMvFocusMovedType(FocusMovedType));
        return;
    }
    if (!ch || ch->IsUnloaded()) return;
    switch (Kind) {
        case Entry_Buffer:
            ch->ExecuteBuffer(Buffer.GetPtr());
            break;
        case Entry_Event:
            ch->ExecuteEvent(Event);
            break;
        case Entry_Function:
            ch->ExecuteFunction(Function, Arguments);
            break;
        case Entry_CFunction:
            ch->ExecuteCFunction(NativeFunction, Arguments);
            break;
        default:
            break;
    }
}

void GMvActionEntry::ClearAction()
{
    Kind = Entry_None;
    Buffer = nullptr;
    Character = nullptr;
    Function.DropRefs();
    Function.Flags = 0;
    NativeFunction = nullptr;
    Event = GMvEventId();
    Arguments.clear();
    FocusMovedType = 0;
    Session = 0;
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
}

void GMvActionQueue::DestroyEntry(GMvActionEntry* entry)
{
    entry->~GMvActionEntry();
    GMemoryHeap::Free(entry);
    --LiveEntries;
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

GMvActionEntry* GMvActionQueue::InsertEntry(int priority)
{
    if (priority < 0 || priority >= PriorityCount) return nullptr;
    GMvActionEntry* entry = FreeList;
    if (entry) {
        FreeList = entry->Next;
        entry->Next = nullptr;
        --FreeCount;
    } else {
        GMemoryHeap* heap = EntryHeap ? EntryHeap : GMemory::pGlobalHeap;
        void* mem = heap ? heap->Alloc(unsigned(sizeof(GMvActionEntry))) : nullptr;
        if (!mem) return nullptr;
        entry = new (mem) GMvActionEntry;
        ++LiveEntries;
    }

    EntryList& list = Lists[priority];
    if (list.InsertionPoint) {
        entry->Next = list.InsertionPoint->Next;
        list.InsertionPoint->Next = entry;
    } else {
        entry->Next = list.Head;
        list.Head = entry;
    }
    list.InsertionPoint = entry;
    if (!entry->Next) list.Tail = entry;
    entry->Session = CurrentSession;
    ++ChangeCount;
    return entry;
}

GMvActionEntry* GMvActionQueue::FindEntry(int priority, const GMvActionEntry& pattern) const
{
    if (priority < 0 || priority >= PriorityCount) return nullptr;
    for (GMvActionEntry* e = Lists[priority].Head; e; e = e->Next) {
        if (e->Kind != pattern.Kind || e->Buffer.GetPtr() != pattern.Buffer.GetPtr() ||
            e->Character.GetPtr() != pattern.Character.GetPtr() || e->NativeFunction != pattern.NativeFunction ||
            e->Function.GetObjectPtr() != pattern.Function.GetObjectPtr() || e->Event.Id != pattern.Event.Id)
            continue;
        // Key presses of different keys are different notifications; no
        // other event compares its key.
        if (pattern.Event.Id == GMvEventId::Event_KeyPress && e->Event.KeyCode != pattern.Event.KeyCode) continue;
        return e;
    }
    return nullptr;
}

unsigned GMvActionQueue::StartNewSession(unsigned* prevSessionId)
{
    if (prevSessionId) *prevSessionId = CurrentSession;
    ++LastSession;
    CurrentSession = LastSession;
    return CurrentSession;
}

void GMvActionQueue::AddToFreeList(GMvActionEntry* entry)
{
    if (!entry) return;
    if (FreeCount < MaxPooledEntries) {
        entry->ClearAction();
        // What the entry held may have run code, on its release, that
        // filled the pool meanwhile.
        if (FreeCount < MaxPooledEntries) {
            entry->Next = FreeList;
            FreeList = entry;
            ++FreeCount;
            return;
        }
    }
    // Its destructor drops what it holds: no clearing first, which would do
    // that work twice.
    DestroyEntry(entry);
}

void GMvActionQueue::Clear()
{
    GMvActionQueueIterator it(this);
    while (it.getNext()) {
    }
}

// Iterators

namespace {

// Entries of one priority lie far apart, among the others, and a long queue
// is out of the cache: each entry taken would wait on memory for its link.
// The next one is fetched while the caller runs this one.
void PrefetchActionEntry(const GMvActionEntry* entry) { __builtin_prefetch(entry); }

}  // namespace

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

GMvActionEntry* GMvActionQueueIterator::Return(GMvActionEntry* entry)
{
    pActionQueue->AddToFreeList(pLastEntry);
    pLastEntry = entry;
    return entry;
}

GMvActionEntry* GMvActionQueueIterator::getNext()
{
    if (!pActionQueue) return nullptr;
    CheckChanged();
    for (; CurrentPriority < GMvActionQueue::PriorityCount; ++CurrentPriority) {
        GMvActionQueue::EntryList& list = pActionQueue->Lists[CurrentPriority];
        GMvActionEntry* entry = list.Head;
        if (!entry) continue;
        if (list.InsertionPoint == entry) list.InsertionPoint = entry->Next;
        list.Head = entry->Next;
        entry->Next = nullptr;
        if (!list.Head)
            list.InsertionPoint = list.Tail = nullptr;
        else
            PrefetchActionEntry(list.Head);
        return Return(entry);
    }
    return Return(nullptr);
}

GMvActionEntry* GMvActionQueueSessionIterator::getNext()
{
    if (!pActionQueue) return nullptr;
    CheckChanged();
    for (; CurrentPriority < GMvActionQueue::PriorityCount; ++CurrentPriority) {
        GMvActionQueue::EntryList& list = pActionQueue->Lists[CurrentPriority];
        GMvActionEntry* prev = nullptr;
        GMvActionEntry* entry = list.Head;
        while (entry && entry->Session != SessionId) {
            prev = entry;
            entry = entry->Next;
        }
        if (!entry) continue;
        if (prev)
            prev->Next = entry->Next;
        else
            list.Head = entry->Next;
        if (list.Tail == entry) list.Tail = prev;
        if (list.InsertionPoint == entry) list.InsertionPoint = entry->Next ? entry->Next : prev;
        entry->Next = nullptr;
        return Return(entry);
    }
    return Return(nullptr);
}
