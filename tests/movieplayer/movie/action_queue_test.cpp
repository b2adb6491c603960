// The action queue: priority order, urgent work queued by a running action,
// sessions, the entry pool, matching, dropped entries, and the limit that
// stops a DoActions call that would never end.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_opcodes_timeline.h"

namespace {

// Every run is written to the shared journal as "name" (events), "name()"
// (native functions) or "name(f)" (script functions), with the argument
// count when there are arguments; the hook then runs.
class QueueCharacter : public GMvASCharacter {
public:
    QueueCharacter(GMvMovieRoot* root, std::string name, std::vector<std::string>* journal)
        : GMvASCharacter(nullptr, root, nullptr, Object_Unknown), Name(std::move(name)), pJournal(journal)
    {
    }
    bool ExecuteEvent(const GMvEventId& id) override
    {
        Record(Name + ":" + GASEventHandlerNameText(id), 0);
        return true;
    }
    // Blocks run for real, so their traces reach the movie's log.
    bool ExecuteBuffer(GASActionBuffer* buffer) override
    {
        Record(Name + "[]", 0);
        if (!buffer) return false;
        GMvMovieRoot* root = GetMovieRoot();
        GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(root->GetLogAddRef());
        GASEnvironment env(root->GetGlobalContext(), root, this, log.GetPtr());
        buffer->Execute(&env);
        return true;
    }
    bool ExecuteCFunction(GASCFunctionPtr, const std::vector<GASValue>& args) override
    {
        Record(Name + "()", args.size());
        return true;
    }
    bool ExecuteFunction(const GASFunctionRef& fn, const std::vector<GASValue>& args) override
    {
        if (fn.IsNull()) return false;
        Record(Name + "(f)", args.size());
        return true;
    }
    std::function<void()> Hook;

private:
    void Record(std::string what, size_t args)
    {
        if (args) what += "/" + std::to_string(args);
        pJournal->push_back(what);
        if (Hook) Hook();
    }
    std::string Name;
    std::vector<std::string>* pJournal;
};

// Push(text), Trace, End.
GPtr<GASActionBuffer> TraceBlock(GMvMovieRoot* root, const std::string& text)
{
    std::vector<uint8_t> code = {0x96, uint8_t(text.size() + 2), 0, 0};
    code.insert(code.begin() + 4, text.begin(), text.end());
    code.push_back(0);  // the string's end
    code.push_back(0x26);
    code.push_back(0);
    auto data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew());
    if (!data || !data->SetBytes(code.data(), unsigned(code.size()))) return nullptr;
    GASStringContext sc(root->GetGlobalContext(), 8);
    return GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(&sc, data.GetPtr()));
}

void NativeA(const GASFnCall&) {}
void NativeB(const GASFnCall&) {}

class QueueLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[512];
        vsnprintf(buffer, sizeof buffer, format, args);
        Lines.push_back({type, buffer});
    }
    std::vector<std::pair<unsigned, std::string>> Lines;
};

class ActionQueueTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Log = GPtr<QueueLog>::Adopt(new QueueLog);
        Root->SetState(GMvState_Log, Log.GetPtr());
    }
    void TearDown() override
    {
        Root = nullptr;
        Characters.clear();
        Log = nullptr;
        GameHeapTest::TearDown();
    }
    QueueCharacter* Char(const std::string& name)
    {
        Characters.push_back(GPtr<QueueCharacter>::Adopt(new QueueCharacter(Root.GetPtr(), name, &Journal)));
        return Characters.back().GetPtr();
    }
    GMvActionQueue& Queue() { return Root->GetActionQueue(); }
    // A native-function entry of the character at the priority.
    GMvActionEntry* QueueNative(GMvASCharacter* ch, int priority, GASCFunctionPtr fn = NativeA,
                                const std::vector<GASValue>* args = nullptr)
    {
        GMvActionEntry* e = Queue().InsertEntry(priority);
        if (e) e->SetAction(ch, fn, args);
        return e;
    }
    GMvActionEntry* QueueEvent(GMvASCharacter* ch, int priority, const GMvEventId& id)
    {
        GMvActionEntry* e = Queue().InsertEntry(priority);
        if (e) e->SetAction(ch, id);
        return e;
    }
    std::vector<std::string> Drain()
    {
        Journal.clear();
        Root->DoActions();
        return Journal;
    }
    unsigned ErrorLines() const
    {
        unsigned n = 0;
        for (const auto& l : Log->Lines) n += l.first == GMvLog::Log_ScriptError;
        return n;
    }

    GPtr<GMvMovieRoot> Root;
    GPtr<QueueLog> Log;
    std::vector<GPtr<QueueCharacter>> Characters;
    std::vector<std::string> Journal;
};

