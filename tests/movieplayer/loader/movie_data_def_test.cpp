#include <thread>

#include "movieplayer/loader/load_fixture.h"

namespace {

class NamedResource : public GMvResource {
public:
    explicit NamedResource(int n) : N(n) {}
    int N;
};

}  // namespace

class MovieDataDefTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        DataDef = GPtr<GMvMovieDataDef>::Adopt(
            new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "ui/menus/Main.gmv"));
        ASSERT_TRUE(DataDef->IsValid());
    }
};

TEST_F(MovieDataDefTest, NewDefinitionAnswersBuiltInResources)
{
    EXPECT_EQ(DataDef->GetCharacterId(), 0x40000u);
    EXPECT_EQ(DataDef->GetResourceTypeCode(), 0x8000u);
    EXPECT_EQ(Data()->GetLoadState(), GMvMovieDataDef::LS_LoadingNotStarted);
    EXPECT_STREQ(Data()->GetHeap()->GetName(), "MovieData \"Main.gmv\"");
    EXPECT_STREQ(DataDef->GetResourceName(), "Main.gmv");
    EXPECT_EQ(DataDef->GetResourceHeap(), Data()->GetHeap());
    EXPECT_EQ(Data()->GetFontData(1), nullptr);
    GMvResourceHandle sprite, text, none;
    ASSERT_TRUE(Data()->GetResourceHandle(&sprite, 0x10001));
    ASSERT_TRUE(Data()->GetResourceHandle(&text, 0x10002));
    EXPECT_FALSE(Data()->GetResourceHandle(&none, 0x10003));
    EXPECT_EQ(sprite.GetResourcePtr()->GetResourceTypeCode(), 0x8400u);
    EXPECT_EQ(text.GetResourcePtr()->GetResourceTypeCode(), 0x8300u);
    // Index handles count from 0.
    EXPECT_EQ(Data()->AddNewResourceHandle(5).GetBindIndex(), 0);
    EXPECT_EQ(Data()->AddNewResourceHandle(9).GetBindIndex(), 1);
    GMvResourceHandle h;
    ASSERT_TRUE(Data()->GetResourceHandle(&h, 9));
    EXPECT_TRUE(h.IsIndex());
    EXPECT_EQ(h.GetBindIndex(), 1);
    EXPECT_EQ(Data()->GetImageHeap(), Data()->GetImageHeap());
    EXPECT_STREQ(Data()->GetImageHeap()->GetName(), "_Images");
}

