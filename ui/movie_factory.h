#pragma once

#include "movieplayer/kernel/refcount.h"

class GMvMovieView;

namespace UI {

// Makes movie views for the game UI; the movie-player manager is the one the program uses.
class MovieFactory {
public:
    virtual ~MovieFactory() = default;
    // A new view of the movie at url (a path in the virtual file system), or null with a log line.
    // calls, when given, answers the view's external calls from its first frame on, in place of
    // the factory's own handler: a screen hears what its movie says as it loads.
    virtual GPtr<GMvMovieView> CreateMovie(const char* url, GMvExternalInterface* calls = nullptr) = 0;
};

}  // namespace UI
