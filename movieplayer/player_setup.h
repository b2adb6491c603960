#pragma once

// The one way to host the movie player: a configuration whose defaults play
// movies as the game plays them, and the loader built from it, from which
// every movie is made. The game's UI manager, the headless runner and the
// tests all start the player here, so what a movie can do never depends on
// who plays it. The memory system (GSystem) must be running first, and
// every movie view must be gone before the loader is.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/fonts/system_font_matcher.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/translator.h"
#include "movieplayer/renderer/render_config.h"

class GASScriptClassTable;

namespace snd {
class System;
}

struct GMvPlayerConfig {
    // Movies and every file they load; null: the virtual file system
    // (GMvVfsFileOpener).
    GPtr<GMvFileOpenerBase> Opener;
    // Where the loader's messages go; null: the loader's own log.
    GPtr<GMvLog> Log;
    // The script classes movies see; null: the player's classes and every host class.
    const GASScriptClassTable* Classes = nullptr;

    // Static and edit text: DefineText, DefineEditText and createTextField
    // make text characters (TextSnapshot reads the static ones).
    bool TextFields = true;

    // The system font provider with FontName served from FontFile, the
    // FontAliases sent to it, and the font library. FreeType is an FT_Library
    // the host started (not held); null: the provider starts its own.
    bool Fonts = true;
    void* FreeType = nullptr;
    std::string FontName = "DejaVu Sans";
    std::string FontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::vector<std::string> FontAliases = {"UIFont", "_sans"};
    // Every other family name goes to the system's font matcher: a face of
    // the same kind (serif, sans, mono) that is installed. Null: the set-up
    // starts fontconfig's; SystemFonts false: names not mapped stay empty.
    bool SystemFonts = true;
    std::shared_ptr<GMvSystemFontMatcher> FontMatcher;

    // The audio state (and with it the Sound class). Silent: a mixer with no
    // output device, so sounds load and start but nothing is heard and no
    // sound ever moves on its own; System: the host's running mixer.
    enum class SoundKind { None, Silent, System };
    SoundKind Sound = SoundKind::Silent;
    snd::System* SoundSystem = nullptr;  // with System; not held

    // JPEG and PNG decoding.
    bool Images = true;
    // Decoded images stay in memory for scripts (a player without a renderer).
    bool KeepImageData = false;
    // The mesh and glyph caches that rendering fills.
    bool RenderCaches = true;
    // The translator (the base one, which translates nothing, unless one is
    // given) and the shape preprocessing parameters.
    bool TextStates = true;
    GPtr<GMvTranslator> Translator;
    uint32_t DefaultLoadFlags = 0;
};

// The loader a configuration builds. It owns what it installed (text
// factories, fonts, sound); movies are made with CreateMovie and their
// instances with the definition's CreateInstance, which hands every root the
// text factories.
class GMvPlayerLoader : public GMvLoader {
public:
    ~GMvPlayerLoader() override;
    GMvPlayerLoader(const GMvPlayerLoader&) = delete;
    GMvPlayerLoader& operator=(const GMvPlayerLoader&) = delete;

    // Installs the render configuration (null removes it).
    void SetRenderConfig(GMvRenderConfig* config);
    // Installs the translator; null puts back the base translator.
    void SetTranslator(GMvTranslator* translator);
    // Sets the states this loader installed on another bag, in the order the
    // game sets them: PNG support, file opener, render configuration,
    // preprocessing parameters, font provider, font map, font library,
    // translator, audio and log (each only when installed).
    void ConfigureStates(GMvStateBag& bag) const;

    const GMvPlayerConfig& GetConfig() const { return Config; }
    // The font provider installed (type 20), or null; held by the loader.
    GMvState* GetFontProvider() const;

private:
    friend std::unique_ptr<GMvPlayerLoader> GMvCreatePlayerLoader(const GMvPlayerConfig& config);
    class Parts;
    GMvPlayerLoader(const LoaderConfig& loaderConfig, const GMvPlayerConfig& config);
    bool Build();

    GMvPlayerConfig Config;
    std::unique_ptr<Parts> pParts;
};

// The loader for the configuration, or null (with a line on the
// configuration's log) when a part it asks for cannot start.
std::unique_ptr<GMvPlayerLoader> GMvCreatePlayerLoader(const GMvPlayerConfig& config = GMvPlayerConfig());

// The script classes of a default configuration: the player's classes and
// every host class.
const GASScriptClassTable& GMvHostClassTable();
