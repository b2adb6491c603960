#include "presentation/cinematic.h"

#include <strings.h>

#include <mutex>
#include <unordered_map>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

namespace {

// Definitions are made on loader threads and looked up on the main thread.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<uint32_t, std::weak_ptr<CinematicDefinition>>& Registry()
{
    static std::unordered_map<uint32_t, std::weak_ptr<CinematicDefinition>> registry;
    return registry;
}

// A step table's list of numbers: x, y, width, height.
void ReadRect(LuaObject& lua, const char* name, Vect2& position, Vect2& size)
{
    if (!lua.PushTable(name)) return;
    float* fields[4] = {&position.x, &position.y, &size.x, &size.y};
    const char* keys[4] = {"1", "2", "3", "4"};
    for (int i = 0; i < 4; ++i) {
        double value = 0.0;
        if (lua.GetNumber(keys[i], value)) *fields[i] = float(value);
    }
    lua.PopTable();
}

void ReadFloat(LuaObject& lua, const char* name, float& out)
{
    double value = 0.0;
    if (lua.GetNumber(name, value)) out = float(value);
}

using TransitionPtr = std::unique_ptr<Cinematic::Transition>;

// A video widget bound by name, or none; a missing widget counts as unbound.
bool Bound(const std::unique_ptr<cCinematicVideo>& video)
{
    return video && video->IsBinded();
}

std::unique_ptr<cCinematicVideo> BindByName(cCinematicScreen& screen, const std::string& name)
{
    return name.empty() ? nullptr : screen.BindVideo(name.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// The step kinds.

class AnimTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class AnimTransition : public Cinematic::Transition {
    public:
        AnimTransition(const AnimTransitionDef& def, cCinematicScreen& screen)
            : mDef(def), mScreen(screen), mVideo(BindByName(screen, def.mName))
        {
        }
        ~AnimTransition() override
        {
            if (mVideo) {
                mVideo->StopMovie();
                mVideo->SetVisible(false);
            }
        }
        void Activate() override
        {
            Apply(mDef.mStartPosition, mDef.mStartSize);
            if (Bound(mVideo) && !mDef.mMovie.empty()) {
                mVideo->SetVisible(true);
                if (mDef.mStartPosition.x == 0.0f && mDef.mEndPosition.x == 0.0f) mScreen.LetterboxIn();
                mVideo->PlayMovie(mDef.mMovie.c_str());
            }
        }
        void Deactivate() override { Apply(mDef.mEndPosition, mDef.mEndSize); }
        void OnPause(bool pause) override
        {
            if (Bound(mVideo)) mVideo->PauseMovie(pause);
        }
        bool Update(Cinematic&, float dt) override
        {
            mElapsed += dt;
            if (mElapsed >= mDef.mDuration) return false;
            const float t = mElapsed / mDef.mDuration;
            Apply(mDef.mStartPosition * (1.0f - t) + mDef.mEndPosition * t,
                  mDef.mStartSize * (1.0f - t) + mDef.mEndSize * t);
            return true;
        }

    private:
        void Apply(const Vect2& position, const Vect2& size)
        {
            if (mDef.mName.empty()) {
                mScreen.SetViewPort(position, size);
            } else if (mVideo) {
                const float w = mScreen.GetRenderWidth();
                const float h = mScreen.GetRenderHeight();
                mVideo->SetPosition(Vect2(w * position.x, h * position.y));
                mVideo->SetSize(Vect2(w * size.x, h * size.y));
            }
        }

        const AnimTransitionDef& mDef;
        cCinematicScreen& mScreen;
        std::unique_ptr<cCinematicVideo> mVideo;
        float mElapsed = 0.0f;
    };

    void LoadLua(LuaObject& lua) override
    {
        lua.GetString("Name", mName);
        lua.GetString("Movie", mMovie);
        ReadFloat(lua, "Duration", mDuration);
        ReadRect(lua, "Start", mStartPosition, mStartSize);
        ReadRect(lua, "End", mEndPosition, mEndSize);
        lua.GetBool("HideXMP", mHideXMP);
    }
    TransitionPtr CreateTransition(cCinematicScreen& screen) const override
    {
        return std::make_unique<AnimTransition>(*this, screen);
    }

    std::string mName;
    std::string mMovie;
    float mDuration = 0.0f;
    Vect2 mStartPosition;
    Vect2 mEndPosition;
    Vect2 mStartSize;
    Vect2 mEndSize;
    bool mHideXMP = false;  // read, no effect
};

class WaitTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class WaitTransition : public Cinematic::Transition {
    public:
        WaitTransition(const WaitTransitionDef& def, cCinematicScreen& screen)
            : mDef(def), mScreen(screen), mVideo(BindByName(screen, def.mName))
        {
        }
        void Deactivate() override
        {
            if (Bound(mVideo)) mScreen.LetterboxOut();
        }
        bool Skip() override { return mDef.mCanSkip; }
        bool Update(Cinematic&, float dt) override
        {
            mElapsed += dt;
            if (mDef.mDuration >= 0.0f && mElapsed > mDef.mDuration) return false;
            // A stopped video ends the wait; a paused one holds it.
            if (Bound(mVideo) && !mVideo->IsPlaying()) return mVideo->IsPaused();
            return true;
        }

    private:
        const WaitTransitionDef& mDef;
        cCinematicScreen& mScreen;
        std::unique_ptr<cCinematicVideo> mVideo;
        float mElapsed = 0.0f;
    };

    void LoadLua(LuaObject& lua) override
    {
        lua.GetString("Name", mName);
        lua.GetBool("CanSkip", mCanSkip);
        double duration = 0.0;
        // Absent or not a number: no time limit.
        mDuration = lua.GetNumber("Duration", duration) ? float(duration) : -1.0f;
    }
    TransitionPtr CreateTransition(cCinematicScreen& screen) const override
    {
        return std::make_unique<WaitTransition>(*this, screen);
    }

    std::string mName;
    float mDuration = -1.0f;
    bool mCanSkip = true;
};

class GroupTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class GroupTransition : public Cinematic::Transition {
    public:
        GroupTransition(const GroupTransitionDef& def, cCinematicScreen& screen)
        {
            for (const auto& child : def.mChildren)
                if (TransitionPtr transition = child->CreateTransition(screen))
                    mChildren.push_back(std::move(transition));
        }
        void Activate() override
        {
            for (auto& child : mChildren) child->Activate();
        }
        void Deactivate() override
        {
            for (auto& child : mChildren) child->Deactivate();
        }
        void OnPause(bool pause) override
        {
            for (auto& child : mChildren) child->OnPause(pause);
        }
        bool Update(Cinematic& cinematic, float dt) override
        {
            for (size_t i = 0; i < mChildren.size();) {
                if (mChildren[i]->Update(cinematic, dt)) {
                    ++i;
                } else {
                    mChildren[i]->Deactivate();
                    mChildren.erase(mChildren.begin() + std::ptrdiff_t(i));
                }
            }
            return !mChildren.empty();
        }

