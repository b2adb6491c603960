#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/threads.h"
#include "input_model/input_event.h"

// Application message ids. Posted by any thread, dispatched by a queue's owner
// once per frame on the main thread.
enum eAppMessage : int32_t {
    MSG_Quit = 0,
    MSG_ShowHelpBox = 2,
    MSG_PlaySound = 3,
    MSG_StartLoopingSound = 4,
    MSG_StopLoopingSound = 5,
    MSG_StopOwnerLoopingSounds = 6,
    MSG_StopAllSounds = 7,
    MSG_PlayMusic = 8,
    MSG_StopMusic = 9,
    MSG_StartMusicCue = 10,
    MSG_StopMusicCue = 11,
    MSG_KillAllPrompts = 12,
    MSG_SetReverb = 13,
    MSG_ResetReverb = 14,
    MSG_InstantMusicCue = 15,
    MSG_SetSoundParameter = 16,
    MSG_PlayCinematic = 17,
    MSG_StopCinematic = 18,
    MSG_CinematicOver = 19,
    MSG_CinematicSimEvent = 20,
    MSG_FullScreenEffect = 21,
    MSG_StartGame = 23,
    MSG_RestartGame = 24,
    MSG_EndGame = 25,
    MSG_NextLevel = 26,
    MSG_ToolToggleSandboxView = 27,
    MSG_ToolSpawnFX = 28,
    MSG_StateGraphStateChange = 29,
    MSG_ModalDialogShown = 30,
    MSG_ToolSandboxColour = 31,
    MSG_ToolFXInstalled = 32,
    MSG_SignInChanged = 33,
    MSG_WindowFocus = 34,
    MSG_DebugFileLoaded = 35,
    MSG_ChooseSaveDevice = 39,
    MSG_AchievementAwarded = 40,
    MSG_UnlockCostume = 41,
    MSG_UnlockWeapon = 42,
    MSG_UnlockConceptArt = 43,
    MSG_StorageDeviceChanged = 44,
    MSG_StorageDeviceChosen = 45,
    // The status icons: saving, loading and the store connection.
    MSG_SavingIconShow = 47,
    MSG_SavingIconHide = 48,    // a cloud file write ended
    MSG_SavingIconCancel = 49,  // hides the saving icon as 48 does
    MSG_LoadingIconShow = 50,   // a cloud file read begins
    MSG_LoadingIconHide = 51,   // a cloud file read ended: mArg2 0 read, 1 missing file, 114 short read
    MSG_StoreConnection = 52,   // mArg1 0: lost (the disconnected icon shows); 1: icons allowed again
    MSG_BootFailure = 53,
    MSG_ShowLoadingScreen = 55,
    MSG_ShowIntro = 56,
    MSG_ShowTitle = 57,
    MSG_ShowTitleNoPressStart = 58,
    MSG_ShowTitleWithCredits = 59,
    MSG_ShowInGameScreen = 60,
    MSG_InGameScreenReady = 62,
    MSG_DebugPause = 63,
    MSG_DebugAdvance = 64,
    MSG_DebugRewind = 65,
    MSG_DebugSingleStep = 66,
    MSG_Mute = 70,
    MSG_SoundOutput = 71,
    // The renderer's debug camera: each pan moves the view offset 32 pixels
    // at the current zoom; zoom steps by 0.1 between 0.1 and 2.
    MSG_DebugCameraPanPlusY = 72,
    MSG_DebugCameraPanMinusY = 73,
    MSG_DebugCameraPanMinusX = 74,
    MSG_DebugCameraPanPlusX = 75,
    MSG_DebugCameraZoomOut = 76,
    MSG_DebugCameraZoomIn = 77,
    MSG_DebugCameraReset = 78,
    MSG_ScreenSize = 79,
    MSG_HUDEvent = 80,
    MSG_ToggleHUD = 82,
    MSG_ViewportChanged = 83,
    MSG_ToolToggleLevelDebug = 85,
    MSG_ToolToggleCharacterDebug = 86,
    MSG_DebugDrawOn = 87,
    MSG_DebugDrawOff = 88,
    MSG_ResumeRendering = 90,
    MSG_SuspendRendering = 91,
    MSG_DebugDrawToggle = 92,
    MSG_DebugKillSelected = 93,
    MSG_DebugKillItem = 94,
    MSG_PrintImageLoadReport = 99,
    MSG_DebugSelectItem = 100,
    MSG_DebugNextItem = 101,
    MSG_DebugPreviousItem = 102,
    MSG_DebugNextPage = 103,
    MSG_ReloadUISounds = 105,
    MSG_SettingsLoaded = 106,
    MSG_InputEvent = 107,
    MSG_CaptureFinished = 108,
};

// Boot failure code of MSG_BootFailure: not enough disk space.
constexpr intptr_t kBootFailureNoSpace = 112;

// One application message. Copied by value: every field is owned by the
// record. The three arguments are pointer-wide, so an object's address never
// gets cut to 32 bits on the way.
struct sMessage {
    int32_t mType = MSG_Quit;
    Vect2 mVector;
    Vect2 mVector2;
    intptr_t mArg1 = 0;
    intptr_t mArg2 = 0;
    intptr_t mArg3 = 0;
    InputEvent mInputEvent;
    std::string mText;
    int32_t mValue = 0;
    bool mFlag = false;
    bool mFlag2 = false;
    const void* mObject = nullptr;
    std::vector<char> mPayload;

    sMessage() = default;
    explicit sMessage(int32_t type) : mType(type) {}
};

// A thread-safe message queue with listeners. Posting may happen on any thread
// and never waits for listeners; the owner dispatches once per frame.
template <typename T>
class cMessageQueue {
public:
    using Listener = std::function<void(const T&)>;

    cMessageQueue() : mCondition(mMutex) {}
    virtual ~cMessageQueue() = default;
    cMessageQueue(const cMessageQueue&) = delete;
    cMessageQueue& operator=(const cMessageQueue&) = delete;

    // Copies the message into the posting list and wakes any waiter.
    void PostMessage(const T& message)
    {
        mMutex.Lock();
        mPosting.push_back(message);
        mMutex.Unlock();
        mCondition.Broadcast();
    }

    // Returns the id with which the listener is removed later; ids are never reused.
    unsigned int AddListener(Listener listener)
    {
        CriticalRegion region(&mListenerLock);
        const unsigned int id = mNextListenerId++;
        mListeners.emplace(id, std::move(listener));
        return id;
    }

    void RemoveListener(unsigned int id)
    {
        CriticalRegion region(&mListenerLock);
        mListeners.erase(id);
    }

    // Hands every message posted before the call, in posting order, to every
    // listener in ascending id order. Messages posted meanwhile wait for the
    // next call; listener changes made meanwhile count from the next call.
    void ProcessMessages()
    {
        // Taken into a local list (one pointer exchange), so a listener that
        // dispatches this queue again cannot disturb the walk below.
        std::list<T> processing;
        mMutex.Lock();
        processing.swap(mPosting);
        mMutex.Unlock();

        std::map<unsigned int, Listener> listeners;
        {
            CriticalRegion region(&mListenerLock);
            listeners = mListeners;
        }
        for (const T& message : processing) {
            for (auto& [id, listener] : listeners) listener(message);
        }
    }

    size_t CountListeners()
    {
        CriticalRegion region(&mListenerLock);
        return mListeners.size();
    }

private:
    cMutex mMutex;
    cCriticalSection mListenerLock;
    cConditionVar mCondition;
    std::list<T> mPosting;
    std::map<unsigned int, Listener> mListeners;
    unsigned int mNextListenerId = 1;
};
