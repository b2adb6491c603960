#include "sim/game_parse_nodes.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "foundation/deterministic_rand.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr unsigned kTagNameSize = 256;

uint32_t ReadTagHash(LuaObject& lua, const char* key)
{
    char name[kTagNameSize] = {};
    lua.GetString(key, name, kTagNameSize);
    return Util::HashI(name);
}

bool ReadNamed(LuaObject& lua, const char* key, std::string& name, uint32_t& hash)
{
    const bool read = lua.GetString(key, name);
    hash = Util::HashI(name.c_str());
    return read;
}

}  // namespace

// ---------------------------------------------------------------------------

bool Bool_ParseNode::Evaluate(const Context& context) const
{
    cVariant value;
    const bool result = context.mValStore && context.mValStore->GetValue(mValueHash, value) &&
                        value.GetType() == cVariant::TYPE_BOOL && value.GetBool();
    return result != mNot;
}

bool Bool_ParseNode::LoadLua(LuaObject& lua)
{
    ReadNamed(lua, "val", mValueName, mValueHash);
    lua.GetBool("nott", mNot);
    return true;
}

bool HasTag_ParseNode::Evaluate(const Context& context) const
{
    bool result = false;
    if (context.mValStore) context.mValStore->CheckForTag(mSourceHash, mTagHash, result);
    return result != mNot;
}

bool HasTag_ParseNode::LoadLua(LuaObject& lua)
{
    ReadNamed(lua, "tag", mTagName, mTagHash);
    lua.GetBool("nott", mNot);
    std::string source;
    ReadNamed(lua, "source", source, mSourceHash);
    return true;
}

bool HasTag_ParseNode::LoadItem(LuaObject& lua, const char* source)
{
    ReadNamed(lua, "item", mTagName, mTagHash);
    mSourceHash = Util::HashI(source);
    lua.GetBool("nott", mNot);
    return true;
}

// ---------------------------------------------------------------------------

bool ValCmp_ParseNode::LoadLua(LuaObject& lua)
{
    static const struct {
        const char* spelling;
        int32_t op;
    } kOperators[] = {
        {"lt", OP_LT},     {"lessthan", OP_LT},
        {"gt", OP_GT},     {"greaterthan", OP_GT},
        {"lteq", OP_LTEQ}, {"lessthanorequal", OP_LTEQ},
        {"gteq", OP_GTEQ}, {"greaterthanorequal", OP_GTEQ},
        {"eq", OP_EQ},     {"equal", OP_EQ},
        {"equals", OP_EQ},
    };
    std::string op;
    mOperator = OP_NONE;
    if (lua.GetString("op", op))
        for (const auto& entry : kOperators)
            if (strcasecmp(op.c_str(), entry.spelling) == 0) mOperator = entry.op;

    if (lua.GetString("param1", mName1)) lua.GetString("param2", mName2);

    static const struct {
        const char* prefix;
        int32_t kind;
    } kPrefixes[] = {
        {"var", OPERAND_VAR}, {"cnt", OPERAND_COUNTER}, {"timer", OPERAND_TIMER}, {"inv", OPERAND_INVENTORY}};
    auto operand = [&](const char* key, std::string& name, uint32_t& hash, int32_t& kind, float& constant) {
        double number;
        if (LuaHelper::ReadNumber(lua, key, number)) {
            kind = OPERAND_CONSTANT;
            constant = static_cast<float>(number);
            return;
        }
        kind = OPERAND_STORE;
        const size_t colon = name.find(':');
        if (colon != std::string::npos) {
            const std::string prefix = name.substr(0, colon);
            for (const auto& entry : kPrefixes)
                if (strcasecmp(prefix.c_str(), entry.prefix) == 0) kind = entry.kind;
            // Cut whatever the prefix, so an unknown one reads the store value of the rest.
            name = name.substr(colon + 1);
        }
        hash = Util::HashI(name.c_str());
    };
    operand("param1", mName1, mHash1, mKind1, mConstant1);
    operand("param2", mName2, mHash2, mKind2, mConstant2);
    lua.GetBool("nott", mNot);
    return true;
}

