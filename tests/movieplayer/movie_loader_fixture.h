#pragma once

// The loader that byte-code movie tests share, made by the player's set-up:
// movies served from memory by name, zlib, the player's tag loaders and
// instances over a class table, and the test's own log. Movies come from tools/movie/movie_writer bytes put into
// Opener->Files. MovieRunnerTest adds the root played from such bytes and a
// log of its messages.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/loader_only_player.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/tags/tag_loaders.h"
#include "tools/movie/movie_writer.h"

class MovieLoaderTest : public GameHeapTest {
protected:
    // Called after GameHeapTest::SetUp; a null log leaves the loader's own.
    // The loader alone, movies from Opener.
    void OpenLoader(GMvLog* log, const GASScriptClassTable* classes = &GMvPlayerClassTable())
    {
        Opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        Player = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(Opener.GetPtr(), log, classes));
        ASSERT_TRUE(Player);
        Impl = GPtr<GMvLoaderImpl>(Player->GetLoaderImpl());
        Lib = GPtr<GMvResourceLib>(Player->GetResourceLib());
    }
    // Called before GameHeapTest::TearDown, once the test's movies are gone.
    void CloseLoader()
    {
        Impl = nullptr;
        Lib = nullptr;
        Player.reset();
        Opener = nullptr;
    }

    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Impl;
    GPtr<moviefixture::MemOpener> Opener;
    std::unique_ptr<GMvPlayerLoader> Player;
};

// An empty one-frame clip defined under id and placed by name at depth.
inline void MovieFixturePlaceEmptyClip(moviewriter::Writer& w, uint16_t id, uint16_t depth, const char* name)
{
    moviewriter::Writer inner;
    inner.ShowFrame();
    inner.End();
    w.DefineSprite(id, 1, inner.Take());
    moviewriter::Place p;
    p.depth = depth;
    p.hasId = true;
    p.id = id;
    p.hasName = true;
    p.name = name;
    w.PlaceObject2(p);
}

// The trace lines (script messages) and every other message apart, each
// without its last line feed.
class MovieTraceLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        (type == Log_ScriptMessage ? Traces : Others).push_back(text);
    }
    std::vector<std::string> Traces, Others;
};

// A movie made from bytes and played by a root of its own; LogType is the
// test's log, made with no arguments.
template <class LogType = MovieTraceLog>
class MovieRunnerTest : public MovieLoaderTest {
protected:
    // The heap, the log and the loader; the first thing SetUp does.
    void OpenRunner(const GASScriptClassTable* classes = &GMvPlayerClassTable())
    {
        GameHeapTest::SetUp();
        Log = GPtr<LogType>::Adopt(new LogType);
        OpenLoader(Log.GetPtr(), classes);
    }
    // The root and movie, then the loader and the log, before the heap goes.
    void CloseRunner()
    {
        Root = nullptr;
        Movie = nullptr;
        CloseLoader();
        Log = nullptr;
    }
    void TearDown() override
    {
        CloseRunner();
        GameHeapTest::TearDown();
    }
    // Serves the bytes under the name, loads them whole and makes the root,
    // which runs the first frame unless firstFrame is false. False, with a
    // test failure, when either step fails. The resource library keeps what
    // it loaded, so each new movie needs a new name.
    bool PlayMovie(const std::string& name, std::vector<uint8_t> bytes, bool firstFrame = true)
    {
        Opener->Files[name] = std::move(bytes);
        Movie = Impl->CreateMovie(name.c_str(), 1);
        EXPECT_NE(Movie.GetPtr(), nullptr) << name;
        if (!Movie) return false;
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, firstFrame));
        EXPECT_NE(Root.GetPtr(), nullptr) << name;
        return Root.GetPtr() != nullptr;
    }

    // The log's lines other than traces that contain the text, and all of
    // them as one text for a failure's message.
    size_t Logged(const std::string& text) const
    {
        return size_t(std::count_if(Log->Others.begin(), Log->Others.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::string Others() const
    {
        std::string all;
        for (const std::string& line : Log->Others) all += line + "\n";
        return all;
    }

    GPtr<LogType> Log;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};
