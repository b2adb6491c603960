#pragma once

// The state-graph events the presentation and the HUD handle: each carries
// what its action gives and describes itself for the presentation.

#include <cstdint>
#include <memory>

#include "foundation/hash.h"
#include "foundation/maths.h"
#include "presentation/cinematic.h"
#include "presentation/presentation_event.h"
#include "sim/sim_event.h"

namespace Sim {

// The level-wide events name no subject: GUID 0 is a real item here.

// "OnHelpBox": the text is valid during the dispatch only.
class cShowHelpBoxEvent : public cSimEvent {
public:
    cShowHelpBoxEvent(cSimulation* sim, float duration, const char* text)
        : cSimEvent(sim, kNoSubject, Vect2::Zero), mDuration(duration), mText(text)
    {
    }
    uint32_t GetHashID() const override { return PresentationEvents::kHelpBox; }
    std::string GenerateString() const override { return "HelpBox"; }
    void DescribeForPresentation(sPresentationEvent& out) const override
    {
        out.mHelpBoxDuration = mDuration;
        out.mHelpBoxText = mText;
    }

    float mDuration;
    const char* mText;
};

// "OnCinematic": plays the definition, or stops the current cinematic when it
// is null. The screen finds the definition again by its id, so it must be a
// shared one (CinematicDefinition::Create); the event holds a share, so a
// listener may keep the definition past the delivery.
class cCinematicEvent : public cSimEvent {
public:
    cCinematicEvent(cSimulation* sim, std::shared_ptr<const CinematicDefinition> definition)
        : cSimEvent(sim, kNoSubject, Vect2::Zero), mDefinition(std::move(definition))
    {
    }
    uint32_t GetHashID() const override { return PresentationEvents::kCinematic; }
    std::string GenerateString() const override { return "OnCinematic"; }
    void DescribeForPresentation(sPresentationEvent& out) const override
    {
        out.mCinematicID = mDefinition ? mDefinition->GetID() : 0;
    }

    std::shared_ptr<const CinematicDefinition> mDefinition;
};

// "OnShowKillStats": the HUD shows the kill statistics of the subject's player.
class cShowKillStatsEvent : public cSimEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnShowKillStats");
    cShowKillStatsEvent(cSimulation* sim, uint32_t subjectGUID, int32_t playerID)
        : cSimEvent(sim, subjectGUID, Vect2::Zero), mPlayerID(playerID)
    {
    }
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "Show kill stats"; }

    int32_t mPlayerID;
};

// "OnLoopLayer": a looping layer's new scroll speed, reached over `mDuration` seconds.
class cLoopLayerEvent : public cSimEvent {
public:
    cLoopLayerEvent(cSimulation* sim, int32_t depth, const Vect2& velocity, float duration)
        : cSimEvent(sim, kNoSubject, Vect2::Zero), mDepth(depth), mVelocity(velocity), mDuration(duration)
    {
    }
    uint32_t GetHashID() const override { return PresentationEvents::kLoopLayer; }
    std::string GenerateString() const override { return "LoopLayer"; }
    void DescribeForPresentation(sPresentationEvent& out) const override
    {
        out.mLayerDepth = mDepth;
        out.mLayerVelocity = mVelocity;
        out.mLayerDuration = mDuration;
    }

    int32_t mDepth;
    Vect2 mVelocity;
    float mDuration;
};

// "OnTranslator": pushes the translator tag under an id, or pops the oldest
// entry with that id. Nothing raises it yet.
class cEventTranslatorEvent : public cSimEvent {
public:
    cEventTranslatorEvent(cSimulation* sim, uint32_t id, uint32_t tag, bool push)
        : cSimEvent(sim, kNoSubject, Vect2::Zero), mID(id), mTag(tag), mPush(push)
    {
    }
    uint32_t GetHashID() const override { return PresentationEvents::kTranslator; }
    std::string GenerateString() const override { return "OnTranslator"; }
    void DescribeForPresentation(sPresentationEvent& out) const override
    {
        out.mTranslatorID = mID;
        out.mTranslatorTag = mTag;
        out.mTranslatorPush = mPush;
    }

    uint32_t mID;
    uint32_t mTag;
    bool mPush;
};

}  // namespace Sim
