#pragma once

// The node kinds of the condition language that know nothing of the game:
// constants, the named-value base, two-operand comparisons, Not, And and Or.

#include <memory>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "sim/parse_node.h"

template <class T, class C>
class Constant_ParseNode : public ParseNode<T, C> {
public:
    T Evaluate(const C&) const override { return mValue; }
    bool Load(BinaryReader& in) override
    {
        if constexpr (std::is_same_v<T, bool>)
            mValue = in.ReadBoolean();
        else
            in.Read(mValue);
        return !in.mFailed;
    }
    // Bools only from Lua booleans, vectors only from {x, y}; ints truncate.
    bool LoadLua(LuaObject& lua) override { return LuaHelper::GetValue(lua, "val", mValue); }

    T mValue{};
};

// Holds the hash of a value name; the derived kinds say where it is looked up.
template <class T, class C>
class ValSource_ParseNode : public ParseNode<T, C> {
public:
    static constexpr unsigned kNameSize = 64;

    bool Load(BinaryReader& in) override
    {
        char name[kNameSize] = {};
        in.ReadString(name, kNameSize);
        mValueHash = Util::HashI(name);
        return !in.mFailed;
    }
    bool LoadLua(LuaObject& lua) override
    {
        char name[kNameSize] = {};
        if (!lua.GetString("ValueName", name, kNameSize)) return false;
        mValueHash = Util::HashI(name);
        return true;
    }

    uint32_t mValueHash = 0;
};

// Two owned operands; present both or the node does not load.
template <class L, class R, class V, class C>
class Binary_ParseNode : public ParseNode<V, C> {
public:
    V Evaluate(const C& context) const override { return Evaluate(*mLeft, *mRight, context); }
    virtual V Evaluate(const ParseNode<L, C>& left, const ParseNode<R, C>& right, const C& context) const = 0;

    bool Load(BinaryReader& in) override
    {
        mLeft = ParseNodeLoader<L, C>::Load(in);
        mRight = ParseNodeLoader<R, C>::Load(in);
        return mLeft && mRight;
    }
    bool LoadLua(LuaObject& lua) override
    {
        mLeft = ParseNodeLoader<L, C>::LoadLua(lua, "lnode");
        mRight = ParseNodeLoader<R, C>::LoadLua(lua, "rnode");
        return mLeft && mRight;
    }

    std::unique_ptr<ParseNode<L, C>> mLeft;
    std::unique_ptr<ParseNode<R, C>> mRight;
};

// Both operands are always evaluated, left first.
#define DRASK_COMPARISON_NODE(Name, op)                                                                           \
    template <class T, class C>                                                                                   \
    class Name : public Binary_ParseNode<T, T, bool, C> {                                                         \
    public:                                                                                                       \
        using Binary_ParseNode<T, T, bool, C>::Evaluate;                                                          \
        bool Evaluate(const ParseNode<T, C>& left, const ParseNode<T, C>& right, const C& context) const override \
        {                                                                                                         \
            const T a = left.Evaluate(context);                                                                   \
            const T b = right.Evaluate(context);                                                                  \
            return a op b;                                                                                        \
        }                                                                                                         \
    };

DRASK_COMPARISON_NODE(Equals_ParseNode, ==)
DRASK_COMPARISON_NODE(GrThan_ParseNode, >)
DRASK_COMPARISON_NODE(GrThanEquals_ParseNode, >=)
DRASK_COMPARISON_NODE(LessThan_ParseNode, <)
DRASK_COMPARISON_NODE(LessThanEquals_ParseNode, <=)

#undef DRASK_COMPARISON_NODE

template <class V, class C>
class UnaryPred_ParseNode : public ParseNode<V, C> {
public:
    bool Load(BinaryReader& in) override
    {
        mNode = ParseNodeLoader<bool, C>::Load(in);
        return mNode != nullptr;
    }
    bool LoadLua(LuaObject& lua) override
    {
        mNode = ParseNodeLoader<bool, C>::LoadLua(lua, "node");
        return mNode != nullptr;
    }

    std::unique_ptr<ParseNode<bool, C>> mNode;
};

template <class C>
class Not_ParseNode : public UnaryPred_ParseNode<bool, C> {
public:
    bool Evaluate(const C& context) const override { return !this->mNode->Evaluate(context); }
};

// A list of bool children. Entries that yield no node are dropped, so
// evaluation never meets an absent child; the list itself always loads.
template <class C>
class NPredicate_ParseNode : public ParseNode<bool, C> {
public:
    bool Load(BinaryReader& in) override
    {
        const int32_t count = in.ReadInt32();
        // Every child takes at least its 4-byte type id.
        if (count > 0 && in.CheckCount(uint64_t(count), 4)) {
            for (int32_t i = 0; i < count && !in.mFailed; ++i)
                if (auto child = ParseNodeLoader<bool, C>::Load(in)) mChildren.push_back(std::move(child));
        }
        return true;
    }
    bool LoadLua(LuaObject& lua) override
    {
        if (lua.PushTable("children")) {
            if (lua.PushIterator()) {
                do {
                    if (auto child = ParseNodeLoader<bool, C>::LoadLua(lua, nullptr))
                        mChildren.push_back(std::move(child));
                } while (lua.IterNext());
                lua.PopIterator();
            }
            lua.PopTable();
        }
        lua.GetBool("nott", mNot);
        return true;
    }

    std::vector<std::unique_ptr<ParseNode<bool, C>>> mChildren;
    bool mNot = false;
};

template <class C>
class And_ParseNode : public NPredicate_ParseNode<C> {
public:
    bool Evaluate(const C& context) const override
    {
        bool result = true;
        for (const auto& child : this->mChildren)
            if (!child->Evaluate(context)) {
                result = false;
                break;
            }
        return result != this->mNot;
    }
};

template <class C>
class Or_ParseNode : public NPredicate_ParseNode<C> {
public:
    bool Evaluate(const C& context) const override
    {
        bool result = false;
        for (const auto& child : this->mChildren)
            if (child->Evaluate(context)) {
                result = true;
                break;
            }
        return result != this->mNot;
    }
};
