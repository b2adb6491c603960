#include "sim/condition.h"

namespace Sim {

bool Condition::LoadLua(LuaObject& lua)
{
    mLoaded = true;
    mRoot = ParseNodeLoader<bool, Context>::LoadLua(lua, nullptr);
    if (!mRoot) db::Log(db::LUA5_ID, "Condition did not load; it evaluates false");
    return mRoot != nullptr;
}

std::unique_ptr<Condition> Condition::ConditionFromLua(LuaObject& lua)
{
    auto condition = std::make_unique<Condition>();
    condition->LoadLua(lua);
    return condition;
}

bool Condition::Load(BinaryReader& in)
{
    mLoaded = true;
    mRoot = ParseNodeLoader<bool, Context>::Load(in);
    if (in.mFailed) {
        db::Log(db::LUA5_ID, "Binary condition cut short or nested too deep; it evaluates false");
        mRoot.reset();
    } else if (!mRoot) {
        db::Log(db::LUA5_ID, "Condition did not load; it evaluates false");
    }
    return mRoot != nullptr;
}

bool Condition::Evaluate(const Context& context) const
{
    // A kept condition whose root failed must not fire its owner every step.
    if (!mLoaded) return true;
    return mRoot && mRoot->Evaluate(context);
}

}  // namespace Sim
