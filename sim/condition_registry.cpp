#include "foundation/hash.h"
#include "sim/condition.h"
#include "sim/game_parse_nodes.h"
#include "sim/generic_parse_nodes.h"
#include "sim/input_parse_nodes.h"
#include "sim/probe_condition.h"
#include "sim/unlock_handler.h"

namespace Sim {

namespace {

template <class N>
void Register(int id)
{
    using Factory = Util::StaticFactory<ParseNode<typename N::ValueType, Context>>;
    typename Factory::template Registrar<N> registrar(id);
}

template <class N>
void Register(const char* name)
{
    Register<N>(static_cast<int>(Util::HashI(name)));
}

void RegisterConditionNodes()
{
    using C = Context;
    Register<And_ParseNode<C>>(1);
    Register<Or_ParseNode<C>>(2);
    Register<Not_ParseNode<C>>(3);
    Register<Equals_ParseNode<int, C>>(4);
    Register<Equals_ParseNode<float, C>>(5);
    Register<Equals_ParseNode<bool, C>>(6);
    Register<GrThan_ParseNode<int, C>>(7);
    Register<GrThan_ParseNode<float, C>>(8);
    Register<GrThanEquals_ParseNode<int, C>>(9);
    Register<GrThanEquals_ParseNode<float, C>>(10);
    Register<LessThan_ParseNode<int, C>>(11);
    Register<LessThan_ParseNode<float, C>>(12);
    Register<LessThanEquals_ParseNode<int, C>>(13);
    Register<LessThanEquals_ParseNode<float, C>>(14);
    Register<Intersects_ParseNode>(15);
    Register<Constant_ParseNode<int, C>>(16);
    Register<Constant_ParseNode<float, C>>(17);
    Register<Constant_ParseNode<bool, C>>(18);
    Register<Constant_ParseNode<Vect2, C>>(19);
    Register<ConstantRegion_ParseNode>(20);
    Register<Random_ParseNode<int>>(21);
    Register<Random_ParseNode<float>>(22);
    Register<ValStore_ParseNode<int>>(23);
    Register<ValStore_ParseNode<float>>(24);
    Register<ValStore_ParseNode<bool>>(25);
    Register<ValStore_ParseNode<Vect2>>(26);
    Register<VarBank_ParseNode>(27);
    Register<CountTags_ParseNode>(28);
    Register<ValSourceSelector_ParseNode<int>>(29);
    Register<ValSourceSelector_ParseNode<bool>>(31);
    Register<ValSourceSelector_ParseNode<float>>(30);
    Register<ValSourceSelector_ParseNode<Vect2>>(32);
    Register<IsUnlocked_ParseNode>(36);
    Register<And_ParseNode<C>>("and");
    Register<Or_ParseNode<C>>("or");
    Register<ValCmp_ParseNode>("valcmp");
    Register<Bool_ParseNode>("bool");
    Register<HasTag_ParseNode>("hastag");
    Register<HasItem_ParseNode>("hasitem");
    Register<SelectedItem_ParseNode>("selecteditem");
    Register<CounterValue_ParseNode>("countervalue");
    Register<cProbeCondition>("probe");
    Register<CharacterControl_ParseNode>("checkcontrol");
    Register<CheckStick_ParseNode>("checkstick");
}

}  // namespace

// Explicit rather than by static registrars, which a static library would
// drop when nothing else in their object file is referenced.
void EnsureConditionNodesRegistered()
{
    static const bool registered = (RegisterConditionNodes(), true);
    (void)registered;
}

}  // namespace Sim
