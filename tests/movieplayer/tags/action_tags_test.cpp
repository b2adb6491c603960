// DoAction and DoInitAction tags: blocks built with the assembler are kept
// byte for byte (also inside sprites), null blocks are stored but never
// queued, truncated tags are refused with a log line, and a loaded movie
// played on a movie root queues one fresh buffer per request, init actions
// ahead of frame actions, whose traces come out in queue order.
#include <string>
#include <typeinfo>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/loader/parse_control.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/tags/action_tags.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "tools/movie/movie_action_writer.h"

namespace {

using ActionBytes = std::vector<uint8_t>;

// The root's queue levels of init and frame actions.
constexpr int kInitLevel = 2, kFrameLevel = 4;

// Push(text), Trace, End.
ActionBytes TraceCode(const std::string& text)
{
    moviewriter::ActionWriter a;
    a.TraceString(text);
    a.Op(GASAction::End);
    return a.Finish();
}

// A block with every long record form, so that a loader that looked inside
// or cut at a zero byte would show.
ActionBytes BusyCode()
{
    moviewriter::ActionWriter a;
    a.ConstantPool({"x", ""});
    const auto end = a.NewLabel();
    a.DefineFunction2("f", 2, 0x0005, {{1, "p"}}, end);
    a.Push({moviewriter::PushItem::Double(1.0), moviewriter::PushItem::Constant8(0)});
    a.Op(GASAction::Return);
    a.Bind(end);
    const auto skip = a.NewLabel();
    a.Jump(skip);
    a.Op(GASAction::End);
    a.Bind(skip);
    a.Op(GASAction::End);
    return a.Finish();
}

ActionBytes BlockBytes(const GASActionBufferData* data)
{
    if (!data || !data->GetLength()) return {};
    return ActionBytes(data->GetBufferPtr(), data->GetBufferPtr() + data->GetLength());
}

template <class T>
std::vector<T*> TagsOf(const GMvTimelineDef::Frame& frame)
{
    std::vector<T*> out;
    for (unsigned i = 0; i < frame.GetTagCount(); ++i)
        if (T* t = dynamic_cast<T*>(frame.GetTag(i)); t && typeid(*t) == typeid(T)) out.push_back(t);
    return out;
}

}  // namespace