using Names = std::vector<std::string>;

TEST_F(ActionQueueTest, RunsByPriorityThenInTheOrderQueued)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, int>> Queued;
        Names Expected;
    };
    const Case cases[] = {
        {"one list keeps its order", {{"a", 4}, {"b", 4}, {"c", 4}}, {"a()", "b()", "c()"}},
        {"priorities first",
         {{"f1", 4}, {"i", 2}, {"f2", 4}, {"imp", 0}, {"load", 5}, {"ctor", 3}, {"init", 1}, {"f3", 4}},
         {"imp()", "init()", "i()", "ctor()", "f1()", "f2()", "f3()", "load()"}},
        {"lowest last", {{"z", 5}, {"y", 5}, {"x", 0}}, {"x()", "z()", "y()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& q : c.Queued) ASSERT_NE(QueueNative(Char(q.first), q.second), nullptr);
        EXPECT_EQ(Drain(), c.Expected);
        EXPECT_TRUE(Queue().IsEmpty());
    }
    EXPECT_EQ(Queue().InsertEntry(-1), nullptr);
    EXPECT_EQ(Queue().InsertEntry(6), nullptr);
}

TEST_F(ActionQueueTest, UrgentWorkQueuedByAnActionRunsBeforeOlderLessUrgentWork)
{
    QueueCharacter* a = Char("a");
    QueueCharacter* b = Char("b");
    QueueCharacter* urgent = Char("urgent");
    QueueCharacter* later = Char("later");
    QueueCharacter* again = Char("again");
    QueueNative(a, 4);
    QueueNative(b, 4);
    a->Hook = [&] {
        QueueNative(later, 4);
        QueueNative(urgent, 1);
        QueueNative(again, 4);
    };
    // The two frame actions queued by a follow b (queued before them) and
    // keep their own order; the initialisation runs before b.
    EXPECT_EQ(Drain(), (Names{"a()", "urgent()", "b()", "later()", "again()"}));

    // An action that queues at its own priority while the list still holds
    // older entries: the new ones come after them, before nothing else.
    QueueNative(a, 4);
    QueueNative(b, 4);
    QueueNative(Char("c"), 4);
    a->Hook = [&] { QueueNative(later, 4); };
    EXPECT_EQ(Drain(), (Names{"a()", "b()", "c()", "later()"}));
}

TEST_F(ActionQueueTest, ASessionRunsOnlyItsOwnEntries)
{
    QueueNative(Char("old4"), 4);
    unsigned prev = 0;
    const unsigned session = Queue().StartNewSession(&prev);
    EXPECT_EQ(prev, 1u);
    EXPECT_EQ(session, 2u);
    QueueNative(Char("s4"), 4);
    QueueNative(Char("s2"), 2);
    QueueNative(Char("s4b"), 4);  // the list's tail and insertion point
    Queue().SetCurrentSession(prev);
    QueueNative(Char("old2"), 2);

    Journal.clear();
    Root->DoActionsForSession(session);
    EXPECT_EQ(Journal, (Names{"s2()", "s4()", "s4b()"}));
    EXPECT_EQ(Queue().GetCurrentSession(), prev);

    // The lists stay whole: entries queued now follow the ones left.
    QueueNative(Char("new4"), 4);
    QueueNative(Char("new2"), 2);
    EXPECT_EQ(Drain(), (Names{"old2()", "new2()", "old4()", "new4()"}));

    // A session with nothing queued runs nothing.
    QueueNative(Char("other"), 4);
    Journal.clear();
    Root->DoActionsForSession(Queue().StartNewSession(nullptr));
    EXPECT_TRUE(Journal.empty());
    EXPECT_FALSE(Queue().IsEmpty());
}

TEST_F(ActionQueueTest, SessionsStartedInsideOthersEachRunTheirOwn)
{
    // A session started while another queues, and one run by an action of
    // an older session that is itself running: each runs only its entries,
    // in order, and the older ones wait in theirs.
    QueueNative(Char("old4"), 4);
    unsigned outer = 0;
    const unsigned two = Queue().StartNewSession(&outer);
    QueueNative(Char("two4"), 4);
    QueueNative(Char("two3"), 3);
    unsigned back = 0;
    const unsigned three = Queue().StartNewSession(&back);
    EXPECT_EQ(back, two);
    QueueNative(Char("three4"), 4);
    Queue().SetCurrentSession(two);
    QueueNative(Char("two4b"), 4);
    Queue().SetCurrentSession(outer);

    QueueCharacter* inner = Char("inner4");
    Characters[1]->Hook = [&] {
        unsigned prev = 0;
        const unsigned four = Queue().StartNewSession(&prev);
        QueueNative(inner, 4);
        Queue().SetCurrentSession(prev);
        QueueNative(Char("late4"), 4);
        Root->DoActionsForSession(four);
    };
    Journal.clear();
    Root->DoActionsForSession(three);
    EXPECT_EQ(Journal, Names{"three4()"});
    Journal.clear();
    Root->DoActionsForSession(two);
    EXPECT_EQ(Journal, (Names{"two3()", "two4()", "inner4()", "two4b()"}));
    EXPECT_EQ(Drain(), (Names{"old4()", "late4()"}));

    // Thousands of sessions, each with an entry among the older ones that
    // a running action left: each runs its own and the rest keep order.
    std::vector<QueueCharacter*> made;
    for (int i = 0; i < 3000; ++i) {
        QueueNative(Char("left" + std::to_string(i)), 4);
        unsigned prev = 0;
        const unsigned s = Queue().StartNewSession(&prev);
        QueueNative(Char("own" + std::to_string(i)), 4);
        Queue().SetCurrentSession(prev);
        Journal.clear();
        Root->DoActionsForSession(s);
        ASSERT_EQ(Journal, Names{"own" + std::to_string(i) + "()"});
    }
    const Names left = Drain();
    ASSERT_EQ(left.size(), 3000u);
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(left[size_t(i)], "left" + std::to_string(i) + "()");
}

TEST_F(ActionQueueTest, ThePoolKeepsFiftyEntries)
{
    QueueCharacter* ch = Char("c");
    for (int i = 0; i < 60; ++i) QueueNative(ch, i % 6);
    EXPECT_EQ(Queue().GetLiveEntryCount(), 60u);
    EXPECT_EQ(Drain().size(), 60u);
    EXPECT_EQ(Queue().GetFreeCount(), 50u);
    EXPECT_EQ(Queue().GetLiveEntryCount(), 50u);  // ten were freed

    // Pooled entries come back empty and are used before new ones.
    for (int i = 0; i < 60; ++i) {
        GMvActionEntry* e = Queue().InsertEntry(4);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetKind(), GMvActionEntry::Entry_None);
        EXPECT_EQ(e->Character.GetPtr(), nullptr);
        EXPECT_EQ(e->GetBuffer(), nullptr);
        EXPECT_TRUE(e->GetArguments().empty());
        EXPECT_EQ(e->GetEvent().MouseIndex, -1);
        e->SetAction(ch, NativeB);
    }
    EXPECT_EQ(Queue().GetFreeCount(), 0u);
    EXPECT_EQ(Queue().GetLiveEntryCount(), 60u);
}