    private:
        std::vector<TransitionPtr> mChildren;
    };

    explicit GroupTransitionDef(int depth) : mDepth(depth) {}
    void LoadLua(LuaObject& lua) override
    {
        if (!lua.PushTable("Transitions")) return;
        CinematicDefinition::LoadTransitions(lua, mChildren, mDepth + 1);
        lua.PopTable();
    }
    TransitionPtr CreateTransition(cCinematicScreen& screen) const override
    {
        return std::make_unique<GroupTransition>(*this, screen);
    }

    int mDepth;
    std::vector<std::unique_ptr<TransitionDef>> mChildren;
};

class PauseSimTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class PauseSimTransition : public Cinematic::Transition {
    public:
        explicit PauseSimTransition(bool pause) : mPause(pause) {}
        bool Update(Cinematic& cinematic, float) override
        {
            cinematic.PauseSimulation(mPause);
            return false;
        }

    private:
        bool mPause;
    };

    void LoadLua(LuaObject& lua) override { lua.GetBool("Pause", mPause); }
    TransitionPtr CreateTransition(cCinematicScreen&) const override
    {
        return std::make_unique<PauseSimTransition>(mPause);
    }

    bool mPause = true;
};

class HideHUDTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class HideHUDTransition : public Cinematic::Transition {
    public:
        HideHUDTransition(bool hide, cCinematicScreen& screen) : mHide(hide), mScreen(screen) {}
        bool Update(Cinematic&, float) override
        {
            mScreen.HideHUD(mHide);
            return false;
        }

    private:
        bool mHide;
        cCinematicScreen& mScreen;
    };

    void LoadLua(LuaObject& lua) override { lua.GetBool("Hide", mHide); }
    TransitionPtr CreateTransition(cCinematicScreen& screen) const override
    {
        return std::make_unique<HideHUDTransition>(mHide, screen);
    }

    bool mHide = true;
};

class SimEventTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class SimEventTransition : public Cinematic::Transition {
    public:
        SimEventTransition(uint32_t event, cCinematicScreen& screen) : mEvent(event), mScreen(screen) {}
        bool Update(Cinematic&, float) override
        {
            sMessage message(MSG_CinematicSimEvent);
            message.mArg1 = intptr_t(mEvent);
            mScreen.PostAppMessage(message);
            return false;
        }

    private:
        uint32_t mEvent;
        cCinematicScreen& mScreen;
    };

    void LoadLua(LuaObject& lua) override
    {
        std::string name;
        if (lua.GetString("Event", name)) mEvent = Util::HashI(name.c_str());
    }
    TransitionPtr CreateTransition(cCinematicScreen& screen) const override
    {
        return std::make_unique<SimEventTransition>(mEvent, screen);
    }

    uint32_t mEvent = 0;
};

class VolumeTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class VolumeTransition : public Cinematic::Transition {
    public:
        VolumeTransition(const VolumeTransitionDef& def, cCinematicScreen& screen) : mDef(def), mScreen(screen) {}
        bool Update(Cinematic&, float) override
        {
            mScreen.SetTargetMuffleFactor(mDef.mMuffle, mDef.mDuration);
            return false;
        }

    private:
        const VolumeTransitionDef& mDef;
        cCinematicScreen& mScreen;
    };

    void LoadLua(LuaObject& lua) override
    {
        ReadFloat(lua, "Muffle", mMuffle);
        ReadFloat(lua, "Duration", mDuration);
    }
    TransitionPtr CreateTransition(cCinematicScreen& screen) const override
    {
        return std::make_unique<VolumeTransition>(*this, screen);
    }

    float mMuffle = 0.0f;
    float mDuration = 0.0f;
};

class OverrideMusicTransitionDef : public CinematicDefinition::TransitionDef {
public:
    class OverrideMusicTransition : public Cinematic::Transition {
    public:
        bool Update(Cinematic&, float) override { return false; }
    };

    void LoadLua(LuaObject& lua) override { lua.GetBool("HideXMP", mHideXMP); }
    TransitionPtr CreateTransition(cCinematicScreen&) const override
    {
        return std::make_unique<OverrideMusicTransition>();
    }

    bool mHideXMP = true;  // read, no effect
};

// ---------------------------------------------------------------------------

std::atomic<uint32_t> CinematicDefinition::sNextID{1};

CinematicDefinition::CinematicDefinition() : mID(sNextID.fetch_add(1)) {}

CinematicDefinition::~CinematicDefinition()
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry().erase(mID);
}

std::shared_ptr<CinematicDefinition> CinematicDefinition::Create()
{
    auto definition = std::make_shared<CinematicDefinition>();
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry()[definition->mID] = definition;
    return definition;
}

std::shared_ptr<const CinematicDefinition> CinematicDefinition::Find(uint32_t id)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    const auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second.lock();
}

bool CinematicDefinition::LoadLua(LuaObject& lua)
{
    if (!lua.PushTable("Cinematic")) return false;
    lua.GetString("Name", mName);
    lua.GetBool("ManualCleanup", mManualCleanup);
    lua.GetBool("CanSkip", mCanSkip);
    if (lua.PushTable("Transitions")) {
        LoadTransitions(lua, mTransitions, 0);
        lua.PopTable();
    }
    lua.PopTable();
    return true;
}

void CinematicDefinition::LoadTransitions(LuaObject& lua, std::vector<std::unique_ptr<TransitionDef>>& out, int depth)
{
    if (!lua.PushIterator()) return;
    do {
        if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) continue;
        char type[32];
        if (!lua.GetString("Type", type, sizeof(type))) continue;
        std::unique_ptr<TransitionDef> def;
        if (strcasecmp(type, "Anim") == 0) {
            def = std::make_unique<AnimTransitionDef>();
        } else if (strcasecmp(type, "Wait") == 0) {
            def = std::make_unique<WaitTransitionDef>();
        } else if (strcasecmp(type, "Group") == 0) {
            if (depth >= kMaxGroupDepth) {
                db::Log(db::GAME_ID, "Cinematic groups nested deeper than %d are skipped", kMaxGroupDepth);
                continue;
            }
            def = std::make_unique<GroupTransitionDef>(depth);
        } else if (strcasecmp(type, "Pause") == 0) {
            def = std::make_unique<PauseSimTransitionDef>();
        } else if (strcasecmp(type, "HUD") == 0) {
            def = std::make_unique<HideHUDTransitionDef>();
        } else if (strcasecmp(type, "Event") == 0) {
            def = std::make_unique<SimEventTransitionDef>();
        } else if (strcasecmp(type, "Volume") == 0) {
            def = std::make_unique<VolumeTransitionDef>();
        } else if (strcasecmp(type, "OverrideMusic") == 0) {
            def = std::make_unique<OverrideMusicTransitionDef>();
        } else {
            continue;  // unknown kinds are skipped without a word
        }
        def->LoadLua(lua);
        out.push_back(std::move(def));
    } while (lua.IterNext());
    lua.PopIterator();
}

