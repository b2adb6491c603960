#pragma once

// PLACEHOLDER: the reader of the sound tags, made and owned by the audio
// state. The sound tag reader replaces this with the full class.

#include "movieplayer/kernel/refcount.h"

class GMvSoundTagsReader : public GRefCountImpl {
public:
    ~GMvSoundTagsReader() override {}
};