// Queues far longer than the pool, filled again while they drain: order
// holds, and once drained the queue gives back what the long queue took.
TEST_F(ActionQueueTest, LongQueuesKeepTheirOrderAndGiveTheirMemoryBack)
{
    GMemoryHeap* heap = GMemory::pGlobalHeap;
    QueueCharacter* a = Char("a");
    QueueCharacter* b = Char("b");
    QueueCharacter* late = Char("late");
    // Warm the pool and whatever the root makes on its first run.
    for (int i = 0; i < 60; ++i) QueueNative(a, i % 6);
    Drain();
    const unsigned base = heap->GetUsedSpace();

    for (const int count : {500, 5000, 5000}) {
        SCOPED_TRACE(count);
        // Every 100th run of a queues one more entry at each end of the
        // priorities.
        int runs = 0;
        a->Hook = [&] {
            if (++runs % 100 == 0) {
                QueueNative(late, 0);
                QueueNative(late, 5);
            }
        };
        Names expected;
        for (int p = 0; p < 6; ++p)
            for (int i = 0; i < count; ++i)
                if ((i * 5) % 6 == p) expected.push_back(i % 7 == 0 ? "b()" : "a()");
        for (int i = 0; i < count; ++i) ASSERT_NE(QueueNative(i % 7 == 0 ? b : a, (i * 5) % 6), nullptr);
        const unsigned full = heap->GetUsedSpace();
        const Names ran = Drain();
        a->Hook = nullptr;

        Names queued;
        size_t lateRuns = 0;
        for (const std::string& r : ran) {
            if (r == "late()")
                ++lateRuns;
            else
                queued.push_back(r);
        }
        EXPECT_EQ(queued, expected);
        EXPECT_EQ(lateRuns, 2 * size_t(runs / 100));
        EXPECT_TRUE(Queue().IsEmpty());
        EXPECT_EQ(Queue().GetLiveEntryCount(), GMvActionQueue::MaxPooledEntries);
        // What stays is what the pooled entries and one block per priority
        // keep, however long the queue was.
        const unsigned after = heap->GetUsedSpace();
        EXPECT_LE(after, base + (GMvActionQueue::MaxPooledEntries + 6) * 4096u);
        if (count == 5000) {
            EXPECT_LT(after - base, (full - base) / 2);
        }
    }
}

