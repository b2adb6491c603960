#pragma once

// The player's set-up with the loader alone: movies and files from the
// opener, messages to the log, instances over the classes given, and none of
// the host's fonts, text factories, images, render caches or sound, which
// tests that want them install themselves.

#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/player_setup.h"

inline GMvPlayerConfig LoaderOnlyPlayerConfig(GMvFileOpenerBase* opener, GMvLog* log,
                                              const GASScriptClassTable* classes = &GMvPlayerClassTable())
{
    GMvPlayerConfig config;
    config.Opener = GPtr<GMvFileOpenerBase>(opener);
    config.Log = GPtr<GMvLog>(log);
    config.Classes = classes;
    config.TextFields = false;
    config.Fonts = false;
    config.Sound = GMvPlayerConfig::SoundKind::None;
    config.Images = false;
    config.RenderCaches = false;
    config.TextStates = false;
    return config;
}