TEST_F(MovieDataDefTest, FrameStringTranslation)
{
    const std::unordered_map<std::string, unsigned> labels = {{"start", 4}, {"3a", 7}, {"3", 9}};
    const struct {
        const char* text;
        bool numbers;
        bool found;
        unsigned frame;
    } cases[] = {
        {"3", true, true, 2},         {"+3", true, true, 2},      {" 3", true, true, 2},
        {"3 ", true, false, 0},       {"3a", true, true, 7},      {"0", true, true, 0xFFFFFFFFu},
        {"3", false, true, 9},        {"Start", true, true, 4},   {"START", false, true, 4},
        {"2.9", true, false, 0},      {"", true, false, 0},       {"3+", true, false, 0},
        {"-", true, false, 0},        {"missing", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned frame = 1234;
        EXPECT_EQ(GMvMovieDataDef::TranslateFrameString(labels, c.text, &frame, c.numbers), c.found);
        if (c.found) {
            EXPECT_EQ(frame, c.frame);
        }
    }
    unsigned frame = 0;
    EXPECT_FALSE(GMvMovieDataDef::TranslateFrameString(labels, nullptr, &frame, true));
}

TEST_F(MovieDataDefTest, ExportsKeepTheFirstSpellingAndTheLastHandle)
{
    GPtr<NamedResource> a = GPtr<NamedResource>::Adopt(new NamedResource(1));
    GPtr<NamedResource> b = GPtr<NamedResource>::Adopt(new NamedResource(2));
    Data()->ExportResource("Button", 3, GMvResourceHandle(a.GetPtr()));
    Data()->ExportResource("BUTTON", 4, GMvResourceHandle(b.GetPtr()));
    GMvResourceHandle h;
    ASSERT_TRUE(Data()->GetExportedResource(&h, "button"));
    EXPECT_EQ(h.GetResourcePtr(), b.GetPtr());
    EXPECT_EQ(a->GetRefCount(), 1);  // the replaced handle let go
    EXPECT_STREQ(Data()->GetNameOfExportedResource(3), "Button");
    EXPECT_STREQ(Data()->GetNameOfExportedResource(4), "Button");
    EXPECT_EQ(Data()->GetNameOfExportedResource(5), nullptr);
}

TEST_F(MovieDataDefTest, LabelsMetadataAndEmptyMovie)
{
    Data()->AddFrameName("Intro", Log.GetPtr());
    Data()->UpdateLoadState(3, GMvMovieDataDef::LS_LoadingFrames);
    unsigned frame = 0;
    ASSERT_TRUE(DataDef->GetLabeledFrame("intro", &frame, false));
    EXPECT_EQ(frame, 0u);
    Data()->AddFrameName("INTRO", Log.GetPtr());  // moves to the current loading frame
    ASSERT_TRUE(DataDef->GetLabeledFrame("Intro", &frame, true));
    EXPECT_EQ(frame, 3u);

    const uint8_t meta[] = {'<', 'x', '/', '>'};
    EXPECT_EQ(Data()->GetMetadata(nullptr, 0), 0u);
    Data()->SetMetadata(meta, 4);
    EXPECT_EQ(Data()->GetMetadata(nullptr, 0), 4u);
    uint8_t out[8] = {};
    EXPECT_EQ(Data()->GetMetadata(out, 2), 2u);
    EXPECT_EQ(out[0], '<');
    EXPECT_EQ(out[1], 'x');
    EXPECT_EQ(out[2], 0);

    GPtr<GMvMovieDataDef> empty =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Empty, ""));
    empty->GetLoadTaskData()->InitEmptyMovieDef();
    EXPECT_EQ(empty->GetLoadTaskData()->GetLoadState(), GMvMovieDataDef::LS_LoadFinished);
    EXPECT_EQ(empty->GetFrameCount(), 1u);
    EXPECT_EQ(empty->GetLoadingFrame(), 1u);
    EXPECT_EQ(empty->GetPlaylist(0).GetTagCount(), 0u);
    GMvTimelineDef::Frame init;
    EXPECT_TRUE(empty->GetInitActions(&init, 0));
    EXPECT_FALSE(empty->GetInitActions(&init, 1));
    // Out of range is an empty frame, not a read past the table.
    EXPECT_EQ(empty->GetPlaylist(1).pTagPtrList, nullptr);
    EXPECT_EQ(empty->GetPlaylist(0xFFFFFFFFu).GetTagCount(), 0u);
}

TEST_F(MovieDataDefTest, WaitForFrameReturnsOnProgressOrFinalStates)
{
    Data()->UpdateLoadState(3, GMvMovieDataDef::LS_LoadingFrames);
    Data()->WaitForFrame(2);  // loading frame above: at once

    for (GMvMovieDataDef::MovieLoadState final :
         {GMvMovieDataDef::LS_LoadCanceled, GMvMovieDataDef::LS_LoadError, GMvMovieDataDef::LS_LoadFinished}) {
        Data()->UpdateLoadState(3, GMvMovieDataDef::LS_LoadingFrames);
        std::thread waiter([this] { Data()->WaitForFrame(10); });
        Data()->UpdateLoadState(4, GMvMovieDataDef::LS_LoadingFrames);  // not far enough
        Data()->UpdateLoadState(4, final);                              // frame 10 never came
        waiter.join();
        Data()->WaitForFrame(10);  // and at once afterwards
    }

    // Load finish waits for the reading to end, not for the state.
    Data()->UpdateLoadState(4, GMvMovieDataDef::LS_LoadingFrames);
    std::thread finisher([this] { Data()->WaitForLoadFinish(); });
    Data()->SetLoadFinished();
    finisher.join();
}

TEST_F(MovieDataDefTest, ReleasingTheDefinitionRequestsCancel)
{
    GPtr<GMvMovieDataDef::LoadTaskData> data = Data();
    Data()->UpdateLoadState(0, GMvMovieDataDef::LS_LoadingFrames);
    DataDef = nullptr;
    EXPECT_TRUE(data->IsCancelRequested());

    // After the load ended the request has no effect.
    DataDef = GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "b"));
    GPtr<GMvMovieDataDef::LoadTaskData> done = Data();
    done->UpdateLoadState(1, GMvMovieDataDef::LS_LoadFinished);
    DataDef = nullptr;
    EXPECT_FALSE(done->IsCancelRequested());
}
