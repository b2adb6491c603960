// The steps of a clip's frame advance around its timeline: the streaming
// sound of the timeline processed on played frames (and dropped when it
// cannot start), the script drag between frames, and the init actions of
// imported movies queued first, with imports inside imports bounded.
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/character/sprite.h"

namespace {

// Records what the clip asks of it.
class StepStream : public GMvSoundStreamDef {
public:
    bool ProcessSwfFrame(GMvMovieRoot*, unsigned frame, GMvSprite*) override
    {
        Frames.push_back(frame);
        return Frames.size() < FailAfter;
    }
    std::vector<unsigned> Frames;
    size_t FailAfter = 100;
};

// An init-action tag that notes its priority, or one that imports again.
class StepTag : public GASExecuteTag {
public:
    StepTag(std::vector<std::string>* journal, bool import) : pJournal(journal), Import(import) {}
    void ExecuteWithPriority(GMvSprite*, int priority) override
    {
        pJournal->push_back("action " + std::to_string(priority));
    }
    bool IsInitImportActionsTag() const override { return Import; }
    void ExecuteImported(GMvSprite* sprite, GMvMovieDefImpl* imported) override
    {
        pJournal->push_back("import");
        sprite->ExecuteImportedInitActions(imported, pData);
    }
    std::vector<std::string>* pJournal;
    bool Import;
    GMvTimelineDef* pData = nullptr;
};

class StepTimeline : public GMvTimelineDef {
public:
    unsigned GetResourceTypeCode() const override { return 0; }
    unsigned GetFrameCount() const override { return 3; }
    Frame GetPlaylist(unsigned) const override { return Frame(); }
    bool GetInitActions(Frame* frame, unsigned index) const override
    {
        if (index >= InitFrames.size()) return false;
        *frame = InitFrames[index];
        return true;
    }
    bool GetLabeledFrame(const char*, unsigned*, bool) const override { return false; }
    unsigned GetLoadingFrame() const override { return 3; }
    GMvSoundStreamDef* GetSoundStream() const override { return pStream.GetPtr(); }
    void SetSoundStream(GMvSoundStreamDef* stream) override { pStream = stream; }

    GPtr<GMvSoundStreamDef> pStream;
    std::vector<Frame> InitFrames;
};

class SpriteAdvanceSteps : public moviefixture::MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        std::vector<uint8_t> body = moviewriter::BodyStart(moviewriter::MovieHeader());
        const std::vector<uint8_t> tags = w.Take();
        body.insert(body.end(), tags.begin(), tags.end());
        Add("ui/steps.swf", moviewriter::MovieFile(moviewriter::Signature::FWS, 8, body));
        Movie = Create("ui/steps.swf");
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        Root->SetState(GMvState_Log, Log.GetPtr());
        Timeline = GPtr<StepTimeline>::Adopt(new StepTimeline);
        Clip = GPtr<GMvSprite>::Adopt(new GMvSprite(Timeline.GetPtr(), Movie.GetPtr(), Root.GetPtr(), nullptr, 1));
        ASSERT_TRUE(Root->SetLevelMovie(0, Clip.GetPtr()));
    }
    void TearDown() override
    {
        Root->StopScriptDrag();
        Clip = nullptr;
        Root = nullptr;
        Timeline = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
    GPtr<StepTimeline> Timeline;
    GPtr<GMvSprite> Clip;
};

TEST_F(SpriteAdvanceSteps, StreamingSoundRunsOnPlayedFramesAndIsDroppedWhenItFails)
{
    auto stream = GPtr<StepStream>::Adopt(new StepStream);
    stream->FailAfter = 3;
    Timeline->pStream = stream.GetPtr();
    Clip->AdvanceFrame(false, 0);  // between frames: no stream step
    Clip->AdvanceFrame(true, 0);   // frame 0 processed, then 1 plays
    Clip->AdvanceFrame(true, 0);
    EXPECT_EQ(stream->Frames, (std::vector<unsigned>{0, 1}));
    // A stopped clip leaves its stream alone.
    Clip->SetPlayState(GMvSprite::Stopped);
    Clip->AdvanceFrame(true, 0);
    EXPECT_EQ(stream->Frames.size(), 2u);
    Clip->SetPlayState(GMvSprite::Playing);
    Clip->AdvanceFrame(true, 0);
    EXPECT_EQ(stream->Frames.size(), 3u);
    EXPECT_EQ(Timeline->GetSoundStream(), nullptr);
    Clip->AdvanceFrame(true, 0);
    EXPECT_EQ(stream->Frames.size(), 3u);
}

TEST_F(SpriteAdvanceSteps, ScriptDragFollowsTheMouseEvenBetweenFrames)
{
    Clip->Matrix = GMatrix2D();
    Clip->Matrix.M[0][2] = 400;
    Clip->Matrix.M[1][2] = 600;
    GMvDragState drag;
    drag.pCharacter = Clip.GetPtr();
    drag.LockCenter = true;
    Root->StartScriptDrag(drag);
    const GPoint<float> mouse = Root->GetMousePosition();
    Clip->AdvanceFrame(false, 0);
    EXPECT_EQ(Clip->Matrix.GetX(), mouse.x);
    EXPECT_EQ(Clip->Matrix.GetY(), mouse.y);
    EXPECT_FALSE(Clip->GetAcceptAnimMoves());
}

TEST_F(SpriteAdvanceSteps, ImportedInitActionsQueueFirstAndCircularImportsEnd)
{
    std::vector<std::string> journal;
    StepTag action(&journal, false);
    StepTag import(&journal, true);
    GASExecuteTag* first[] = {&action, &action};
    GASExecuteTag* second[] = {&import};
    GMvTimelineDef::Frame f1, f2;
    f1.pTagPtrList = first;
    f1.TagCount = 2;
    f2.pTagPtrList = second;
    f2.TagCount = 1;
    auto imported = GPtr<StepTimeline>::Adopt(new StepTimeline);
    imported->InitFrames = {f1};
    Clip->ExecuteImportedInitActions(Movie.GetPtr(), imported.GetPtr());
    EXPECT_EQ(journal, (std::vector<std::string>{"action 0", "action 0"}));
    Clip->ExecuteImportedInitActions(nullptr, imported.GetPtr());
    EXPECT_EQ(journal.size(), 2u);

    // A movie whose init actions import itself again stops at the bound,
    // with one line.
    journal.clear();
    import.pData = imported.GetPtr();
    imported->InitFrames = {f1, f2};
    Log->Entries.clear();
    Clip->ExecuteImportedInitActions(Movie.GetPtr(), imported.GetPtr());
    const size_t levels = GMvSprite::MaxImportNesting;
    EXPECT_EQ(journal.size(), levels * 3);
    EXPECT_EQ(CountLogged("nest deeper than"), 1);
    // The bound leaves no depth behind: the next import runs in full.
    journal.clear();
    imported->InitFrames = {f1};
    Clip->ExecuteImportedInitActions(Movie.GetPtr(), imported.GetPtr());
    EXPECT_EQ(journal, (std::vector<std::string>{"action 0", "action 0"}));
    EXPECT_EQ(CountLogged("nest deeper than"), 1);
}

}  // namespace
