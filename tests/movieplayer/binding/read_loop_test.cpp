#include <atomic>
#include <thread>

#include "movieplayer/loader/load_fixture.h"
#include "movieplayer/binding/movie_def.h"

using moviewriter::MovieHeader;
using moviewriter::Signature;
using moviewriter::Writer;

namespace {

// An execute tag that counts how many are alive.
struct CountingTag : GASExecuteTag {
    static inline int Alive = 0;
    explicit CountingTag(int id) : Id(id) { ++Alive; }
    ~CountingTag() override { --Alive; }
    int Id;
};

// What the test loaders saw: the code and the loading frame of each call.
struct Call {
    int Code;
    unsigned Frame;
};
std::vector<Call>* gCalls = nullptr;
std::atomic<bool> gCancelAtTag{false};

void Record(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    if (gCalls) gCalls->push_back({tag.TagType, p->GetLoadTaskData()->GetLoadingFrame()});
}

// DoAction: one execute tag whose id is the tag's first byte.
void ActionLoader(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    Record(p, tag);
    const int id = tag.TagLength > 0 ? p->GetStream()->ReadU8() : 0;
    p->AddExecuteTag(GMvDataAllocNew<CountingTag>(p->GetAllocator(), id));
    if (gCancelAtTag) p->GetLoadTaskData()->OnMovieDataDefRelease();
}

void InitActionLoader(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    Record(p, tag);
    p->AddInitAction(GMvDataAllocNew<CountingTag>(p->GetAllocator(), 100));
}

void LabelLoader(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    Record(p, tag);
    GString label;
    p->GetStream()->ReadString(&label);
    p->GetLoadTaskData()->AddFrameName(label.ToCStr(), p->GetLog());
}

void ExportLoader(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    Record(p, tag);
    const unsigned count = p->GetStream()->ReadU16();
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t id = p->GetStream()->ReadU16();
        GString name;
        p->GetStream()->ReadString(&name);
        p->GetLoadTaskData()->ExportResource(name.ToCStr(), id, p->GetLoadTaskData()->AddNewResourceHandle(id));
    }
}

void ImportLoader(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    Record(p, tag);
    GMvImportData* data = GMvDataAllocNew<GMvImportData>(p->GetAllocator());
    data->SourceUrl = "lib.gmv";
    data->Frame = p->GetLoadTaskData()->GetLoadingFrame();
    p->AddImportData(data);
}

class CountingResource : public GMvResource {};

// A deferred resource per DefineBits.
class TestCreator : public GMvResourceData::DataInterface {
public:
    bool CreateResource(void*, void*, GMvLoadStates*, GMemoryHeap*) override { return true; }
} gCreator;

void BitsLoader(GMvLoadProcess* p, const GMvTagInfo& tag)
{
    Record(p, tag);
    CountingResource* r = new CountingResource;
    p->AddDataResource(p->GetStream()->ReadU16(), GMvResourceData(&gCreator, r));
    r->Release();
}

GMvTagLoaderTables TestTables()
{
    GMvTagLoaderTables t = GMvTagLoaderTables::Default();
    t.SWF[12] = ActionLoader;
    t.SWF[59] = InitActionLoader;
    t.SWF[43] = LabelLoader;
    t.SWF[56] = ExportLoader;
    t.SWF[57] = ImportLoader;
    t.SWF[6] = BitsLoader;
    t.SWF[0] = Record;
    return t;
}

class RecordingBinder : public GMvMovieBindProcess {
public:
    explicit RecordingBinder(GMvLoadStates* states) : GMvMovieBindProcess(states, nullptr, nullptr) {}
    unsigned Bound = 0;
    unsigned State = 1;
    unsigned BindNextFrame() override { return ++Bound, 1u; }
    void SetBindState(unsigned state) override { State = state; }
};

std::vector<uint8_t> Action(int id)
{
    Writer w;
    w.Tag(12, {uint8_t(id)});
    return w.Take();
}

// Builds a movie body from tags.
struct Movie {
    Writer Tags;
    uint16_t Frames = 1;
    Signature Sig = Signature::GMV;
    std::vector<uint8_t> Bytes()
    {
        MovieHeader h;
        h.frameCount = Frames;
        return moviewriter::SimpleMovie(Sig, h, Tags.Take());
    }
};


class ReadLoopTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        CountingTag::Alive = 0;
        gCalls = &Calls;
        gCancelAtTag = false;
    }
    void TearDown() override
    {
        gCalls = nullptr;
        LoadTest::TearDown();
        EXPECT_EQ(CountingTag::Alive, 0);  // every tag destroyed with its movie
    }
    // Reads the file to its end with the test tables.
    void Load(const std::vector<uint8_t>& bytes, GMvMovieBindProcess* binder = nullptr)
    {
        ASSERT_TRUE(Begin(bytes, &Tables));
        Process->SetBindProcess(binder);
        Process->Execute();
    }
    GMvMovieDataDef::MovieLoadState State() const { return Data()->GetLoadState(); }

    GMvTagLoaderTables Tables = TestTables();
    std::vector<Call> Calls;
};

// The check a probe makes: five ShowFrames through the load process with the
// default tag tables give a finished movie of five frames.
TEST_F(ReadLoopTest, FiveShowFramesThroughTheLoadProcess)
{
    for (Signature sig : {Signature::GMV, Signature::CMV, Signature::FWS, Signature::CWS}) {
        SCOPED_TRACE(int(sig));
        Movie m;
        m.Sig = sig;
        m.Frames = 5;
        for (int i = 0; i < 5; ++i) m.Tags.ShowFrame();
        m.Tags.End();
        ASSERT_TRUE(Begin(m.Bytes()));
        EXPECT_EQ(State(), GMvMovieDataDef::LS_LoadingFrames);
        Process->Execute();
        EXPECT_EQ(State(), GMvMovieDataDef::LS_LoadFinished);
        EXPECT_EQ(Data()->GetLoadingFrame(), 5u);
        EXPECT_EQ(DataDef->GetFrameCount(), 5u);
        EXPECT_EQ(Data()->GetTagCount(), 6);
        EXPECT_EQ(DataDef->GetPlaylist(4).GetTagCount(), 0u);  // frames without tags are empty
        EXPECT_EQ(DataDef->GetSWFFlags(), (sig == Signature::GMV || sig == Signature::CMV ? 0x10u : 0u) |
                                              (sig == Signature::CMV || sig == Signature::CWS ? 1u : 0u));
        EXPECT_TRUE(Log->Entries.empty());
    }
}

