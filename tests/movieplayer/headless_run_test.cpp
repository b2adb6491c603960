// The headless runner on the trace movie: frame scripts, a child's
// enterFrame clip event and an init action give the same lines, in order,
// for every frame count, run after run; script warnings go to the error
// callback and traces, when asked, to the UI log channel too; a movie that
// cannot be loaded fails with an error line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_class_table.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"
#include "tools/movie/trace_movie_writer.h"

using RunLines = std::vector<std::string>;

// Outside the anonymous namespace: the fixture holds them.
namespace {

// What the runner gives for the trace movie, frame by frame: the init action
// before the first frame's script, the child's enterFrame from the second
// frame on, and only the enterFrame once the third frame has stopped the
// movie.
const RunLines& BakedTraceLines(unsigned frames)
{
    static const std::vector<RunLines> baked = {
        {"init child", "frame 1"},
        {"init child", "frame 1", "child enterFrame", "frame 2"},
        {"init child", "frame 1", "child enterFrame", "frame 2", "child enterFrame", "frame 3"},
        {"init child", "frame 1", "child enterFrame", "frame 2", "child enterFrame", "frame 3",
         "child enterFrame"},
    };
    return baked[frames - 1];
}

// Traces "before", asks to remove the timeline clip "box" (a script warning:
// its depth is not a script depth), then traces "after".
std::vector<uint8_t> HeadlessWarningMovie()
{
    moviewriter::Writer w;
    MovieFixturePlaceEmptyClip(w, 1, 5, "box");
    moviewriter::ActionWriter a;
    a.TraceString("before");
    a.PushString("box");
    a.Op(GASAction::RemoveSprite);  // RemoveSprite
    a.TraceString("after");
    a.Op(GASAction::End);
    w.DoAction(a.Finish());
    w.ShowFrame();
    w.End();
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, {}, w.Take());
}

// The text of each line of a log channel, after its time and thread stamp.
class HeadlessChannelLines : public db::Logger {
public:
    explicit HeadlessChannelLines(RunLines* lines) : Lines(lines) {}
    void HandleInput(const char* line) override
    {
        std::string text = line;
        const size_t stamp = text.find(") ");
        if (stamp != std::string::npos) text.erase(0, stamp + 2);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Lines->push_back(text);
    }
    RunLines* Lines;
};

// The process's log system for one test, gone however the test ends.
struct HeadlessLogSystem {
    HeadlessLogSystem() { db::LogSystem::s_instance = &Logs; }
    ~HeadlessLogSystem() { db::LogSystem::s_instance = nullptr; }
    db::LogSystem Logs;
};

}  // namespace

class HeadlessRun : public MovieLoaderTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        OpenLoader(nullptr);
        Opener->Files["ui/trace_run.gmv"] = moviewriter::TraceRunMovie();
    }
    void TearDown() override
    {
        CloseLoader();
        GameHeapTest::TearDown();
    }
    bool Run(const char* url, unsigned frames, bool toUIChannel = false)
    {
        Traces.clear();
        Errors.clear();
        GMvHeadlessRunParams params;
        params.Frames = frames;
        params.OnTrace = [this](const char* line) { Traces.push_back(line); };
        params.OnError = [this](const char* line) { Errors.push_back(line); };
        params.TraceToUIChannel = toUIChannel;
        return GMvRunHeadless(Impl.GetPtr(), url, params);
    }

    RunLines Traces, Errors;
};

TEST_F(HeadlessRun, TraceLinesForOneToFourFramesAreBakedAndRepeat)
{
    for (unsigned frames = 1; frames <= 4; ++frames) {
        SCOPED_TRACE(frames);
        ASSERT_TRUE(Run("ui/trace_run.gmv", frames));
        EXPECT_EQ(Traces, BakedTraceLines(frames));
        EXPECT_EQ(Errors, RunLines{});
        // A second run of the same movie gives the same lines.
        const RunLines first = Traces;
        ASSERT_TRUE(Run("ui/trace_run.gmv", frames));
        EXPECT_EQ(Traces, first);
    }
}

TEST_F(HeadlessRun, WarningsGoToTheErrorCallbackAndTracesOptionallyToTheUIChannel)
{
    Opener->Files["ui/warning.gmv"] = HeadlessWarningMovie();
    RunLines channel;
    HeadlessLogSystem logs;
    logs.Logs.CreateLog(db::_UI__ID, new HeadlessChannelLines(&channel), false);

    ASSERT_TRUE(Run("ui/warning.gmv", 1));
    EXPECT_EQ(Traces, (RunLines{"before", "after"}));
    EXPECT_EQ(Errors, (RunLines{"removeMovieClip(\"box\") failed - depth must be >= 0"}));
    EXPECT_EQ(channel, RunLines{});
    // Asked for, the channel gets the trace lines as well, and only them.
    ASSERT_TRUE(Run("ui/warning.gmv", 1, true));
    EXPECT_EQ(Traces, (RunLines{"before", "after"}));
    EXPECT_EQ(channel, (RunLines{"before", "after"}));
    EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(HeadlessRun, AMovieThatCannotBeLoadedFailsWithAnErrorLine)
{
    Opener->Files["ui/garbage.gmv"] = {'N', 'O', 'T', 'A', 'M', 'O', 'V', 'I', 'E'};
    for (const char* url : {"ui/missing.gmv", "ui/garbage.gmv", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(Run(url, 3));
        EXPECT_TRUE(Traces.empty());
        EXPECT_FALSE(Errors.empty());
    }
}

// The runner tool's fixture is this builder's output; DRASK_WRITE_FIXTURES=1
// writes it again.
TEST_F(HeadlessRun, TheToolFixtureIsTheBuildersMovie)
{
    const std::vector<uint8_t> built = moviewriter::TraceRunMovie();
    if (const char* w = std::getenv("DRASK_WRITE_FIXTURES"); w && std::string(w) == "1") {
        std::ofstream out(DRASK_TRACE_MOVIE, std::ios::binary);
        out.write(reinterpret_cast<const char*>(built.data()), std::streamsize(built.size()));
        std::ofstream text(std::string(DRASK_TRACE_MOVIE).replace(std::string(DRASK_TRACE_MOVIE).size() - 4, 4,
                                                                   "_4.txt"));
        for (const std::string& line : BakedTraceLines(4)) text << line << "\n";
    }
    std::ifstream in(DRASK_TRACE_MOVIE, std::ios::binary);
    const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(committed, built);
}
