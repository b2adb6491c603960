#pragma once

// A running movie as the host drives it: advanced once per host frame,
// paused, restarted, and asked for its heap, user data and background.

#include <cstdarg>
#include <cstdint>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/gmv_value.h"

class GMvEvent;
class GMvMovieDefImpl;
class GStatBag;
struct GViewport;

class GMvMovie : public GRefCountBase<GMvMovie, 326> {
public:
    enum PlayState { Playing = 0, Stopped = 1 };
    // What a host set does when its target exists or not: a normal set
    // stores nothing; a sticky one is kept for a target that does not exist
    // yet and set once when it is made; a permanent one is set again every
    // time the target is made.
    enum SetVarType { SetVar_Normal = 0, SetVar_Sticky = 1, SetVar_Permanent = 2 };
    // The host-side element type of the array calls.
    enum SetArrayType {
        SetArray_Int = 0,
        SetArray_Double = 1,
        SetArray_Float = 2,
        SetArray_String = 3,
        SetArray_StringW = 4,
        SetArray_Value = 5,
    };
    ~GMvMovie() override {}

    virtual GMvMovieDefImpl* GetMovieDef() const = 0;
    // The frame, play state and visibility of the movie's main timeline.
    virtual unsigned GetCurrentFrame() const = 0;
    virtual bool HasLooped() const = 0;
    virtual void GotoFrame(unsigned frame) = 0;
    // False (and a script error) when the movie has no such label.
    virtual bool GotoLabeledFrame(const char* label, int offset = 0) = 0;
    virtual void SetPlayState(PlayState state) = 0;
    virtual PlayState GetPlayState() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool GetVisible() const = 0;
};

class GMvMovieView : public GMvMovie, public GMvStateBag {
public:
    enum ScaleModeType { SM_NoScale = 0, SM_ShowAll = 1, SM_ExactFit = 2, SM_NoBorder = 3 };
    enum AlignType {
        Align_Center = 0,
        Align_TopCenter,
        Align_BottomCenter,
        Align_CenterLeft,
        Align_CenterRight,
        Align_TopLeft,
        Align_TopRight,
        Align_BottomLeft,
        Align_BottomRight,
    };

    // What HitTest asks of the levels under a point: their bounds, their
    // shapes, a character that takes button events, visible shapes only.
    enum HitTestType : int { HitTest_Bounds = 0, HitTest_Shapes = 1, HitTest_ButtonEvents = 2, HitTest_ShapesNoInvisible = 3 };
    // x and y are host pixels.
    virtual bool HitTest(float x, float y, HitTestType type) = 0;

    // Where the movie reads time: wall microseconds for the script timer and
    // pauses, profile microseconds for measuring its own calls. A host that
    // must play the same way every run (replays, headless checks) gives its
    // own; the default is monotonic.
    class Clock {
    public:
        virtual ~Clock() {}
        virtual uint64_t GetTicks() = 0;
        virtual uint64_t GetProfileTicks() = 0;
    };
    // Not held: the clock outlives the view or is replaced first. Null puts
    // back the default. The script timer starts again from the new clock's
    // present.
    virtual void SetClock(Clock* clock) = 0;
    // The seconds of one frame of the level-0 movie: the step of a host that
    // advances frame by frame.
    virtual float GetFrameInterval() const = 0;

    virtual ScaleModeType GetViewScaleMode() const = 0;
    virtual AlignType GetViewAlignment() const = 0;

    // Where the movie is drawn, in host pixels; Display draws it through the
    // render configuration. HandleEvent queues a host input event.
    virtual void SetViewport(const GViewport& viewport) = 0;
    virtual const GViewport& GetViewport() const = 0;
    virtual void Display() = 0;
    virtual unsigned HandleEvent(const GMvEvent& event) = 0;

    // Back to the first frame of the level-0 movie, keeping what the host set.
    virtual void Restart() = 0;
    // Plays the time that passed; the seconds after which another call is useful.
    virtual float Advance(float deltaTime, unsigned catchUpFrames = 2) = 0;
    virtual void SetPause(bool pause) = 0;

    virtual void SetBackgroundColor(GColor color) = 0;
    virtual void SetBackgroundAlpha(float alpha) = 0;
    virtual float GetBackgroundAlpha() const = 0;

