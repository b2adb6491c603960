#pragma once

// One decision step of an enemy's brain. Each step the brain asks its
// thinkers in order; a thinker passes (1), takes control after giving the
// locomotor an order (2), or takes control without one (3).

#include <memory>
#include <string>
#include <string_view>

#include "foundation/serializer.h"

namespace Sim {
class cGameItem;
}

namespace AI {

enum eThinkResult : int {
    THINK_NONE = 0,     // no think yet
    THINK_PASS = 1,     // nothing to do: ask the next thinker
    THINK_CONTROL = 2,  // an order was given (or the enemy is held)
    THINK_STOP = 3,     // the enemy is where this thinker wants it
};

// A 32-bit integer whose record carries no value type (the thinkers' states).
void SerializeUntypedInt(Serializer& s, int& value, const char* name);

class cThinker : public cSerializerAble {
public:
    explicit cThinker(Sim::cGameItem* item);
    cThinker(const cThinker&) = delete;
    cThinker& operator=(const cThinker&) = delete;
    ~cThinker() override = default;

    // The only way to run a thinker: a thinker that did not hold control in
    // its previous think starts afresh.
    int Think();
    // Forgets the last decision, then the kind's own reset.
    void Reset();

    void Serialize(Serializer& s) override;
    virtual const char* GetName() const = 0;

    std::string_view GetDebugString() const { return mDebugText; }
    int GetLastReturn() const { return mLastReturn; }
    bool IsActiveLastTick() const { return mActiveLastTick; }

protected:
    virtual int DoThink() { return THINK_PASS; }
    virtual void DoReset() {}

    // The text of the last decision, for the debug display and saves. Every
    // think sets one, nearly always a literal, which is kept by pointer
    // rather than copied; a made text is copied.
    void SetDebugText(const char* literal) { mDebugText = literal; }
    void CopyDebugText(std::string_view text)
    {
        if (!mMadeText) mMadeText = std::make_unique<std::string>();
        mMadeText->assign(text);
        mDebugText = mMadeText->c_str();
    }

    Sim::cGameItem* mGameItem;
    int mLastReturn = THINK_NONE;
    bool mActiveLastTick = false;

private:
    const char* mDebugText = "";
    // What mDebugText points at when it is no literal; apart, so that a
    // thinker's fields stay on few cache lines.
    std::unique_ptr<std::string> mMadeText;
};

}  // namespace AI