TEST_F(ReadLoopTest, FramesFollowShowFrames)
{
    const struct {
        const char* name;
        int showFrames;
        int trailingActions;
        bool end;
        unsigned frames;
    } cases[] = {
        {"no frame", 0, 0, true, 0},     {"one frame", 1, 0, true, 1},       {"five frames", 5, 0, true, 5},
        {"no end tag", 3, 0, false, 3},  {"trailing tags", 3, 2, true, 4},   {"trailing, no end", 2, 1, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m;
        m.Frames = uint16_t(c.frames);
        for (int i = 0; i < c.showFrames; ++i) {
            m.Tags.Raw(Action(i));
            m.Tags.ShowFrame();
        }
        for (int i = 0; i < c.trailingActions; ++i) m.Tags.Raw(Action(50 + i));
        if (c.end) m.Tags.End();
        GPtr<RecordingBinder> binder =
            GPtr<RecordingBinder>::Adopt(new RecordingBinder(nullptr));
        Load(m.Bytes(), binder.GetPtr());
        EXPECT_EQ(State(), GMvMovieDataDef::LS_LoadFinished);
        EXPECT_EQ(Data()->GetLoadingFrame(), c.frames);
        EXPECT_EQ(binder->Bound, c.frames);
        // Each frame holds its own action; the last holds the trailing ones.
        for (unsigned f = 0; f < c.frames; ++f) {
            const GMvTimelineDef::Frame frame = DataDef->GetPlaylist(f);
            ASSERT_GE(frame.GetTagCount(), 1u);
            EXPECT_EQ(static_cast<CountingTag*>(frame.GetTag(0))->Id, int(f < unsigned(c.showFrames) ? f : 50));
        }
        if (c.trailingActions) {
            EXPECT_EQ(DataDef->GetPlaylist(c.frames - 1).GetTagCount(), unsigned(c.trailingActions));
        }
        // The bind data list has one record per frame, in order.
        unsigned n = 0;
        for (GMvFrameBindData* r = Data()->GetFirstFrameBindData(); r; r = r->pNextFrame) EXPECT_EQ(r->Frame, n++);
        EXPECT_EQ(n, c.frames);
        EXPECT_TRUE(Log->Entries.empty());
        Process = nullptr;
        DataDef = nullptr;
        EXPECT_EQ(CountingTag::Alive, 0);
    }
}

TEST_F(ReadLoopTest, EarlyEndStopsWithAWarning)
{
    Movie m;
    m.Frames = 3;
    m.Tags.Raw(Action(1));
    m.Tags.ShowFrame();
    m.Tags.End();
    m.Tags.Raw(Action(2));
    m.Tags.ShowFrame();
    Load(m.Bytes());
    EXPECT_EQ(State(), GMvMovieDataDef::LS_LoadFinished);
    EXPECT_EQ(Data()->GetLoadingFrame(), 1u);
    // The one frame read is what the movie plays.
    EXPECT_EQ(DataDef->GetFrameCount(), 1u);
    ASSERT_EQ(Log->Entries.size(), 2u);
    EXPECT_EQ(Log->Entries[0].Type, GMvLogConstants::Log_Warning);
    EXPECT_EQ(Log->Entries[0].Text,
              "Warning: GMvLoader - GMvStream-end tag hit, but not at the end of the file yet; stopping for safety\n");
    EXPECT_EQ(Log->Entries[1].Type, GMvLogConstants::Log_Warning);
    EXPECT_NE(Log->Entries[1].Text.find("holds 1 of the 3 frames its header declares; it plays 1"), std::string::npos)
        << Log->Entries[1].Text;
    ASSERT_EQ(Calls.size(), 2u);  // the action and the End; nothing after
    EXPECT_EQ(Calls[1].Code, 0);
}

// More frames than the header declares are played: each one takes a slot,
// the count grows to them, and one warning names the file.
TEST_F(ReadLoopTest, FramesBeyondTheHeaderCountAreKept)
{
    for (bool trailing : {false, true}) {
        SCOPED_TRACE(trailing);
        Log->Entries.clear();
        Movie m;
        m.Frames = 2;
        for (int i = 0; i < 2; ++i) {
            m.Tags.Raw(Action(i));
            m.Tags.ShowFrame();
        }
        m.Tags.Raw(Action(7));
        if (!trailing) m.Tags.ShowFrame();
        m.Tags.Raw(Action(8));
        if (!trailing) m.Tags.ShowFrame();
        m.Tags.End();
        Load(m.Bytes());
        // Trailing actions after the last ShowFrame make one frame.
        const unsigned frames = trailing ? 3u : 4u;
        EXPECT_EQ(State(), GMvMovieDataDef::LS_LoadFinished);
        EXPECT_EQ(Data()->GetLoadingFrame(), frames);
        EXPECT_EQ(DataDef->GetFrameCount(), frames);
        ASSERT_EQ(Log->Entries.size(), 1u);
        EXPECT_EQ(Log->Entries[0].Type, GMvLogConstants::Log_Warning);
        EXPECT_EQ(Log->Entries[0].Text,
                  "Warning: GMvLoader - \"ui/test.gmv\" has more frames than its header's 2; they are played\n");
        EXPECT_EQ(static_cast<CountingTag*>(DataDef->GetPlaylist(2).GetTag(0))->Id, 7);
        EXPECT_EQ(static_cast<CountingTag*>(DataDef->GetPlaylist(frames - 1).GetTag(trailing ? 1 : 0))->Id, 8);
        unsigned n = 0;
        for (GMvFrameBindData* r = Data()->GetFirstFrameBindData(); r; r = r->pNextFrame) EXPECT_EQ(r->Frame, n++);
        EXPECT_EQ(n, frames);
        Process = nullptr;
        DataDef = nullptr;
        EXPECT_EQ(CountingTag::Alive, 0);
    }
}

TEST_F(ReadLoopTest, CancelEndsInStateThreeAndTellsTheBinder)
{
    Movie m;
    m.Frames = 4;
    m.Tags.Raw(Action(1));
    m.Tags.ShowFrame();
    m.Tags.Raw(Action(2));  // cancels while frame 1 is read
    m.Tags.Raw(Action(3));
    m.Tags.ShowFrame();
    m.Tags.End();
    ASSERT_TRUE(Begin(m.Bytes(), &Tables));
    GPtr<RecordingBinder> binder = GPtr<RecordingBinder>::Adopt(new RecordingBinder(Process->GetLoadStates()));
    Process->SetBindProcess(binder.GetPtr());
    Calls.clear();
    // Cancel from the second action on.
    Tables.SWF[12] = [](GMvLoadProcess* p, const GMvTagInfo& tag) {
        ActionLoader(p, tag);
        if (p->GetLoadTaskData()->GetLoadingFrame() == 1) p->GetLoadTaskData()->OnMovieDataDefRelease();
    };
    Process->Execute();
    EXPECT_EQ(State(), GMvMovieDataDef::LS_LoadCanceled);
    EXPECT_EQ(binder->State, 3u);
    EXPECT_EQ(Data()->GetLoadingFrame(), 1u);
    EXPECT_EQ(Calls.size(), 2u);  // the third action is never read
    EXPECT_EQ(CountingTag::Alive, 1);  // only the committed frame's tag
    EXPECT_EQ(DataDef->GetPlaylist(0).GetTagCount(), 1u);
}

TEST_F(ReadLoopTest, ProcessTablesRouteEveryCode)
{
    Movie m;
    m.Frames = 2;
    Writer init;
    m.Tags.Tag(59, {});
    m.Tags.FrameLabel("Start");
    m.Tags.ExportAssets({{5, "Btn"}, {6, "Panel"}});
    m.Tags.Tag(85, {1, 2});    // no loader
    m.Tags.Tag(999, {});       // no loader
    m.Tags.Tag(1010, {});      // no loader
    m.Tags.Tag(1001, {9, 9});  // placeholder: skipped
    m.Tags.Tag(57, {});
    m.Tags.Tag(6, {7, 0});
    m.Tags.ShowFrame();
    m.Tags.Tag(57, {});
    m.Tags.Tag(57, {});
    m.Tags.FrameLabel("second");
    m.Tags.ShowFrame();
    m.Tags.End();
    Load(m.Bytes());
    ASSERT_EQ(State(), GMvMovieDataDef::LS_LoadFinished);
    EXPECT_EQ(Data()->GetTagCount(), 15);
    unsigned frame = 99;
    EXPECT_TRUE(DataDef->GetLabeledFrame("start", &frame, true));
    EXPECT_EQ(frame, 0u);
    EXPECT_TRUE(DataDef->GetLabeledFrame("Second", &frame, true));
    EXPECT_EQ(frame, 1u);
    GMvResourceHandle h;
    EXPECT_TRUE(Data()->GetExportedResource(&h, "btn"));
    EXPECT_STREQ(Data()->GetNameOfExportedResource(6), "Panel");
    GMvTimelineDef::Frame actions;
    ASSERT_TRUE(DataDef->GetInitActions(&actions, 0));
    EXPECT_EQ(actions.GetTagCount(), 1u);

    // Frame records: frame 0 has one import and one deferred resource, frame 1 two imports.
    GMvFrameBindData* r0 = Data()->GetFirstFrameBindData();
    ASSERT_NE(r0, nullptr);
    GMvFrameBindData* r1 = r0->pNextFrame;
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->pNextFrame.load(), nullptr);
    EXPECT_EQ(r0->ImportCount, 1u);
    EXPECT_EQ(r0->ResourceCount, 1u);
    EXPECT_EQ(r0->pResourceData->BindIndex, 2);  // after the two exports' handles
    EXPECT_EQ(r0->pImportData->ImportIndex, 0u);
    EXPECT_EQ(r1->ImportCount, 2u);
    EXPECT_EQ(r1->ResourceCount, 0u);
    EXPECT_EQ(r1->pImportData->ImportIndex, 1u);
    EXPECT_EQ(r1->pImportData->pNext.load()->ImportIndex, 2u);
    EXPECT_LT(r0->BytesLoaded, r1->BytesLoaded);
    EXPECT_EQ(r1->BytesLoaded + 2u /* End */, Process->GetProcessInfo().BodyEnd - uint32_t(Process->GetProcessInfo().TagStreamStart));
}

