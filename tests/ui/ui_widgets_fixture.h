#pragma once

// Real movies for the widget layer's tests: built with the movie writers of
// tools/, loaded by the movie player's loader with its tag loaders and script
// classes, and handed out by a fake movie factory as the game's manager
// would. The log of the game is recorded.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tests/movieplayer/textfields/field_movie_tags.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_writer.h"
#include "ui/movie_factory.h"


class UIWidgetsMovieFile : public MemFile {
public:
    UIWidgetsMovieFile(std::vector<uint8_t> bytes, std::string path) : MemFile(std::move(bytes)), Path(std::move(path))
    {
    }
    const char* GetFilePath() override { return Path.c_str(); }
    std::string Path;
};

class UIWidgetsOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        auto it = Files.find(url);
        return it == Files.end() ? nullptr : new UIWidgetsMovieFile(it->second, url);
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    std::map<std::string, std::vector<uint8_t>> Files;
};

// The game's lines without their time and thread prefix.
class UIWidgetsLogLines : public db::Logger {
public:
    void HandleInput(const char* line) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        std::string text(line);
        const size_t body = text.find(") ");
        text = text.substr(body == std::string::npos ? 0 : body + 2);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Lines.push_back(text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        std::vector<std::string> out;
        out.swap(Lines);
        return out;
    }
    std::mutex Mutex;
    std::vector<std::string> Lines;
};

// Views of the loader's movies, made as the game's manager makes them.
class UIWidgetsFactory : public UI::MovieFactory {
public:
    explicit UIWidgetsFactory(GMvLoaderImpl* loader) : Loader(loader) {}
    GPtr<GMvMovieView> CreateMovie(const char* url, GMvExternalInterface* calls = nullptr) override
    {
        Requests.push_back(url ? url : "");
        GPtr<GMvMovieDefImpl> def = url ? Loader->CreateMovie(url, 1) : GPtr<GMvMovieDefImpl>();
        if (!def) return GPtr<GMvMovieView>();
        GMvMovieDef::MemoryParams params;
        GPtr<GMvMovieView> view = def->CreateInstance(params, false);
        if (!view) return view;
        // The game's manager has a handler of its own for views made without one.
        if (calls) view->SetState(GMvState_ExternalInterface, calls);
        view->Advance(0.0f, 0);
        return view;
    }
    GMvLoaderImpl* Loader;
    std::vector<std::string> Requests;
};

// The menu movie: a 100-pixel square clip "start" at (10, 20), a clip
// "panel" holding another square "inner", a text field "label", and a second
// frame whose script (given by the test) runs on the first advance.
inline std::vector<uint8_t> UIWidgetsMenuMovie(const std::vector<uint8_t>& secondFrameCode)
{
    moviewriter::Writer w;
    {
        moviewriter::ShapeRecords rec(1, 0, 2);
        moviewriter::ShapeRecords::Change c;
        c.move = std::make_pair(0, 0);
        c.fill1 = 1;
        rec.StyleChange(c);
        rec.Line(2000, 0);
        rec.Line(0, 2000);
        rec.Line(-2000, 0);
        rec.Line(0, -2000);
        moviewriter::ShapeBody body;
        body.id = 1;
        moviewriter::FillStyle fill;
        fill.color = {255, 0, 0, 255};
        body.fills = {fill};
        w.Tag(2, moviewriter::DefineShapeBody(2, body, rec.End()));
    }
    {
        moviewriter::Writer square;
        square.PlaceObject(1, 1, moviewriter::Matrix());
        square.ShowFrame();
        square.End();
        w.DefineSprite(2, 1, square.Take());
    }
    {
        moviewriter::Writer panel;
        fieldmovie::PlaceCharacter(panel, 2, 1, "inner");
        panel.ShowFrame();
        panel.End();
        w.DefineSprite(3, 1, panel.Take());
    }
    moviewriter::Place start;
    start.depth = 1;
    start.hasId = true;
    start.id = 2;
    start.hasName = true;
    start.name = "start";
    start.hasMatrix = true;
    start.matrix.translateX = 200;
    start.matrix.translateY = 400;
    w.PlaceObject2(start);
    fieldmovie::PlaceCharacter(w, 3, 2, "panel");
    moviewriter::EditText field;
    field.id = 4;
    field.xMax = 4000;
    field.yMax = 400;
    field.readOnly = true;
    field.hasText = true;
    field.text = "IDS_START";
    moviewriter::DefineEditText(w, field);
    fieldmovie::PlaceCharacter(w, 4, 3, "label");
    w.ShowFrame();
    w.DoAction(secondFrameCode);
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    h.frameCount = 2;
    h.frameRate = 0x0A00;  // 10 fps
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take());
}

inline std::vector<uint8_t> UIWidgetsStopCode()
{
    moviewriter::ActionWriter a;
    a.Op(GASAction::Stop);
    a.Op(GASAction::End);
    return a.Finish();
}

class UIWidgetsTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Log = new db::LogSystem();
        db::LogSystem::s_instance = Log;
        Lines = new UIWidgetsLogLines();
        Log->CreateLog(db::GAME_ID, Lines, false);
        MovieLog = GPtr<MovieTraceLog>::Adopt(new MovieTraceLog);
        Opener = GPtr<UIWidgetsOpener>::Adopt(new UIWidgetsOpener);
        // The player's set-up with the game's classes and text factories;
        // the widgets need no fonts, images or sound.
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>(Opener.GetPtr());
        config.Log = GPtr<GMvLog>(MovieLog.GetPtr());
        config.Classes = &ClassTable();
        config.Fonts = config.Images = config.RenderCaches = config.TextStates = false;
        config.Sound = GMvPlayerConfig::SoundKind::None;
        Player = GMvCreatePlayerLoader(config);
        ASSERT_TRUE(Player);
        Lib = GPtr<GMvResourceLib>(Player->GetResourceLib());
        Loader = GPtr<GMvLoaderImpl>(Player->GetLoaderImpl());
        Factory = std::make_unique<UIWidgetsFactory>(Loader.GetPtr());
        Opener->Files["ui/menu.gmv"] = UIWidgetsMenuMovie(UIWidgetsStopCode());
    }
    void TearDown() override
    {
        Factory.reset();
        Loader = nullptr;
        Lib = nullptr;
        Player.reset();
        Opener = nullptr;
        MovieLog = nullptr;
        db::LogSystem::s_instance = nullptr;
        delete Log;
        GameHeapTest::TearDown();
    }
    static const GASScriptClassTable& ClassTable() { return GMvHostClassTable(); }
    // A number the movie holds at path, NaN when it holds none.
    static double Number(GMvMovieView* movie, const char* path)
    {
        GMvValue v;
        if (!movie->GetVariable(&v, path)) return NAN;
        return v.GetType() == GMvValue::VT_Number ? v.GetNumber() : (v.GetType() == GMvValue::VT_Boolean ? double(v.GetBool()) : NAN);
    }

    db::LogSystem* Log = nullptr;
    UIWidgetsLogLines* Lines = nullptr;
    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Loader;
    std::unique_ptr<GMvPlayerLoader> Player;
    GPtr<MovieTraceLog> MovieLog;
    GPtr<UIWidgetsOpener> Opener;
    std::unique_ptr<UIWidgetsFactory> Factory;
};
