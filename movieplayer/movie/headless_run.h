#pragma once

// Plays a movie without a renderer, window or wall clock, for a fixed number
// of frames, and reports what its scripts trace: the check that a movie's
// byte code behaves the same from run to run, and the runner of trace
// corpora.

#include <functional>

class GMvLoader;
class GMvLoaderImpl;

struct GMvHeadlessRunParams {
    // Frames played: the first as the movie is made, then Frames - 1
    // advances of one frame interval each. 0 counts as 1.
    unsigned Frames = 1;
    // Each script message (trace), in order, without its final newline.
    std::function<void(const char* line)> OnTrace;
    // Errors and warnings of the loader and the scripts, without their final
    // newline.
    std::function<void(const char* line)> OnError;
    // Trace lines also go to the foundation log's "_UI_" channel.
    bool TraceToUIChannel = false;
    // The movie's memory limit in bytes; 0 keeps the player's default.
    unsigned MemoryLimit = 0;
};

// Loads url through loader (set up by the caller with its opener, tag
// loaders and instance creator: GMvCreatePlayerLoader's, for what the game
// plays), makes the instance on a virtual clock that
// moves one frame interval per advance, and plays it. The loader's log state
// is ours for the run and given back afterwards. False, with a line to
// OnError, when the movie cannot be loaded or instanced.
bool GMvRunHeadless(GMvLoaderImpl* loader, const char* url, const GMvHeadlessRunParams& params);
// The same through a host's loader (GMvCreatePlayerLoader builds the one the
// game plays with).
bool GMvRunHeadless(GMvLoader* loader, const char* url, const GMvHeadlessRunParams& params);