TEST_F(ReadLoopTest, WakeRule)
{
    EXPECT_EQ(GMvLoadWakeRule(300000).GetThreshold(), 10000u);
    EXPECT_EQ(GMvLoadWakeRule(100000).GetThreshold(), 8192u);
    EXPECT_EQ(GMvLoadWakeRule(0).GetThreshold(), 8192u);

    // Nothing is woken without a committed frame.
    GMvLoadWakeRule idle(100000);
    EXPECT_FALSE(idle.OnTag(1, 100000));

    struct Step {
        unsigned frame;
        uint32_t length;
        bool commitBefore;
        bool wakes;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"first frame wakes at the next tag", {{1, 0, true, true}}},
        {"later frames wait for bytes", {{2, 10, true, false}, {2, 8100, false, false}, {2, 83, false, true}}},
        {"a tag of 8193 bytes wakes", {{3, 8193, true, true}}},
        {"a tag of 8192 bytes does not", {{3, 8192, true, false}, {3, 1, false, true}}},
        {"bytes before the commit count", {{3, 8000, false, false}, {3, 193, true, true}}},
        {"woken once per commit", {{1, 0, true, true}, {1, 0, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GMvLoadWakeRule rule(100000);
        for (const Step& s : c.steps) {
            if (s.commitBefore) rule.OnFrameCommitted();
            EXPECT_EQ(rule.OnTag(s.frame, s.length), s.wakes);
        }
    }
}

TEST_F(ReadLoopTest, ProgressHandlerSeesEveryTag)
{
    struct Progress : GMvProgressHandler {
        std::vector<TagInfo> Tags;
        void ProgressUpdate(const Info&) override {}
        void LoadTagUpdate(const TagInfo& info, bool sprite) override
        {
            EXPECT_FALSE(sprite);
            Tags.push_back(info);
        }
    };
    GPtr<Progress> progress = GPtr<Progress>::Adopt(new Progress);
    Impl->SetState(GMvState_ProgressHandler, progress.GetPtr());
    Movie m;
    m.Tags.Raw(Action(1));
    m.Tags.ShowFrame();
    m.Tags.End();
    Load(m.Bytes());
    ASSERT_EQ(progress->Tags.size(), 3u);
    EXPECT_EQ(progress->Tags[0].TagType, 12);
    EXPECT_EQ(progress->Tags[0].TagLength, 1);
    EXPECT_EQ(progress->Tags[0].TagDataOffset, progress->Tags[0].TagOffset + 2);
    EXPECT_EQ(progress->Tags[1].TagType, 1);
    EXPECT_EQ(progress->Tags[1].TagOffset, progress->Tags[0].TagOffset + 3);
    EXPECT_STREQ(progress->Tags[2].FileURL, "ui/test.gmv");
}

TEST_F(ReadLoopTest, ColoursByTagCode)
{
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(Begin(moviewriter::SimpleMovie(Signature::GMV, {}, {})));
    GMvStream alt(bytes.data(), unsigned(bytes.size()), Global, nullptr, nullptr);
    Process->SetAltStream(&alt);
    GColor rgb, rgba;
    Process->ReadRgbaTag(&rgb, 22);
    Process->ReadRgbaTag(&rgba, 32);
    EXPECT_EQ(alt.Tell(), 7);
    EXPECT_EQ(rgb.GetAlpha(), 255);
    EXPECT_EQ(rgba.GetRed(), 4);
    EXPECT_EQ(rgba.GetAlpha(), 7);
}

// A waiter on another thread sees its frame, and the process's end tells
// load-finish waiters.
TEST_F(ReadLoopTest, WaitersOnOtherThreads)
{
    Movie m;
    m.Frames = 40;
    for (int i = 0; i < 40; ++i) {
        m.Tags.Raw(Action(i));
        m.Tags.ShowFrame();
    }
    m.Tags.End();
    ASSERT_TRUE(Begin(m.Bytes(), &Tables));
    GPtr<GMvMovieDataDef::LoadTaskData> data = Data();
    std::atomic<unsigned> seen{0};
    std::thread frameWaiter([&] {
        data->WaitForFrame(20);
        seen = data->GetLoadingFrame();
    });
    std::thread finishWaiter([&] { data->WaitForLoadFinish(); });
    std::thread loader([&] {
        Process->Execute();
        Process = nullptr;  // the end of reading
    });
    loader.join();
    frameWaiter.join();
    finishWaiter.join();
    EXPECT_GT(seen.load(), 20u);
    EXPECT_EQ(data->GetLoadState(), GMvMovieDataDef::LS_LoadFinished);
}

// A binding thread follows the frame records while the file loads.
TEST_F(ReadLoopTest, ReaderThreadFollowsFrameRecords)
{
    constexpr int kFrames = 300;
    Movie m;
    m.Frames = kFrames;
    for (int i = 0; i < kFrames; ++i) {
        m.Tags.Raw(Action(i & 0xFF));
        if (i % 7 == 0) m.Tags.Tag(57, {});
        m.Tags.ShowFrame();
    }
    m.Tags.End();
    ASSERT_TRUE(Begin(m.Bytes(), &Tables));
    GPtr<GMvMovieDataDef::LoadTaskData> data = Data();
    std::vector<unsigned> frames;
    unsigned imports = 0;
    std::thread reader([&] {
        GMvFrameBindData* record = nullptr;
        for (;;) {
            GMvFrameBindData* next = record ? record->pNextFrame.load(std::memory_order_acquire)
                                            : data->GetFirstFrameBindData();
            if (next) {
                record = next;
                frames.push_back(record->Frame);
                for (GMvImportData* i = record->pImportData; i && imports < 10000; i = i->pNext) {
                    if (i->Frame != record->Frame) break;
                    ++imports;
                }
                // The playlist slot was written before the record was published.
                EXPECT_EQ(data->GetPlaylist(record->Frame).GetTagCount(), 1u);
                continue;
            }
            if (data->GetLoadState() > GMvMovieDataDef::LS_LoadingFrames &&
                !(record ? record->pNextFrame.load() : data->GetFirstFrameBindData()))
                break;
            data->WaitForFrame(unsigned(frames.size()));
        }
    });
    Process->Execute();
    reader.join();
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(frames[size_t(i)], unsigned(i));
    EXPECT_EQ(imports, unsigned((kFrames + 6) / 7));
}

// Definitions with no ShowFrame after them (a library movie has none at all)
// make the last frame when the header has room for it, so that the binding
// sees them; past the header's frames they are dropped with a warning.
TEST_F(ReadLoopTest, TrailingDefinitionsMakeAFrameWhenTheHeaderHasRoom)
{
    const struct {
        const char* name;
        int showFrames;
        uint16_t headerFrames;
        unsigned frames;
        bool warned;
    } cases[] = {
        {"library without ShowFrame", 0, 1, 1, false},
        {"definitions after the only frame of two", 1, 2, 2, false},
        {"definitions after the header's last frame", 1, 1, 1, true},
        {"header of no frames", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        Movie m;
        m.Frames = c.headerFrames;
        for (int i = 0; i < c.showFrames; ++i) m.Tags.ShowFrame();
        m.Tags.Tag(6, {9, 0});  // one deferred resource
        m.Tags.End();
        Load(m.Bytes());
        EXPECT_EQ(State(), GMvMovieDataDef::LS_LoadFinished);
        EXPECT_EQ(Data()->GetLoadingFrame(), c.frames);
        unsigned resources = 0;
        for (GMvFrameBindData* r = Data()->GetFirstFrameBindData(); r; r = r->pNextFrame) resources += r->ResourceCount;
        EXPECT_EQ(resources, c.warned ? 0u : 1u);
        EXPECT_EQ(Log->Entries.size(), c.warned ? 1u : 0u);
        if (c.warned && !Log->Entries.empty()) {
            EXPECT_EQ(Log->Entries[0].Type, unsigned(GMvLogConstants::Log_Warning));
        }
        Process = nullptr;
        DataDef = nullptr;
    }
}

}  // namespace
