#pragma once

// Small helpers shared by the movie-sound readers and players.

#include "movieplayer/kernel/refcount.h"

class GMvStream;
class GMvMovieRoot;
class GMvAudioBase;
class GMvResource;
class GMvSoundResource;
class GMvLoadProcess;

// The audio state of a movie root's state bag, or null.
GPtr<GMvAudioBase> GMvGetRootAudio(GMvMovieRoot* root);
// The audio state of a load's states, or null (not held: the states hold it).
GMvAudioBase* GMvGetLoadAudio(const GMvLoadProcess* process);

// The resource as a sound resource (type code 0x4nn), or null.
GMvSoundResource* GMvToSoundResource(GMvResource* resource);