std::unique_ptr<Cinematic> CinematicDefinition::CreateCinematic(cCinematicScreen& screen) const
{
    auto cinematic = std::make_unique<Cinematic>(screen);
    cinematic->mDefinition = this;
    cinematic->mDefinitionHold = weak_from_this().lock();
    for (const auto& def : mTransitions)
        if (TransitionPtr transition = def->CreateTransition(screen))
            cinematic->mTransitions.push_back(std::move(transition));
    return cinematic;
}

// ---------------------------------------------------------------------------

Cinematic::Cinematic(cCinematicScreen& screen) : mScreen(&screen) {}

Cinematic::~Cinematic()
{
    if (IsRunning()) Stop();
    // Steps go before the definition they read.
    mTransitions.clear();
}

bool Cinematic::CanSkip() const
{
    return mDefinition && mDefinition->CanSkip();
}

void Cinematic::Start()
{
    if ((mState != STATE_IDLE && mState != STATE_FINISHED) || mSkipping) return;
    db::Log(db::GAME_ID, "Cinematic::Start -- now playing cinematic '%s'",
            mDefinition ? mDefinition->GetName().c_str() : "");
    mState = STATE_PLAYING;
    mCurrent = 0;
    mTime = 0.0f;
    mNeedsActivate = true;
    mSkipping = false;
    if (mTransitions.empty()) {
        Stop();
        return;
    }
    mTransitions[0]->Activate();
    mNeedsActivate = false;
    // Steps that finish at once all run here.
    RunSteps(0.0f);
}

void Cinematic::Update(float dt)
{
    if (mState != STATE_PLAYING) return;
    mTime += dt;
    if (mCurrent >= mTransitions.size()) {
        Stop();
        return;
    }
    if (mNeedsActivate) {
        mTransitions[mCurrent]->Activate();
        mNeedsActivate = false;
    }
    RunSteps(dt);
}

void Cinematic::RunSteps(float dt)
{
    while (mCurrent < mTransitions.size()) {
        Transition& step = *mTransitions[mCurrent];
        if (mSkipping && step.Skip())
            Advance();
        else if (!step.Update(*this, dt))
            Advance();
        else
            return;
    }
}

void Cinematic::Advance()
{
    mTransitions[mCurrent]->Deactivate();
    mNeedsActivate = true;
    ++mCurrent;
    if (mCurrent < mTransitions.size()) {
        mTransitions[mCurrent]->Activate();
        mNeedsActivate = false;
    } else if (IsRunning()) {
        Stop();
    }
}

void Cinematic::Skip()
{
    mSkipping = CanSkip();
}

void Cinematic::Stop()
{
    if (!IsRunning()) return;
    db::Log(db::GAME_ID, "Cinematic::Stop - Stopping cinematic after %.2f secs", double(mTime));
    if (!mDefinition || !mDefinition->IsManualCleanup()) {
        mScreen->SetViewPort(Vect2(0.0f, 0.0f), Vect2(1.0f, 1.0f));
        if (mSimPaused) {
            mScreen->TogglePause(false);
            mSimPaused = false;
        }
        mScreen->HideHUD(false);
        if (mScreen->GetTargetMuffleFactor() < 1.0f) mScreen->SetTargetMuffleFactor(1.0f, 0.0f);
    }
    mState = STATE_FINISHED;
}

void Cinematic::Pause(bool pause)
{
    if (!IsRunning()) return;
    mState = pause ? STATE_PAUSED : STATE_PLAYING;
    for (auto& transition : mTransitions) transition->OnPause(pause);
}

void Cinematic::HideHUD(bool hide)
{
    mScreen->HideHUD(hide);
}

void Cinematic::PauseSimulation(bool pause)
{
    if (!IsRunning()) return;
    if (mSimPaused != pause) mScreen->TogglePause(pause);
    mSimPaused = pause;
}