    virtual void* GetUserData() const = 0;
    virtual void SetUserData(void* data) = 0;
    // Calls callback(userData) each time the character the path names has
    // drawn itself; false when the path names none.
    virtual bool AttachDisplayCallback(const char* path, void (*callback)(void*), void* userData) = 0;
    // True when something visible changed since the last call that reset it.
    virtual bool GetDirtyFlag(bool doReset = true) = 0;
    virtual unsigned GetMouseCursorCount() const = 0;
    virtual void GetStats(GStatBag* bag, bool reset) = 0;
    virtual GMemoryHeap* GetHeap() const = 0;
    virtual void ForceCollectGarbage() = 0;

    // The host's side of external calls: its answer to the script's call in
    // progress, and its call of a function a script registered.
    virtual void SetExternalInterfaceRetVal(const GMvValue& value) = 0;
    // The log the movie's own lines pass through, limited as the player's
    // lines are: a host reporting what the movie asked of it writes here, so
    // that a movie asking in a loop cannot flood the host's logs. Null: none.
    virtual GMvLog* GetMovieLog() const { return nullptr; }
    // Bounds the actions the movie's scripts run in one Advance (each
    // execution and all of them together) to keep a frame within a small
    // part of the host's frame time; past it they stop for the frame with
    // one line. A movie that spends it stopFrames Advances in a row (0:
    // never) has its scripts stopped for good, reported once.
    virtual void SetScriptFrameBudget(uint64_t actions, unsigned stopFrames)
    {
        (void)actions;
        (void)stopFrames;
    }
    virtual bool Invoke(const char* name, GMvValue* result, const GMvValue* args, unsigned count) = 0;
    // Not a printf format: its items are %b %d %f %hf %s %ls %n %u.
    virtual bool Invoke(const char* name, GMvValue* result, const char* format, ...) = 0;
    virtual bool InvokeArgs(const char* name, GMvValue* result, const char* format, va_list args) = 0;
    // Managed values made in the movie: an interned string, a wide string
    // with its own characters, a new Array, and a new object of a class
    // found on _global (a dotted name walks packages); out becomes
    // undefined when the class cannot be made.
    virtual void CreateString(GMvValue* out, const char* text) = 0;
    virtual void CreateStringW(GMvValue* out, const wchar_t* text) = 0;
    virtual void CreateArray(GMvValue* out) = 0;
    virtual void CreateObject(GMvValue* out, const char* className = nullptr, const GMvValue* args = nullptr,
                              unsigned count = 0) = 0;
    // The result as text (held as GetVariable's text is); null on failure.
    const char* Invoke(const char* name, const GMvValue* args, unsigned count);
    const char* InvokeArgs(const char* name, const char* format, va_list args);

    // Script variables by path, as a script on level 0's main timeline
    // names them ('menu.title', '_root.a', '/menu/item:label'). Without a
    // level-0 movie every call fails at once.
    virtual bool IsAvailable(const char* path) = 0;
    virtual bool SetVariable(const char* path, const GMvValue& value, SetVarType type = SetVar_Sticky) = 0;
    // False, out unchanged, when the path names nothing.
    virtual bool GetVariable(GMvValue* out, const char* path) = 0;
    // Elements index .. index + count - 1 of the Array at path from data (of
    // the given element type); the Array is made or grown as needed.
    virtual bool SetVariableArray(SetArrayType type, const char* path, unsigned index, const void* data,
                                  unsigned count, SetVarType setType = SetVar_Sticky) = 0;
    virtual bool SetVariableArraySize(const char* path, unsigned count, SetVarType type = SetVar_Sticky) = 0;
    // 0 unless the variable holds an Array.
    virtual unsigned GetVariableArraySize(const char* path) = 0;
    virtual bool GetVariableArray(SetArrayType type, const char* path, unsigned index, void* data,
                                  unsigned count) = 0;
    // The variable as text (UTF-8, or 32-bit characters); null when it
    // cannot be read. The text stays valid until the next call that returns
    // text or reads an array.
    const char* GetVariable(const char* path);
    const wchar_t* GetVariableStringW(const char* path);
};

inline GPtr<GMvMovieView> GMvMovieDef::CreateInstance(const MemoryParams& memParams, bool initFirstFrame)
{
    return GPtr<GMvMovieView>::Adopt(CreateInstanceAddRef(memParams, initFirstFrame));
}