class ActionTagLoad : public TagLoadTest {
protected:
    std::vector<GASDoInitAction*> InitTags(unsigned frame) const
    {
        GMvTimelineDef::Frame f;
        if (!Data()->GetInitActions(&f, frame)) return {};
        return TagsOf<GASDoInitAction>(f);
    }
    unsigned CountErrors(const std::string& part) const
    {
        unsigned n = 0;
        for (const auto& e : Log->Entries) n += e.Type == GMvLog::Log_Error && e.Text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(ActionTagLoad, BlocksKeepTheirExactBytes)
{
    const ActionBytes busy = BusyCode(), a = TraceCode("a"), s = TraceCode("s");
    ASSERT_FALSE(busy.empty());
    moviewriter::Writer w;
    w.DoAction(busy);
    w.DoInitAction(1, a);
    moviewriter::Writer nested;
    nested.DoAction(s);
    nested.DoInitAction(9, busy);  // inside a sprite: still the movie frame's
    nested.ShowFrame();
    Sprite(w, 1, 1, nested);
    w.DoAction(a);
    w.ShowFrame();
    w.DoAction({0x00});      // a null block
    w.DoInitAction(2, {});   // only the sprite id
    w.Tag(12, busy, true);   // long tag header
    w.ShowFrame();
    Load(Movie(w, 8, 2));

    const auto frame0 = TagsOf<GASDoAction>(Data()->GetPlaylist(0));
    ASSERT_EQ(frame0.size(), 2u);
    EXPECT_EQ(BlockBytes(frame0[0]->GetData()), busy);
    EXPECT_EQ(BlockBytes(frame0[1]->GetData()), a);
    EXPECT_TRUE(frame0[0]->IsActionTag());

    const auto init0 = InitTags(0);
    ASSERT_EQ(init0.size(), 2u);
    EXPECT_EQ(BlockBytes(init0[0]->GetData()), a);
    EXPECT_EQ(BlockBytes(init0[1]->GetData()), busy);
    EXPECT_FALSE(init0[0]->IsActionTag());

    auto* sprite = dynamic_cast<GMvSpriteDef*>(Resource(1));
    ASSERT_NE(sprite, nullptr);
    const auto spriteTags = TagsOf<GASDoAction>(sprite->GetPlaylist(0));
    ASSERT_EQ(spriteTags.size(), 1u);
    EXPECT_EQ(BlockBytes(spriteTags[0]->GetData()), s);

    const auto frame1 = TagsOf<GASDoAction>(Data()->GetPlaylist(1));
    ASSERT_EQ(frame1.size(), 2u);
    EXPECT_EQ(BlockBytes(frame1[0]->GetData()), ActionBytes{0x00});
    EXPECT_TRUE(frame1[0]->GetData()->IsNull());
    EXPECT_EQ(BlockBytes(frame1[1]->GetData()), busy);
    const auto init1 = InitTags(1);
    ASSERT_EQ(init1.size(), 1u);
    ASSERT_NE(init1[0]->GetData(), nullptr);
    EXPECT_EQ(init1[0]->GetData()->GetLength(), 0u);
    EXPECT_TRUE(Log->Entries.empty()) << Log->Entries[0].Text;
}

TEST_F(ActionTagLoad, TruncatedTagsAreRefusedWithALogLine)
{
    struct Case {
        const char* name;
        int code;
        ActionBytes body;
        const char* logged;
    };
    const Case cases[] = {
        {"init action without a body", 59, {}, "DoInitAction tag of 0 bytes has no sprite id"},
        {"init action with half an id", 59, {0x01}, "DoInitAction tag of 1 bytes has no sprite id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        moviewriter::Writer w;
        w.Tag(c.code, c.body);
        w.DoAction(TraceCode("after"));  // the next tag still reads
        w.ShowFrame();
        Load(Movie(w));
        EXPECT_TRUE(InitTags(0).empty());
        const auto frame = TagsOf<GASDoAction>(Data()->GetPlaylist(0));
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(BlockBytes(frame[0]->GetData()), TraceCode("after"));
        EXPECT_EQ(CountErrors(c.logged), 1u);
    }

    // A tag whose header claims more than the file holds: the block is not
    // made from the zeros past the end.
    for (int code : {12, 59}) {
        SCOPED_TRACE(code);
        Log->Entries.clear();
        moviewriter::Writer w;
        w.TagHeader(code, 4000, true);
        w.Raw({0x00, 0x00, 0x96, 0x02});
        moviewriter::MovieHeader h;
        std::vector<uint8_t> body = moviewriter::BodyStart(h);
        const ActionBytes rest = w.Take();
        body.insert(body.end(), rest.begin(), rest.end());
        ASSERT_TRUE(Begin(moviewriter::MovieFile(moviewriter::Signature::FWS, 8, body), &GMvMovieTagLoaders()));
        Process->Execute();
        EXPECT_TRUE(TagsOf<GASDoAction>(Data()->GetPlaylist(0)).empty());
        EXPECT_TRUE(InitTags(0).empty());
        EXPECT_EQ(CountErrors(code == 12 ? "action block of 4000 bytes runs past its tag"
                                         : "action block of 3998 bytes runs past its tag"),
                  1u);
    }
}

// A file that, like an archive's, cannot seek past its end.
class NoSeekPastEndFile : public NamedMemFile {
public:
    using NamedMemFile::NamedMemFile;
    int32_t Seek(int32_t offset, int origin) override { return int32_t(LSeek(offset, origin)); }
    int64_t LSeek(int64_t offset, int origin) override
    {
        const int64_t base = origin == Seek_Cur ? Pos : origin == Seek_End ? int64_t(Bytes.size()) : 0;
        if (base + offset > int64_t(Bytes.size())) return -1;
        return NamedMemFile::LSeek(offset, origin);
    }
};

TEST_F(ActionTagLoad, ATagCutOffByTheFileEndsTheReadWhereTheFileCannotSeek)
{
    // The cut-off tag's body holds a whole DoAction tag of its own.
    moviewriter::Writer inner;
    inner.DoAction(TraceCode("inner"));
    for (int variant = 0; variant < 4; ++variant) {
        const bool seekable = variant & 1, inSprite = variant & 2;
        SCOPED_TRACE(variant);
        Log->Entries.clear();
        moviewriter::Writer w;
        w.DoAction(TraceCode("first"));
        w.TagHeader(12, 500, true);
        w.Raw(inner.Bytes());
        if (inSprite) {
            // The same inside a sprite that itself claims the rest of the file.
            moviewriter::Writer s;
            s.U16(5);
            s.U16(1);
            s.Raw(w.Take());
            const ActionBytes spriteBody = s.Take();
            w.TagHeader(39, uint32_t(spriteBody.size() + 100), true);
            w.Raw(spriteBody);
        }
        std::vector<uint8_t> body = moviewriter::BodyStart(moviewriter::MovieHeader());
        const ActionBytes rest = w.Take();
        body.insert(body.end(), rest.begin(), rest.end());
        const std::vector<uint8_t> bytes = moviewriter::MovieFile(moviewriter::Signature::FWS, 8, body);

        GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
        DataDef = GPtr<GMvMovieDataDef>::Adopt(
            new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "ui/test.gmv"));
        Process = GPtr<GMvLoadProcess>::Adopt(
            new GMvLoadProcess(DataDef.GetPtr(), states.GetPtr(), 0, &GMvMovieTagLoaders()));
        GPtr<GFile> file = seekable ? GPtr<GFile>::Adopt(new NamedMemFile(bytes, "ui/test.gmv"))
                                    : GPtr<GFile>::Adopt(new NoSeekPastEndFile(bytes, "ui/test.gmv"));
        ASSERT_TRUE(Process->BeginSWFLoading(file.GetPtr()));
        Process->Execute();
        GMvTimelineDef::Frame tags = Data()->GetPlaylist(0);
        if (inSprite) {
            auto* sprite = dynamic_cast<GMvSpriteDef*>(Resource(5));
            ASSERT_NE(sprite, nullptr);
            tags = sprite->GetPlaylist(0);
        }
        const auto frame = TagsOf<GASDoAction>(tags);
        ASSERT_EQ(frame.size(), 1u);
        EXPECT_EQ(BlockBytes(frame[0]->GetData()), TraceCode("first"));
        EXPECT_EQ(CountErrors("Error: action block of"), 1u);
    }
}

TEST_F(ActionTagLoad, VerboseListingWritesOneLinePerRecord)
{
    GPtr<GMvParseControl> control =
        GPtr<GMvParseControl>::Adopt(new GMvParseControl(GMvParseControl::Parse_VerboseAction));
    Impl->SetState(GMvState_ParseControl, control.GetPtr());
    moviewriter::Writer w;
    w.DoAction({0x06, 0x96, 0x02, 0x00, 0x05, 0x01, 0x00});  // Play, Push true, End
    w.DoInitAction(1, {0x07, 0x81});                          // Stop, then a record cut short
    w.ShowFrame();
    Load(Movie(w));
    std::vector<std::string> listed;
    for (const auto& e : Log->Entries)
        if (e.Type == GMvLog::Log_ParseAction) listed.push_back(e.Text);
    EXPECT_EQ(listed, (std::vector<std::string>{"Play 0\n", "Push 2\n", "End 0\n", "Stop 0\n",
                                                "GotoFrame (cut short)\n"}));
}

unsigned CountErrorsAbove(const RecordingLog& log, unsigned type)
{
    unsigned n = 0;
    for (const auto& e : log.Entries) n += e.Type == type;
    return n;
}

// A sprite with a script environment of its own, so that the buffers its
// frames queue can run.
class ScriptedSprite : public GMvSprite {
public:
    ScriptedSprite(GMvTimelineDef* def, GMvMovieDefImpl* movie, GMvMovieRoot* root, GMvSprite* parent, uint32_t id,
                   GMvLog* log)
        : GMvSprite(def, movie, root, parent, id), Env(root->GetGlobalContext(), root, this, log)
    {
    }
    GASEnvironment* GetASEnvironment() override { return &Env; }
    GASEnvironment Env;
};

class ActionTagQueue : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
    }
    void TearDown() override
    {
        Child = nullptr;
        Level0 = nullptr;
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    // Loads the movie and puts it on level 0 of a new root.
    void Play(moviewriter::Writer& w, uint16_t frames)
    {
        w.End();
        moviewriter::MovieHeader h;
        h.frameCount = frames;
        Add("ui/actions.gmv", moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take()));
        Movie = Create("ui/actions.gmv");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Root->SetStateBag(Movie.GetPtr());
        Level0 = GPtr<ScriptedSprite>::Adopt(
            new ScriptedSprite(Movie->GetDataDef(), Movie.GetPtr(), Root.GetPtr(), nullptr, 0, Log.GetPtr()));
        Root->SetLevelMovie(0, Level0.GetPtr());
    }
    // The buffers queued at a priority, in order.
    std::vector<GASActionBuffer*> Queued(int priority)
    {
        std::vector<GASActionBuffer*> out;
        for (GMvActionEntry* e = Root->GetActionQueue().Lists[priority].Head; e; e = e->Next)
            if (e->GetKind() == GMvActionEntry::Entry_Buffer) out.push_back(e->GetBuffer());
        return out;
    }
    // Runs the queue; the traces it wrote.
    std::vector<std::string> Run()
    {
        Log->Entries.clear();
        Root->DoActions();
        std::vector<std::string> out;
        for (const auto& e : Log->Entries)
            if (e.Type == GMvLog::Log_ScriptMessage)
                out.push_back(!e.Text.empty() && e.Text.back() == '\n' ? e.Text.substr(0, e.Text.size() - 1) : e.Text);
        return out;
    }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<ScriptedSprite> Level0;
    GPtr<ScriptedSprite> Child;
};