TEST_F(ActionQueueTest, ClearRunsNothingAndReleasesWhatEntriesHeld)
{
    QueueCharacter* ch = Char("c");
    const std::vector<GASValue> args = {GASValue(1), GASValue(2.5)};
    for (int p = 0; p < 6; ++p) QueueNative(ch, p, NativeA, &args);
    QueueEvent(ch, 4, GMvEventId(GMvEventId::Event_Press));
    EXPECT_GT(ch->GetRefCount(), 1);
    Queue().Clear();
    EXPECT_TRUE(Queue().IsEmpty());
    EXPECT_EQ(ch->GetRefCount(), 1);
    EXPECT_TRUE(Drain().empty());

    // Destroying the root with entries queued runs none of them either.
    QueueEvent(ch, 4, GMvEventId(GMvEventId::Event_Release));
    Root = nullptr;
    EXPECT_TRUE(Journal.empty());
    EXPECT_EQ(ch->GetRefCount(), 1);
}

// Pooled entries are emptied and freed ones destroyed: either way nothing
// they held stays referenced, and a pooled entry comes back empty.
TEST_F(ActionQueueTest, RecycledAndFreedEntriesReleaseWhatTheyHeld)
{
    QueueCharacter* ch = Char("c");
    const std::vector<GASValue> args = {GASValue(1), GASValue(2.5)};
    auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}));
    GPtr<GASActionBuffer> block = TraceBlock(Root.GetPtr(), "run");
    ASSERT_NE(block.GetPtr(), nullptr);

    // Rounds of four entries: all pooled, just past the pool, most freed.
    for (const int rounds : {3, 13, 40}) {
        SCOPED_TRACE(rounds);
        for (int i = 0; i < rounds; ++i) {
            QueueNative(ch, i % 6, NativeA, &args);
            QueueEvent(ch, 4, GMvEventId(GMvEventId::Event_Press));
            GMvActionEntry* call = Queue().InsertEntry(3);
            ASSERT_NE(call, nullptr);
            call->SetAction(ch, GASFunctionRef(fn.GetPtr()), &args);
            GMvActionEntry* frame = Queue().InsertEntry(5);
            ASSERT_NE(frame, nullptr);
            frame->SetAction(ch, block.GetPtr());
        }
        EXPECT_EQ(Drain().size(), size_t(4 * rounds));
        EXPECT_EQ(ch->GetRefCount(), 1);
        EXPECT_EQ(fn->GetRefCount(), 1);
        EXPECT_EQ(block->GetRefCount(), 1);
        const unsigned pooled = std::min(unsigned(4 * rounds), GMvActionQueue::MaxPooledEntries);
        EXPECT_EQ(Queue().GetFreeCount(), pooled);
        EXPECT_EQ(Queue().GetLiveEntryCount(), pooled);

        for (unsigned i = 0; i < pooled; ++i) {
            GMvActionEntry* e = Queue().InsertEntry(4);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->GetKind(), GMvActionEntry::Entry_None);
            EXPECT_TRUE(e->GetFunction().IsNull());
            EXPECT_EQ(e->GetFunction().pLocalFrame, nullptr);
            EXPECT_EQ(e->GetFunction().Flags, 0);
            EXPECT_EQ(e->GetNativeFunction(), nullptr);
            EXPECT_TRUE(e->GetArguments().empty());
            EXPECT_EQ(e->GetEvent().Id, unsigned(GMvEventId::Event_Invalid));
        }
        Queue().Clear();
    }
}

