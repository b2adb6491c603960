#pragma once

// The movie root's queue of loads: movies, images, unloads and variables
// asked for by scripts, carried out in order inside Advance.

#include <cstddef>
#include <cstdint>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"

class GASEnvironment;
class GASString;
class GMvASCharacter;
class GMvCharacterHandle;

// Who hears how a movie load into a clip or level went: the MovieClipLoader
// script class (calling its listeners' handlers) and the IME manager's
// candidate-list load. An interface, as both live above the movie root.
class GMvMovieClipLoadListener : public GRefCountBase<GMvMovieClipLoadListener, 2> {
public:
    virtual void NotifyOnLoadStart(GASEnvironment* env, GMvASCharacter* target) = 0;
    virtual void NotifyOnLoadProgress(GASEnvironment* env, GMvASCharacter* target, int loaded, int total) = 0;
    virtual void NotifyOnLoadComplete(GASEnvironment* env, GMvASCharacter* target, int status) = 0;
    virtual void NotifyOnLoadInit(GASEnvironment* env, GMvASCharacter* target) = 0;
    // target: the empty clip that took a character's place, or null.
    virtual void NotifyOnLoadError(GASEnvironment* env, GMvASCharacter* target, const char* error, int status) = 0;
};

// The receiver of a variables load that goes to an object rather than a
// clip (the LoadVars script class implements it). The queue sets the byte
// counters of the one load it carries out before NotifyOnData.
class GMvLoadVarsReceiver : public GRefCountBase<GMvLoadVarsReceiver, 2> {
public:
    // The file's text (decoded to UTF-8, not yet split or unescaped); empty
    // when the file could not be opened or read, or holds nothing.
    virtual void NotifyOnData(GASEnvironment* env, const GString& text) = 0;
    int BytesLoaded = 0;
    int BytesTotal = -1;
};

// The receiver of a style-sheet load: the file's bytes as read (no data when
// the file could not be opened). The StyleSheet script class implements it.
// At most MaxFileBytes + 1 bytes are read, so that an oversized file is
// told apart without being read whole.
class GMvCSSLoadReceiver : public GRefCountBase<GMvCSSLoadReceiver, 2> {
public:
    static constexpr size_t MaxFileBytes = size_t(1) << 20;
    virtual void NotifyOnData(GASEnvironment* env, const uint8_t* data, size_t size) = 0;
};

// One queued load; owned by the root's queue until processed.
struct GMvLoadQueueEntry {
    enum LoadType : uint32_t {
        LT_Unload = 0x01,  // the URL is empty
        LT_Level = 0x02,   // the target is Level
        LT_Vars = 0x04,
        LT_XML = 0x08,
        LT_CSS = 0x10,
    };
    enum LoadMethod { LM_None = 0, LM_Get = 1, LM_Post = 2 };

    GMvLoadQueueEntry();
    ~GMvLoadQueueEntry();
    GMvLoadQueueEntry(const GMvLoadQueueEntry&) = delete;
    GMvLoadQueueEntry& operator=(const GMvLoadQueueEntry&) = delete;

    uint32_t Type = 0;
    // Kept as asked; files are read through the opener whatever it is.
    LoadMethod Method = LM_None;
    GString URL;
    int Level = -1;
    GPtr<GMvCharacterHandle> Target;
    // Loads the host itself asks for quietly (no warning when missing).
    bool QuietOpen = false;
    GPtr<GMvMovieClipLoadListener> MovieClipLoader;
    GPtr<GMvLoadVarsReceiver> LoadVarsObject;
    GPtr<GMvCSSLoadReceiver> CSSReceiver;
    int EntryIndex = -1;
};

// "img://..." or "imgps://..." (any case): an image the host's image loader
// supplies rather than a file.
bool GMv_IsImageLoadURL(const char* url);

class GMvMovieRoot;
// Queues a style-sheet load of url (a name relative to the movie) for the
// receiver.
void GMv_AddCssLoadQueueEntry(GMvMovieRoot* root, GMvCSSLoadReceiver* receiver, const char* url);