TEST_F(ActionTagQueue, InitActionsRunAheadOfFrameActionsOncePerSprite)
{
    moviewriter::Writer w;
    w.DoAction(TraceCode("frame0 a"));
    w.DoInitAction(1, TraceCode("init0"));
    moviewriter::Writer nested;
    nested.DoAction(TraceCode("clip0"));
    nested.ShowFrame();
    nested.End();
    w.DefineSprite(1, 1, nested.Take());
    w.DoAction(TraceCode("frame0 b"));
    w.ShowFrame();
    w.DoAction({0x00});
    w.DoInitAction(2, {});
    w.DoAction(TraceCode("frame1"));
    w.DoInitAction(3, TraceCode("init1"));
    w.ShowFrame();
    Play(w, 2);
    GMvResourceHandle handle;
    ASSERT_TRUE(Movie->GetDataDef()->GetLoadTaskData()->GetResourceHandle(&handle, 1));
    auto* clipDef = dynamic_cast<GMvSpriteDef*>(handle.GetResourcePtr());
    ASSERT_NE(clipDef, nullptr);
    Child = GPtr<ScriptedSprite>::Adopt(
        new ScriptedSprite(clipDef, Movie.GetPtr(), Root.GetPtr(), Level0.GetPtr(), 1, Log.GetPtr()));

    // The clip's frame is queued first, yet the init action runs first.
    Child->ExecuteFrameTags(0);
    Level0->ExecuteFrameTags(0);
    ASSERT_EQ(Queued(kInitLevel).size(), 1u);
    const auto frameBuffers = Queued(kFrameLevel);
    ASSERT_EQ(frameBuffers.size(), 3u);
    EXPECT_EQ(BlockBytes(frameBuffers[0]->GetData()), TraceCode("clip0"));
    EXPECT_EQ(Run(), (std::vector<std::string>{"init0", "clip0", "frame0 a", "frame0 b"}));

    // Again: the init actions have run for this sprite; every request makes
    // a new buffer over the same shared bytes.
    Level0->ExecuteFrameTags(0);
    Level0->ExecuteFrameTags(0);
    EXPECT_TRUE(Queued(kInitLevel).empty());
    const auto again = Queued(kFrameLevel);
    ASSERT_EQ(again.size(), 4u);
    EXPECT_NE(again[0], again[2]);
    EXPECT_EQ(again[0]->GetData(), again[2]->GetData());
    EXPECT_EQ(Run(), (std::vector<std::string>{"frame0 a", "frame0 b", "frame0 a", "frame0 b"}));

    // Frame 1: the null block and the empty init block are never queued.
    Level0->GotoFrame(1);
    EXPECT_EQ(Queued(kInitLevel).size(), 1u);
    EXPECT_EQ(Queued(kFrameLevel).size(), 1u);
    EXPECT_EQ(Run(), (std::vector<std::string>{"init1", "frame1"}));
    EXPECT_EQ(CountErrorsAbove(*Log, GMvLog::Log_ScriptError), 0u);
}

