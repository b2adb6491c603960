#pragma once

#include <memory>

#include "sim/parse_node.h"
#include "sim/sim_context.h"
#include "sim/sim_region.h"

namespace Sim {

// The boolean root of a condition tree, as its owners hold it. An empty
// condition (never loaded) is true; one whose root did not load is false.
class Condition {
public:
    using Root = ParseNode<bool, Context>;

    Condition() = default;
    Condition(Condition&&) = default;
    Condition& operator=(Condition&&) = default;
    ~Condition() = default;

    // The root from the current Lua table, which the owner has pushed.
    bool LoadLua(LuaObject& lua);
    // Loads as LoadLua does and hands back the condition whether or not its root loaded.
    static std::unique_ptr<Condition> ConditionFromLua(LuaObject& lua);
    // The root in the binary form: a type id and its body.
    bool Load(BinaryReader& in);
    bool Evaluate(const Context& context) const;

    bool IsEmpty() const { return !mLoaded; }
    const Root* GetRoot() const { return mRoot.get(); }

private:
    bool mLoaded = false;
    std::unique_ptr<Root> mRoot;
};

}  // namespace Sim
