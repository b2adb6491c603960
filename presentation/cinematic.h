#pragma once

// Cinematics: scripted sequences on the in-game screen (video clips, waits,
// viewport moves, pausing the simulation, hiding the HUD, muffling the sound,
// raising simulation events), read from a Lua table "Cinematic".

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "presentation/cinematic_screen.h"

class LuaObject;
class CinematicDefinition;

class Cinematic {
public:
    enum eState : int { STATE_IDLE = 0, STATE_PLAYING = 1, STATE_PAUSED = 2, STATE_FINISHED = 3 };

    // One running step.
    class Transition {
    public:
        virtual ~Transition() = default;
        virtual void Activate() {}
        virtual void Deactivate() {}
        virtual void OnPause(bool) {}
        // True when a skip passes over the step.
        virtual bool Skip() { return false; }
        // True while the step is still running.
        virtual bool Update(Cinematic& cinematic, float dt) = 0;
    };

    explicit Cinematic(cCinematicScreen& screen);
    // Stops a playing or paused cinematic first.
    ~Cinematic();
    Cinematic(const Cinematic&) = delete;
    Cinematic& operator=(const Cinematic&) = delete;

    const CinematicDefinition* GetDefinition() const { return mDefinition; }
    bool IsFinished() const { return mState == STATE_FINISHED; }
    bool IsPlaying() const { return mState == STATE_PLAYING; }
    bool IsPaused() const { return mState == STATE_PAUSED; }
    int GetState() const { return mState; }
    bool IsSimulationPaused() const { return mSimPaused; }

    void Start();
    void Update(float dt);
    void Skip();
    bool CanSkip() const;
    void Stop();
    void Pause(bool pause);
    void HideHUD(bool hide);
    void PauseSimulation(bool pause);

private:
    friend class CinematicDefinition;
    void RunSteps(float dt);
    void Advance();
    bool IsRunning() const { return mState == STATE_PLAYING || mState == STATE_PAUSED; }

    int mState = STATE_IDLE;
    bool mSkipping = false;
    bool mSimPaused = false;
    float mTime = 0.0f;
    uint32_t mCurrent = 0;
    bool mNeedsActivate = true;
    std::vector<std::unique_ptr<Transition>> mTransitions;
    cCinematicScreen* mScreen;
    const CinematicDefinition* mDefinition = nullptr;
    // Keeps a shared definition alive while its cinematic runs.
    std::shared_ptr<const CinematicDefinition> mDefinitionHold;
};

class CinematicDefinition : public std::enable_shared_from_this<CinematicDefinition> {
public:
    // One step's data.
    class TransitionDef {
    public:
        virtual ~TransitionDef() = default;
        virtual void LoadLua(LuaObject& lua) = 0;
        // Null when the step makes no transition.
        virtual std::unique_ptr<Cinematic::Transition> CreateTransition(cCinematicScreen& screen) const = 0;
    };

    // Takes the next id; the first definition made gets 1.
    CinematicDefinition();
    ~CinematicDefinition();
    CinematicDefinition(const CinematicDefinition&) = delete;
    CinematicDefinition& operator=(const CinematicDefinition&) = delete;

    // A shared definition that the screen can find by its id.
    static std::shared_ptr<CinematicDefinition> Create();
    // The live shared definition with this id, or null once it is gone.
    static std::shared_ptr<const CinematicDefinition> Find(uint32_t id);

    // Reads the table "Cinematic" of the current table; false without one.
    bool LoadLua(LuaObject& lua);
    uint32_t GetID() const { return mID; }
    const std::string& GetName() const { return mName; }
    bool IsEmpty() const { return mTransitions.empty(); }
    bool IsManualCleanup() const { return mManualCleanup; }
    bool CanSkip() const { return mCanSkip; }
    size_t CountTransitions() const { return mTransitions.size(); }
    std::unique_ptr<Cinematic> CreateCinematic(cCinematicScreen& screen) const;

    // Reads a list of step tables; groups nest at most this deep.
    static constexpr int kMaxGroupDepth = 16;
    static void LoadTransitions(LuaObject& lua, std::vector<std::unique_ptr<TransitionDef>>& out, int depth);

private:
    static std::atomic<uint32_t> sNextID;

    std::string mName;
    uint32_t mID;
    bool mManualCleanup = false;
    bool mCanSkip = true;
    std::vector<std::unique_ptr<TransitionDef>> mTransitions;
};
