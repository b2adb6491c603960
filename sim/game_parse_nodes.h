#pragma once

// Condition nodes that read the game through their context: values, tags,
// items, counters, variables, random numbers, value comparisons, other
// items' values and regions.

#include <cstdint>
#include <memory>
#include <string>

#include "sim/condition.h"
#include "sim/generic_parse_nodes.h"

namespace Sim {

// True when the store's value of "val" is a bool holding true.
class Bool_ParseNode : public ParseNode<bool, Context> {
public:
    bool Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;

    std::string mValueName;
    uint32_t mValueHash = 0;
    bool mNot = false;
};

// Asks the store whether its tag source "source" holds "tag".
class HasTag_ParseNode : public ParseNode<bool, Context> {
public:
    bool Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;

    std::string mTagName;
    uint32_t mTagHash = 0;
    bool mNot = false;
    uint32_t mSourceHash = 0;

protected:
    // "item" as the tag of a fixed source.
    bool LoadItem(LuaObject& lua, const char* source);
};

class HasItem_ParseNode : public HasTag_ParseNode {
public:
    bool LoadLua(LuaObject& lua) override { return LoadItem(lua, "inventory"); }
};

class SelectedItem_ParseNode : public HasTag_ParseNode {
public:
    bool LoadLua(LuaObject& lua) override { return LoadItem(lua, "selected"); }
};

// Compares two operands, each a number, a store value or, by prefix, a
// variable, counter, timer or inventory count of the context's item.
class ValCmp_ParseNode : public ParseNode<bool, Context> {
public:
    enum eOperand : int32_t {
        OPERAND_CONSTANT = 0,
        OPERAND_STORE,
        OPERAND_VAR,
        OPERAND_COUNTER,
        OPERAND_TIMER,
        OPERAND_INVENTORY
    };
    enum eOperator : int32_t { OP_NONE = 0, OP_LT, OP_GT, OP_LTEQ, OP_GTEQ, OP_EQ };

    bool Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;

    std::string mName1;
    std::string mName2;
    uint32_t mHash1 = 0;
    uint32_t mHash2 = 0;
    int32_t mKind1 = OPERAND_STORE;
    int32_t mKind2 = OPERAND_STORE;
    float mConstant1 = 0.0f;
    float mConstant2 = 0.0f;
    int32_t mOperator = OP_NONE;
    bool mNot = false;

private:
    float Operand(int32_t kind, uint32_t hash, float constant, const Context& context) const;
};

// The context item's counter, else the simulation's, else -1.
class CounterValue_ParseNode : public ParseNode<int, Context> {
public:
    int Evaluate(const Context& context) const override;
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override;

    std::string mName;
    uint32_t mHash = 0;
};

// The number of living characters whose spawn tags hold the tag.
class CountTags_ParseNode : public ParseNode<int, Context> {
public:
    int Evaluate(const Context& context) const override;
    bool Load(BinaryReader& in) override;
    bool LoadLua(LuaObject& lua) override;

    uint32_t mTag = 0;
};

// A number between the bounds from the simulation's generator, or from the
// wall clock when not deterministic.
template <class T>
class Random_ParseNode : public ParseNode<T, Context> {
public:
    T Evaluate(const Context& context) const override;
    bool Load(BinaryReader& in) override;
    bool LoadLua(LuaObject& lua) override;

    T mMin{};
    T mMax{};
    bool mDeterministic = true;
};

// The store's value of the name, when it has the node's type.
template <class T>
class ValStore_ParseNode : public ValSource_ParseNode<T, Context> {
public:
    T Evaluate(const Context& context) const override;
};

// A variable of the context item's bank, else of the simulation's.
class VarBank_ParseNode : public ValSource_ParseNode<float, Context> {
public:
    float Evaluate(const Context& context) const override;
};

// Evaluates its child with another store (and item) in place of the context's.
template <class T>
class ValSourceSelector_ParseNode : public ParseNode<T, Context> {
public:
    enum eSelector : int32_t {
        SELECT_SIMULATION = 1,
        SELECT_FIRST_PLAYER,
        SELECT_GUID,
        SELECT_SPAWN_TAG,
        SELECT_GRAPPLEE,
        SELECT_ATTRIBUTE_TAG,
        SELECT_GRAPPLER,
        SELECT_COLLECTOR,
    };

    T Evaluate(const Context& context) const override;
    bool Load(BinaryReader& in) override;
    bool LoadLua(LuaObject& lua) override;
    Context Select(const Context& context) const;

    int32_t mSelector = 0;
    uint32_t mGUID = 0;
    uint32_t mTag = 0;
    std::unique_ptr<ParseNode<T, Context>> mNode;
};

class ConstantRegion_ParseNode : public ParseNode<SimRegion, Context> {
public:
    SimRegion Evaluate(const Context&) const override { return mRegion; }
    bool Load(BinaryReader& in) override { return mRegion.MakeFromBinary(in); }
    bool LoadLua(LuaObject& lua) override;

    SimRegion mRegion;
};

class Intersects_ParseNode : public Binary_ParseNode<Vect2, SimRegion, bool, Context> {
public:
    using Binary_ParseNode::Evaluate;
    bool Evaluate(const ParseNode<Vect2, Context>& left, const ParseNode<SimRegion, Context>& right,
                  const Context& context) const override;
};

}  // namespace Sim
