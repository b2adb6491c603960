#pragma once

#include "movieplayer/kernel/refcount.h"

class GMvMovieView;

namespace UI {

// Makes movie views for the game UI; the movie-player manager is the one the program uses.
class MovieFactory {
public:
    virtual ~MovieFactory() = default;
    // A new view of the movie at url (a path in the virtual file system), or null with a log line.
    virtual GPtr<GMvMovieView> CreateMovie(const char* url) = 0;
};

}  // namespace UI