TEST_F(ActionQueueTest, EntriesRunTheirKindOnTheirCharacterUnlessItIsGone)
{
    QueueCharacter* live = Char("live");
    QueueCharacter* gone = Char("gone");
    const std::vector<GASValue> args = {GASValue(1), GASValue(2), GASValue(3)};
    auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}));

    GMvEventId key(GMvEventId::Event_KeyPress, 65, 'A');
    QueueEvent(gone, 4, GMvEventId(GMvEventId::Event_EnterFrame));
    QueueEvent(live, 4, key);
    QueueNative(live, 4, NativeA, &args);
    GMvActionEntry* call = Queue().InsertEntry(4);
    call->SetAction(live, GASFunctionRef(fn.GetPtr()), &args);
    GMvActionEntry* none = Queue().InsertEntry(4);
    none->Character = live;  // kind 0: nothing to run
    Queue().InsertEntry(4)->SetAction(nullptr, NativeB);
    QueueNative(gone, 3);

    GPtr<GASActionBuffer> block = TraceBlock(Root.GetPtr(), "frame 1");
    ASSERT_NE(block.GetPtr(), nullptr);
    GMvActionEntry* frame = Queue().InsertEntry(4);
    frame->SetAction(live, block.GetPtr());
    GMvActionEntry* goneFrame = Queue().InsertEntry(4);
    goneFrame->SetAction(gone, TraceBlock(Root.GetPtr(), "never").GetPtr());

    gone->SetUnloaded(true);
    EXPECT_EQ(Drain(), (Names{"live:@keyPress@", "live()/3", "live(f)/3", "live[]"}));
    EXPECT_EQ(gone->GetRefCount(), 1);
    ASSERT_EQ(Log->Lines.size(), 1u);
    EXPECT_EQ(Log->Lines[0].first, unsigned(GMvLog::Log_ScriptMessage));
    EXPECT_EQ(Log->Lines[0].second, "frame 1\n");
    EXPECT_EQ(block->GetRefCount(), 1);
}