TEST_F(ActionTagQueue, TagsQueueAtTheLevelAskedAndNothingWithoutAScriptEnvironment)
{
    moviewriter::Writer w;
    w.DoAction(TraceCode("x"));
    w.ShowFrame();
    Play(w, 1);
    const auto tags = TagsOf<GASDoAction>(Movie->GetDataDef()->GetPlaylist(0));
    ASSERT_EQ(tags.size(), 1u);
    GASDoInitAction init(tags[0]->GetData());
    init.Execute(Level0.GetPtr());
    tags[0]->ExecuteWithPriority(Level0.GetPtr(), 0);
    tags[0]->Execute(Level0.GetPtr());
    EXPECT_EQ(Queued(0).size(), 1u);
    EXPECT_EQ(Queued(kInitLevel).size(), 1u);
    EXPECT_EQ(Queued(kFrameLevel).size(), 1u);
    EXPECT_EQ(Run(), (std::vector<std::string>{"x", "x", "x"}));

    // A sprite that belongs to no root has no environment of its own, nor
    // a parent's; given the root it gets one, targeting itself.
    GPtr<GMvSprite> bare = GPtr<GMvSprite>::Adopt(
        new GMvSprite(Movie->GetDataDef(), Movie.GetPtr(), Root.GetPtr(), nullptr, 2));
    EXPECT_EQ(bare->GetASEnvironment(), nullptr);
    tags[0]->Execute(bare.GetPtr());
    tags[0]->Execute(nullptr);
    GASDoAction empty;
    empty.Execute(Level0.GetPtr());
    EXPECT_TRUE(Root->GetActionQueue().IsEmpty());
    bare->SetSpriteRoot(Root.GetPtr());
    ASSERT_NE(bare->GetASEnvironment(), nullptr);
    EXPECT_EQ(bare->GetASEnvironment()->GetTarget(), bare.GetPtr());
    tags[0]->Execute(bare.GetPtr());
    EXPECT_EQ(Queued(kFrameLevel).size(), 1u);
    EXPECT_EQ(Run(), (std::vector<std::string>{"x"}));
}

