#pragma once

// The font library (state type 19): movies loaded only for the fonts they
// define, whose fonts then serve every other movie.

#include <vector>

#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/movie_data_def.h"

class GMvMovieDef;
class GMvStateBag;
class GMvResourceWeakLib;

class GMvFontLib : public GMvState {
public:
    // The bound font movie and the font found in it.
    class FontResult {
    public:
        FontResult();
        ~FontResult();
        FontResult(const FontResult&) = delete;
        FontResult& operator=(const FontResult&) = delete;
        void SetResult(GMvMovieDef* movie, GMvFontResource* font);
        GMvMovieDef* GetMovieDef() const { return pMovieDef; }
        GMvFontResource* GetFontResource() const { return pFontRes; }

    private:
        GMvMovieDef* pMovieDef = nullptr;  // counted
        GMvFontResource* pFontRes = nullptr;  // counted
    };

    GMvFontLib();
    ~GMvFontLib() override;

    // Appends the movie's data; pin keeps the movie loaded in its resource library.
    void AddFontsFrom(GMvMovieDef* movie, bool pin);

    // The first font movie (in the order added) that defines a font of this
    // name and style, bound for the requesting movie or, without one, through
    // the weak library. Binding runs on the caller's thread.
    virtual bool FindFont(FontResult* result, const char* fontName, unsigned fontFlags, GMvMovieDef* requesting,
                          const GMvStateBag* states, GMvResourceWeakLib* weakLib);
    // Every font name of every font movie, each once.
    void LoadFontNames(GMvFontNameTable& names);
    bool AreAllMoviesLoaded() const;

private:
    std::vector<GPtr<GMvMovieDataDef>> FontMovies;
};
