#pragma once

#include <cstdint>
#include <memory>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/static_factory.h"

namespace Sim {
struct Context;
// Fills the node registries once; every loader calls it before its first lookup.
void EnsureConditionNodesRegistered();
}  // namespace Sim

// One node of a condition tree with value type T. A node owns its children,
// is filled once by a load and keeps no state that evaluation changes.
template <class T, class C>
class ParseNode {
public:
    using ValueType = T;

    ParseNode() = default;
    ParseNode(const ParseNode&) = delete;
    ParseNode& operator=(const ParseNode&) = delete;
    virtual ~ParseNode() = default;

    virtual T Evaluate(const C& context) const = 0;
    // The node's body in the binary form, after its type id.
    virtual bool Load(BinaryReader& in) = 0;
    // The node's keys in the current Lua table.
    virtual bool LoadLua(LuaObject& lua) = 0;
};

namespace ParseNodeDetail {

// Data decides how deep trees nest; deeper than this is refused.
inline constexpr int kMaxDepth = 64;
inline thread_local int tDepth = 0;

class DepthGuard {
public:
    DepthGuard() { ++tDepth; }
    ~DepthGuard() { --tDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool TooDeep() const { return tDepth > kMaxDepth; }
};

}  // namespace ParseNodeDetail

// Reads one node of value type T, by its type id, from Lua or the binary form.
template <class T, class C>
class ParseNodeLoader {
public:
    using Node = ParseNode<T, C>;
    using Factory = Util::StaticFactory<Node>;

    // From the current table, or from the sub-table under `key` when given.
    // Null when there is no such table, no type, an unknown type or a failed load.
    static std::unique_ptr<Node> LoadLua(LuaObject& lua, const char* key)
    {
        if (key && !lua.PushTable(key)) return nullptr;
        std::unique_ptr<Node> node = ReadLua(lua);
        if (key) lua.PopTable();
        return node;
    }

    // An int32 type id and the node's body. Null for an unknown id or a failed
    // load; a reader that ran out (or nesting too deep) leaves the reader failed.
    static std::unique_ptr<Node> Load(BinaryReader& in)
    {
        Sim::EnsureConditionNodesRegistered();
        ParseNodeDetail::DepthGuard depth;
        if (depth.TooDeep()) {
            if (!in.mFailed) db::Log(db::LUA5_ID, "Condition nodes nested deeper than %d", ParseNodeDetail::kMaxDepth);
            in.Fail();
            return nullptr;
        }
        const int32_t id = in.ReadInt32();
        if (in.mFailed) return nullptr;
        std::unique_ptr<Node> node = Factory::Create(id);
        if (!node) return nullptr;
        if (!node->Load(in) || in.mFailed) return nullptr;
        return node;
    }

private:
    static std::unique_ptr<Node> ReadLua(LuaObject& lua)
    {
        Sim::EnsureConditionNodesRegistered();
        ParseNodeDetail::DepthGuard depth;
        if (depth.TooDeep()) {
            db::Log(db::LUA5_ID, "Condition nodes nested deeper than %d", ParseNodeDetail::kMaxDepth);
            return nullptr;
        }
        int id = 0;
        if (!LuaHelper::GetValue(lua, "type", id)) {
            char name[64] = {};
            id = lua.GetString("type", name, sizeof(name)) ? static_cast<int>(Util::HashI(name)) : 0;
        }
        if (id == 0) {
            db::Log(db::LUA5_ID, "No node type specified for condition node");
            return nullptr;
        }
        std::unique_ptr<Node> node = Factory::Create(id);
        if (!node || !node->LoadLua(lua)) return nullptr;
        return node;
    }
};
