// The input-method manager's candidate list loaded by the real load queue:
// movies written with the movie writer and served from memory. A missing
// file is asked for again, a file that opens loads into level 9999 and sets
// the movie's two variables, and a file that fails to load records the
// error and blocks every later attempt.
#include <string>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/ime_manager.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "tools/movie/movie_writer.h"

// A platform input method that only notes what the manager tells it.
class ImeListJournal : public GMvIMEManager {
public:
    void OnCandidateListLoaded(const char* path) override
    {
        Journal.push_back(std::string("loaded ") + (path ? path : "null"));
    }
    std::vector<std::string> Journal;
};

namespace {

// One empty frame.
std::vector<uint8_t> ImeListMovie()
{
    moviewriter::Writer w;
    w.ShowFrame();
    w.End();
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take());
}

}  // namespace

class ImeCandidateListMovies : public MovieLoaderTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        OpenLoader(nullptr, &GMvPlayerClassTable());
        Ime = GPtr<ImeListJournal>::Adopt(new ImeListJournal);
        Impl->SetState(GMvIMEManagerBase::StateTypeNumber, Ime.GetPtr());
    }
    void TearDown() override
    {
        Ime->ClearActiveMovie();
        Impl->SetState(GMvIMEManagerBase::StateTypeNumber, nullptr);
        Root = nullptr;
        Movie = nullptr;
        Ime = nullptr;
        CloseLoader();
        GameHeapTest::TearDown();
    }
    // A new level-0 movie under ui/, made the manager's active movie.
    void Play(const std::string& name)
    {
        Opener->Files[name] = ImeListMovie();
        Movie = Impl->CreateMovie(name.c_str(), 1);
        ASSERT_NE(Movie.GetPtr(), nullptr);
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, true));
        ASSERT_NE(Root.GetPtr(), nullptr);
        Root->SetMovieFocus(true);
        ASSERT_TRUE(Ime->IsMovieActive(Root.GetPtr()));
    }
    double Var(const char* name)
    {
        GMvValue v;
        return Root->GetVariable(&v, name) ? v.GetNumber() : 0.0;
    }

    GPtr<ImeListJournal> Ime;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

TEST_F(ImeCandidateListMovies, AMissingFileIsAskedForAgainAndAPresentOneLoadsIntoLevel9999)
{
    Play("ui/main.swf");
    // Not there: nothing is queued, and the next request asks again.
    Opener->Times["ui/IME.swf"] = -1;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Ime->AcquireCandidateList());
        EXPECT_EQ(Root->GetLoadQueueLength(), 0u);
        EXPECT_EQ(Var(GMvIMEManager::CandidateListStateVar), 0.0);
    }
    Root->Advance(0.0f);
    EXPECT_EQ(Root->GetLevelMovie(GMvIMEManager::CandidateListLevel), nullptr);

    // There now: the first request starts the load, the next finds it on its way.
    Opener->Times.erase("ui/IME.swf");
    Opener->Files["ui/IME.swf"] = ImeListMovie();
    EXPECT_FALSE(Ime->AcquireCandidateList());
    EXPECT_EQ(Var(GMvIMEManager::CandidateListStateVar), 1.0);
    EXPECT_TRUE(Ime->AcquireCandidateList());
    EXPECT_EQ(Root->GetLoadQueueLength(), 1u);
    EXPECT_FALSE(Ime->IsCandidateListLoaded());
    EXPECT_EQ(Opener->OpensOf("ui/IME.swf"), 0);

    Root->Advance(0.0f);
    GMvSprite* list = Root->GetLevelMovie(GMvIMEManager::CandidateListLevel);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Opener->OpensOf("ui/IME.swf"), 1);
    EXPECT_EQ(Var(GMvIMEManager::CandidateListStateVar), 2.0);
    GMvValue path;
    ASSERT_TRUE(Root->GetVariable(&path, GMvIMEManager::CandidateListPathVar));
    EXPECT_STREQ(path.GetString(), "IME.swf");
    EXPECT_EQ(Ime->Journal, std::vector<std::string>{"loaded " + list->GetAbsolutePath()});
    EXPECT_TRUE(Ime->IsCandidateListLoaded());
    // Present: answered without asking or loading again.
    EXPECT_TRUE(Ime->AcquireCandidateList());
    EXPECT_EQ(Root->GetLoadQueueLength(), 0u);
    EXPECT_EQ(Opener->OpensOf("ui/IME.swf"), 1);
    EXPECT_FALSE(Ime->GetCandidateListErrorMsg(nullptr));
}

TEST_F(ImeCandidateListMovies, AFailedLoadIsRecordedAndBlocksLaterAttempts)
{
    Play("ui/main.swf");
    // The opener says the file is there, but it does not open.
    ASSERT_TRUE(Ime->SetIMEMoviePath("lists/broken.swf"));
    EXPECT_FALSE(Ime->AcquireCandidateList());
    EXPECT_EQ(Var(GMvIMEManager::CandidateListStateVar), 1.0);
    Root->Advance(0.0f);
    EXPECT_EQ(Opener->OpensOf("ui/lists/broken.swf"), 1);
    EXPECT_EQ(Root->GetLevelMovie(GMvIMEManager::CandidateListLevel), nullptr);
    EXPECT_EQ(Var(GMvIMEManager::CandidateListStateVar), -1.0);
    GString message;
    ASSERT_TRUE(Ime->GetCandidateListErrorMsg(&message));
    EXPECT_EQ(std::string(message.ToCStr()), std::string("Error in loading candidate list from lists/broken.swf at ") +
                                                 Root->GetLevel0Path() + ": URLNotFound");
    EXPECT_TRUE(Ime->Journal.empty());

    // Blocked: neither asked for nor queued again, even once the file exists.
    Opener->Files["ui/lists/broken.swf"] = ImeListMovie();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Ime->AcquireCandidateList());
        Root->Advance(0.0f);
    }
    EXPECT_EQ(Opener->OpensOf("ui/lists/broken.swf"), 1);
    EXPECT_EQ(Root->GetLevelMovie(GMvIMEManager::CandidateListLevel), nullptr);
}
