#pragma once

// The class table a player hands its loaders (GMvInstallMovieInstances):
// every row that the built-in classes and the global functions fill, made
// once and never changed afterwards. The rows of the host classes (keys,
// mouse, stage, loads, timers, text fields) live above this library and stay
// placeholders here: a host adds them with GMvRegisterHostClasses. Its images
// are the movie's exports and the image loader of the movie's states.

#include <cstdint>

class GASScriptClassTable;
class GMvMovieRoot;

const GASScriptClassTable& GMvPlayerClassTable();

// The table's random row: played back from, or recorded into, the root's
// record-and-playback state when the host set one, else the process-wide
// sequence. Null root: the process-wide sequence.
uint32_t GMvMovieRootNextRandom(GMvMovieRoot* root);