// An entry holds one kind at a time: filling it again lets go of what the
// last kind held, and arguments are replaced, never added to.
TEST_F(ActionQueueTest, FillingAnEntryAgainReplacesWhatItHeld)
{
    QueueCharacter* first = Char("first");
    QueueCharacter* second = Char("second");
    const std::vector<GASValue> three = {GASValue(1), GASValue(2), GASValue(3)};
    const std::vector<GASValue> one = {GASValue(4)};
    auto fn = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}));
    GPtr<GASActionBuffer> block = TraceBlock(Root.GetPtr(), "block");
    ASSERT_NE(block.GetPtr(), nullptr);

    struct Case {
        const char* Name;
        std::function<void(GMvActionEntry&)> First;
        std::function<void(GMvActionEntry&)> Then;
        Names Expected;
    };
    const Case cases[] = {
        {"buffer, then native",
         [&](GMvActionEntry& e) { e.SetAction(first, block.GetPtr()); },
         [&](GMvActionEntry& e) { e.SetAction(second, NativeA, &one); },
         {"second()/1"}},
        {"script function with arguments, then event",
         [&](GMvActionEntry& e) { e.SetAction(first, GASFunctionRef(fn.GetPtr()), &three); },
         [&](GMvActionEntry& e) { e.SetAction(second, GMvEventId(GMvEventId::Event_Press)); },
         {"second:onPress"}},
        {"native with three arguments, then with one",
         [&](GMvActionEntry& e) { e.SetAction(first, NativeA, &three); },
         [&](GMvActionEntry& e) { e.SetAction(second, NativeB, &one); },
         {"second()/1"}},
        {"native with arguments, then without",
         [&](GMvActionEntry& e) { e.SetAction(first, NativeA, &three); },
         [&](GMvActionEntry& e) { e.SetAction(second, GASFunctionRef(fn.GetPtr())); },
         {"second(f)"}},
        {"focus transfer, then buffer",
         [&](GMvActionEntry& e) { e.SetFocusTransfer(first, 1); },
         [&](GMvActionEntry& e) { e.SetAction(second, block.GetPtr()); },
         {"second[]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMvActionEntry* e = Queue().InsertEntry(4);
        ASSERT_NE(e, nullptr);
        c.First(*e);
        c.Then(*e);
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(Drain(), c.Expected);
        EXPECT_EQ(fn->GetRefCount(), 1);
        EXPECT_EQ(block->GetRefCount(), 1);
        EXPECT_EQ(second->GetRefCount(), 1);
    }
}

TEST_F(ActionQueueTest, FindEntryComparesKeyCodesOfKeyPressesOnly)
{
    QueueCharacter* a = Char("a");
    QueueCharacter* b = Char("b");
    auto fn1 = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}));
    auto fn2 = GPtr<GASHostFunctionObject>::Adopt(new GASHostFunctionObject([](const GASFnCall&) {}));
    GMvActionEntry* keyPress = QueueEvent(a, 4, GMvEventId(GMvEventId::Event_KeyPress, 65));
    GMvActionEntry* keyDown = QueueEvent(a, 4, GMvEventId(GMvEventId::Event_KeyDown, 65));
    GMvActionEntry* native = QueueNative(a, 4, NativeA);
    GMvActionEntry* script = Queue().InsertEntry(4);
    script->SetAction(a, GASFunctionRef(fn1.GetPtr()));

    struct Case {
        const char* Name;
        std::function<void(GMvActionEntry&)> Fill;
        int Priority;
        GMvActionEntry* Expected;
    };
    const Case cases[] = {
        {"same key press", [&](GMvActionEntry& p) { p.SetAction(a, GMvEventId(GMvEventId::Event_KeyPress, 65)); }, 4,
         keyPress},
        {"other key's press", [&](GMvActionEntry& p) { p.SetAction(a, GMvEventId(GMvEventId::Event_KeyPress, 66)); }, 4,
         nullptr},
        {"key down of any key", [&](GMvActionEntry& p) { p.SetAction(a, GMvEventId(GMvEventId::Event_KeyDown, 66)); },
         4, keyDown},
        {"other character", [&](GMvActionEntry& p) { p.SetAction(b, GMvEventId(GMvEventId::Event_KeyDown, 65)); }, 4,
         nullptr},
        {"other priority", [&](GMvActionEntry& p) { p.SetAction(a, GMvEventId(GMvEventId::Event_KeyDown, 65)); }, 3,
         nullptr},
        {"priority out of range", [&](GMvActionEntry& p) { p.SetAction(a, GMvEventId(GMvEventId::Event_KeyDown)); }, 9,
         nullptr},
        {"same native", [&](GMvActionEntry& p) { p.SetAction(a, NativeA); }, 4, native},
        {"other native", [&](GMvActionEntry& p) { p.SetAction(a, NativeB); }, 4, nullptr},
        {"same script function", [&](GMvActionEntry& p) { p.SetAction(a, GASFunctionRef(fn1.GetPtr())); }, 4, script},
        {"other script function", [&](GMvActionEntry& p) { p.SetAction(a, GASFunctionRef(fn2.GetPtr())); }, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GMvActionEntry pattern;
        c.Fill(pattern);
        EXPECT_EQ(Queue().FindEntry(c.Priority, pattern), c.Expected);
    }
}

