#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "sim/condition.h"
#include "sim/game_parse_nodes.h"
#include "sim/generic_parse_nodes.h"
#include "sim/input_parse_nodes.h"
#include "sim/probe_condition.h"
#include "sim/unlock_handler.h"

namespace {

using namespace Sim;
using Ctx = Context;

// Ids the other condition tests register for themselves.
bool IsTestId(int id)
{
    return id == 1001 || id == 1002 || id == static_cast<int>(Util::HashI(std::string(63, 'q').c_str()));
}

template <class T>
void ExpectRegistry(const std::map<int, std::type_index>& expected, const char* what)
{
    Sim::EnsureConditionNodesRegistered();
    std::set<int> registered;
    for (const auto& [id, factory] : Util::StaticFactory<ParseNode<T, Ctx>>::GetMap())
        if (factory && !IsTestId(id)) registered.insert(id);
    std::set<int> wanted;
    for (const auto& [id, type] : expected) wanted.insert(id);
    EXPECT_EQ(registered, wanted) << what;
    for (const auto& [id, type] : expected) {
        const auto node = Util::StaticFactory<ParseNode<T, Ctx>>::Create(id);
        ASSERT_NE(node, nullptr) << what << " " << id;
        EXPECT_EQ(std::type_index(typeid(*node)), type) << what << " " << id;
    }
}

int Name(const char* name)
{
    return static_cast<int>(Util::HashI(name));
}

TEST(ConditionRegistryTest, EveryKindIsRegisteredUnderItsIdsAndNoOthers)
{
    const std::map<int, std::type_index> boolKinds = {
        {1, typeid(And_ParseNode<Ctx>)},
        {2, typeid(Or_ParseNode<Ctx>)},
        {3, typeid(Not_ParseNode<Ctx>)},
        {4, typeid(Equals_ParseNode<int, Ctx>)},
        {5, typeid(Equals_ParseNode<float, Ctx>)},
        {6, typeid(Equals_ParseNode<bool, Ctx>)},
        {7, typeid(GrThan_ParseNode<int, Ctx>)},
        {8, typeid(GrThan_ParseNode<float, Ctx>)},
        {9, typeid(GrThanEquals_ParseNode<int, Ctx>)},
        {10, typeid(GrThanEquals_ParseNode<float, Ctx>)},
        {11, typeid(LessThan_ParseNode<int, Ctx>)},
        {12, typeid(LessThan_ParseNode<float, Ctx>)},
        {13, typeid(LessThanEquals_ParseNode<int, Ctx>)},
        {14, typeid(LessThanEquals_ParseNode<float, Ctx>)},
        {15, typeid(Intersects_ParseNode)},
        {18, typeid(Constant_ParseNode<bool, Ctx>)},
        {25, typeid(ValStore_ParseNode<bool>)},
        {31, typeid(ValSourceSelector_ParseNode<bool>)},
        {36, typeid(IsUnlocked_ParseNode)},
        {Name("and"), typeid(And_ParseNode<Ctx>)},
        {Name("or"), typeid(Or_ParseNode<Ctx>)},
        {Name("valcmp"), typeid(ValCmp_ParseNode)},
        {Name("bool"), typeid(Bool_ParseNode)},
        {Name("hastag"), typeid(HasTag_ParseNode)},
        {Name("hasitem"), typeid(HasItem_ParseNode)},
        {Name("selecteditem"), typeid(SelectedItem_ParseNode)},
        {Name("probe"), typeid(cProbeCondition)},
        {Name("checkcontrol"), typeid(CharacterControl_ParseNode)},
        {Name("checkstick"), typeid(CheckStick_ParseNode)},
    };
    ExpectRegistry<bool>(boolKinds, "bool");
    ExpectRegistry<int>({{16, typeid(Constant_ParseNode<int, Ctx>)},
                         {21, typeid(Random_ParseNode<int>)},
                         {23, typeid(ValStore_ParseNode<int>)},
                         {28, typeid(CountTags_ParseNode)},
                         {29, typeid(ValSourceSelector_ParseNode<int>)},
                         {Name("countervalue"), typeid(CounterValue_ParseNode)}},
                        "int");
    ExpectRegistry<float>({{17, typeid(Constant_ParseNode<float, Ctx>)},
                           {22, typeid(Random_ParseNode<float>)},
                           {24, typeid(ValStore_ParseNode<float>)},
                           {27, typeid(VarBank_ParseNode)},
                           {30, typeid(ValSourceSelector_ParseNode<float>)}},
                          "float");
    ExpectRegistry<Vect2>({{19, typeid(Constant_ParseNode<Vect2, Ctx>)},
                           {26, typeid(ValStore_ParseNode<Vect2>)},
                           {32, typeid(ValSourceSelector_ParseNode<Vect2>)}},
                          "Vect2");
    ExpectRegistry<SimRegion>({{20, typeid(ConstantRegion_ParseNode)}}, "SimRegion");
}

}  // namespace
