#include "ai/thinker.h"

namespace AI {

void SerializeUntypedInt(Serializer& s, int& value, const char* name)
{
    // Enumerations are recorded without a value type.
    enum class eUntyped : int32_t {};
    eUntyped stored = eUntyped(value);
    s.Serialize(stored, name);
    value = int(stored);
}

cThinker::cThinker(Sim::cGameItem* item) : mGameItem(item) {}

int cThinker::Think()
{
    if (mLastReturn != THINK_CONTROL) DoReset();
    const int result = DoThink();
    mLastReturn = result;
    mActiveLastTick = result == THINK_CONTROL;
    return result;
}

void cThinker::Reset()
{
    mActiveLastTick = false;
    mDebugText = "";
    mLastReturn = THINK_NONE;
    DoReset();
}

void cThinker::Serialize(Serializer& s)
{
    s.PushMeta("cThinker");
    if (s.IsReading()) {
        std::string text;
        s.Serialize(text, "mDebugString");
        CopyDebugText(text);
    } else {
        std::string text(mDebugText);
        s.Serialize(text, "mDebugString");
    }
    s.Serialize(mActiveLastTick, "mActiveLastTick");
    SerializeUntypedInt(s, mLastReturn, "mLastReturn");
    s.PopMeta();
}

}  // namespace AI