TEST_F(ActionQueueTest, ACallRunsAtMostTheLimitAndTheRestWaits)
{
    EXPECT_EQ(Root->GetActionLimit(), 100000u);
    Root->SetActionLimit(10);

    // Exactly the limit: all ran, nothing to report.
    QueueCharacter* once = Char("once");
    for (int i = 0; i < 10; ++i) QueueNative(once, 4);
    EXPECT_EQ(Drain().size(), 10u);
    EXPECT_EQ(ErrorLines(), 0u);

    // A frame action that queues itself again each time it runs ends the
    // call at the limit with one error line, and goes on at the next call.
    QueueCharacter* loop = Char("loop");
    loop->Hook = [&] { QueueNative(loop, 4); };
    QueueNative(loop, 4);
    QueueNative(Char("waiting"), 5);
    EXPECT_EQ(Drain().size(), 10u);
    EXPECT_EQ(ErrorLines(), 1u);
    ASSERT_FALSE(Log->Lines.empty());
    EXPECT_EQ(Log->Lines.back().second, "Error: 10 queued actions ran in one pass; the rest wait for the next pass\n");
    EXPECT_FALSE(Queue().IsEmpty());
    EXPECT_EQ(Drain().size(), 10u);
    EXPECT_EQ(ErrorLines(), 2u);
    loop->Hook = nullptr;
    EXPECT_EQ(Drain(), (Names{"loop()", "waiting()"}));
    EXPECT_EQ(ErrorLines(), 2u);

    // Sessions are bounded the same way.
    unsigned prev = 0;
    const unsigned session = Queue().StartNewSession(&prev);
    loop->Hook = [&] {
        Queue().SetCurrentSession(session);
        QueueNative(loop, 4);
        Queue().SetCurrentSession(prev);
    };
    QueueNative(loop, 4);
    Queue().SetCurrentSession(prev);
    Journal.clear();
    Root->DoActionsForSession(session);
    EXPECT_EQ(Journal.size(), 10u);
    EXPECT_EQ(ErrorLines(), 3u);
    loop->Hook = nullptr;
    Queue().Clear();

    Root->SetActionLimit(0);  // taken as 1: a call always makes progress
    EXPECT_EQ(Root->GetActionLimit(), 1u);
}

}  // namespace