TEST_F(ActionTagQueue, ALargeBlockInACompressedMovieKeepsEveryByte)
{
    // More than one read chunk of an inflating stream, records of varied sizes.
    moviewriter::ActionWriter a;
    for (int i = 0; a.Size() < 70000; ++i) {
        a.PushString(std::string(size_t(i % 97), char('a' + i % 26)));
        a.Push({moviewriter::PushItem::Double(i * 0.5), moviewriter::PushItem::Int(-i)});
        a.Op(GASAction::Pop);
    }
    a.TraceString("last");
    a.Op(GASAction::End);
    const ActionBytes big = a.Finish();
    ASSERT_GT(big.size(), 70000u);

    moviewriter::Writer w;
    w.DoInitAction(4, big);
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    Add("ui/big.gmv", moviewriter::SimpleMovie(moviewriter::Signature::CWS, h, w.Take()));
    GPtr<GMvMovieDefImpl> movie = Create("ui/big.gmv");
    ASSERT_NE(movie.GetPtr(), nullptr);
    GMvTimelineDef::Frame init;
    ASSERT_TRUE(movie->GetDataDef()->GetInitActions(&init, 0));
    const auto tags = TagsOf<GASDoInitAction>(init);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_TRUE(BlockBytes(tags[0]->GetData()) == big);
}