float ValCmp_ParseNode::Operand(int32_t kind, uint32_t hash, float constant, const Context& context) const
{
    const cGameItem* item = context.mGameItem;
    switch (kind) {
        case OPERAND_CONSTANT:
            return constant;
        case OPERAND_STORE: {
            cVariant value;
            if (context.mValStore && context.mValStore->GetValue(hash, value) &&
                value.GetType() == cVariant::TYPE_NUMBER)
                return value.GetNumber();
            return 0.0f;
        }
        case OPERAND_VAR:
            return item ? item->GetGameItemInfo().mVarBank.GetValue(hash) : 0.0f;
        case OPERAND_COUNTER:
            return item ? static_cast<float>(item->GetGameItemInfo().GetCounter(hash)) : 0.0f;
        case OPERAND_TIMER:
            return item ? item->GetGameItemInfo().GetTimeSince(hash) : 0.0f;
        case OPERAND_INVENTORY:
            return item ? static_cast<float>(item->GetGameItemInfo().GetInventory(hash)) : 0.0f;
        default:
            return 0.0f;
    }
}

bool ValCmp_ParseNode::Evaluate(const Context& context) const
{
    const float a = Operand(mKind1, mHash1, mConstant1, context);
    const float b = Operand(mKind2, mHash2, mConstant2, context);
    bool result = false;
    switch (mOperator) {
        case OP_LT:
            result = a < b;
            break;
        case OP_GT:
            result = a > b;
            break;
        case OP_LTEQ:
            result = a <= b;
            break;
        case OP_GTEQ:
            result = a >= b;
            break;
        case OP_EQ:
            result = std::fabs(a - b) < 1e-6f;
            break;
        default:
            break;
    }
    return result != mNot;
}

// ---------------------------------------------------------------------------

int CounterValue_ParseNode::Evaluate(const Context& context) const
{
    if (context.mGameItem) return static_cast<int>(context.mGameItem->GetGameItemInfo().GetCounter(mHash));
    if (context.mSimulation) return static_cast<int>(context.mSimulation->GetCounter(mHash));
    return -1;
}

bool CounterValue_ParseNode::LoadLua(LuaObject& lua)
{
    ReadNamed(lua, "name", mName, mHash);
    return true;
}

int CountTags_ParseNode::Evaluate(const Context& context) const
{
    const cGameItemManager* items = context.mSimulation ? context.mSimulation->GetGameItemManager() : nullptr;
    return items ? items->CountCharacterByTag(static_cast<int>(mTag)) : 0;
}

bool CountTags_ParseNode::Load(BinaryReader& in)
{
    mTag = in.ReadUInt32();
    return !in.mFailed;
}

bool CountTags_ParseNode::LoadLua(LuaObject& lua)
{
    mTag = ReadTagHash(lua, "Tag");
    return true;
}

// ---------------------------------------------------------------------------

template <class T>
T Random_ParseNode<T>::Evaluate(const Context& context) const
{
    if (!context.mSimulation) return T();
    uint32_t state;
    if (mDeterministic) {
        state = context.mSimulation->GetRng().Next();
    } else {
        // Whole wall-clock seconds: the same number all through one second,
        // and never reproducible in a replay; data that wants either uses "determ".
        state = cDeterministicRand::Step(static_cast<uint32_t>(std::time(nullptr)));
    }
    if constexpr (std::is_same_v<T, int>)
        return cDeterministicRand::ScaleInt(mMin, mMax, state);
    else
        return cDeterministicRand::ScaleSingle(mMin, mMax, state);
}

template <class T>
bool Random_ParseNode<T>::Load(BinaryReader& in)
{
    in.Read(mMin);
    in.Read(mMax);
    mDeterministic = in.ReadBoolean();
    return !in.mFailed;
}

template <class T>
bool Random_ParseNode<T>::LoadLua(LuaObject& lua)
{
    lua.GetBool("determ", mDeterministic);
    const bool min = LuaHelper::GetValue(lua, "minval", mMin);
    const bool max = LuaHelper::GetValue(lua, "maxval", mMax);
    return min && max;
}

template class Random_ParseNode<int>;
template class Random_ParseNode<float>;

// ---------------------------------------------------------------------------

template <class T>
T ValStore_ParseNode<T>::Evaluate(const Context& context) const
{
    cVariant value;
    const bool known = context.mValStore && context.mValStore->GetValue(this->mValueHash, value);
    if constexpr (std::is_same_v<T, int>)
        return known && value.GetType() == cVariant::TYPE_INTEGER ? static_cast<int>(value.GetInteger()) : -1;
    else if constexpr (std::is_same_v<T, float>)
        return known && value.GetType() == cVariant::TYPE_NUMBER ? value.GetNumber() : 0.0f;
    else if constexpr (std::is_same_v<T, bool>)
        return known && value.GetType() == cVariant::TYPE_BOOL && value.GetBool();
    else
        return known && value.GetType() == cVariant::TYPE_VECTOR ? value.GetVect() : Vect2();
}

