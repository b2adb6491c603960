#pragma once

// A movie of text fields played through the player's tag loaders, with the
// field factory on its root.

#include <string>
#include <utility>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tests/movieplayer/textfields/field_movie_tags.h"
#include "tools/movie/movie_edit_text_writer.h"

class FieldMovieTest : public moviefixture::MovieTest {
protected:
    // After MovieTest::SetUp: the real tag loaders and the instances over classes.
    void OpenFieldLoader(const GASScriptClassTable* classes = nullptr)
    {
        Impl->SetTagLoaderTables(&GMvMovieTagLoaders());
        GMvInstallMovieInstances(Impl.GetPtr(), classes);
    }
    // The root and the movie, before the loader goes.
    void CloseMovie()
    {
        Root = nullptr;
        Movie = nullptr;
    }
    void TearDown() override
    {
        CloseMovie();
        MovieTest::TearDown();
    }
    // Serves the tags of an FWS movie under url and makes its root, with the
    // field factory unless withFactory is false. False when either fails.
    bool StartMovie(const std::string& url, std::vector<uint8_t> tags, bool withFactory = true)
    {
        Add(url, moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), std::move(tags)));
        Movie = Create(url);
        if (!Movie) return false;
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Movie->CreateInstance(params, false));
        if (!Root) return false;
        if (withFactory) Root->SetCharacterFactory(&Factory);
        return true;
    }
    // StartMovie, then the first frame: level 0, or null.
    GMvSprite* PlayFirstFrame(const std::string& url, std::vector<uint8_t> tags)
    {
        if (!StartMovie(url, std::move(tags))) return nullptr;
        Root->Advance(0.0f);
        return Root->GetLevelMovie(0);
    }
    // The field at depth of parent, or null.
    static GMvEditTextCharacter* FieldAt(GMvSprite* parent, int depth)
    {
        return parent ? dynamic_cast<GMvEditTextCharacter*>(parent->GetCharacterAtDepth(depth)) : nullptr;
    }

    GMvEditTextFactory Factory;
    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};