template class ValStore_ParseNode<int>;
template class ValStore_ParseNode<float>;
template class ValStore_ParseNode<bool>;
template class ValStore_ParseNode<Vect2>;

float VarBank_ParseNode::Evaluate(const Context& context) const
{
    if (context.mGameItem) return context.mGameItem->GetGameItemInfo().mVarBank.GetValue(mValueHash);
    if (context.mSimulation) return context.mSimulation->GetVarBank().GetValue(mValueHash);
    return 0.0f;
}

// ---------------------------------------------------------------------------

template <class T>
Context ValSourceSelector_ParseNode<T>::Select(const Context& context) const
{
    Context selected(context);
    const cGameItemManager* items = context.mSimulation ? context.mSimulation->GetGameItemManager() : nullptr;
    cGameItem* const own = context.mGameItem;
    cGameItem* target = nullptr;
    switch (mSelector) {
        case SELECT_SIMULATION:
            if (context.mSimulation) selected.mValStore = context.mSimulation;
            return selected;
        case SELECT_FIRST_PLAYER:
            if (cGameItem* player = context.mSimulation ? context.mSimulation->GetCharacterByPlayerIndex(0) : nullptr)
                selected.mValStore = player;
            return selected;
        case SELECT_GUID:
            target = items ? items->GetGameItemByGUID(mGUID) : nullptr;
            break;
        case SELECT_SPAWN_TAG:
            target = items ? items->GetFirstCharacterByTag(static_cast<int>(mTag), false) : nullptr;
            break;
        case SELECT_ATTRIBUTE_TAG:
            target = items ? items->GetFirstCharacterByTag(static_cast<int>(mTag), true) : nullptr;
            break;
        case SELECT_GRAPPLEE:
            if (own && own->GetGrappleInterface())
                target = own->FindItem(own->GetGrappleInterface()->GetGrappleeGUID(mGUID));
            break;
        case SELECT_GRAPPLER:
            if (own && own->GetGrappleInterface()) target = own->FindItem(own->GetGrappleInterface()->GetGrapplerGUID());
            break;
        case SELECT_COLLECTOR:
            if (own) target = own->FindItem(own->GetGameItemInfo().mCollectedBy);
            break;
        default:
            break;
    }
    if (target) {
        selected.mValStore = target;
        selected.mGameItem = target;
    }
    return selected;
}

template <class T>
T ValSourceSelector_ParseNode<T>::Evaluate(const Context& context) const
{
    return mNode->Evaluate(Select(context));
}

template <class T>
bool ValSourceSelector_ParseNode<T>::Load(BinaryReader& in)
{
    mSelector = in.ReadInt32();
    mGUID = in.ReadUInt32();
    if (in.mFailed) return false;
    mNode = ParseNodeLoader<T, Context>::Load(in);
    return mNode != nullptr;
}

template <class T>
bool ValSourceSelector_ParseNode<T>::LoadLua(LuaObject& lua)
{
    if (!LuaHelper::GetValue(lua, "Selector", mSelector)) return false;
    LuaHelper::GetValue(lua, "GUID", mGUID);
    mTag = ReadTagHash(lua, "Tag");
    mNode = ParseNodeLoader<T, Context>::LoadLua(lua, "node");
    return mNode != nullptr;
}

template class ValSourceSelector_ParseNode<int>;
template class ValSourceSelector_ParseNode<float>;
template class ValSourceSelector_ParseNode<bool>;
template class ValSourceSelector_ParseNode<Vect2>;

// ---------------------------------------------------------------------------

bool ConstantRegion_ParseNode::LoadLua(LuaObject& lua)
{
    if (lua.PushTable("Value")) {
        mRegion.MakeFromLua(lua);
        lua.PopTable();
    }
    return true;
}

bool Intersects_ParseNode::Evaluate(const ParseNode<Vect2, Context>& left, const ParseNode<SimRegion, Context>& right,
                                    const Context& context) const
{
    const Vect2 point = left.Evaluate(context);
    return right.Evaluate(context).Intersects(point);
}

}  // namespace Sim
