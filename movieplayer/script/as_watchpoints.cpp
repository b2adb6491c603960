// Watchpoints of script objects: one callback per member name that sees
// every ordinary assignment and chooses the value that is stored.

#include "movieplayer/script/as_object.h"

namespace {

constexpr uint8_t MaxWatchNesting = 65;

// By lower-case form up to version 6, by the interned node from version 7.
bool WatchNameMatches(const GASStringContext* sc, const GASString& stored, const GASString& name)
{
    if (stored == name) return true;
    if (!sc || sc->IsCaseSensitive()) return false;
    const GASStringNode* lower = stored.GetLowercaseNode();
    return lower && lower == name.GetLowercaseNode();
}

}  // namespace

GASObject::WatchpointEntry* GASObject::FindWatchpoint(const GASStringContext* sc, const GASString& name)
{
    if (!pWatchpoints) return nullptr;
    for (WatchpointEntry& e : pWatchpoints->Entries)
        if (WatchNameMatches(sc, e.Name, name)) return &e;
    return nullptr;
}

bool GASObject::Watch(GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
                      const GASValue& userData)
{
    if (!pWatchpoints) pWatchpoints = new WatchpointTable;
    if (WatchpointEntry* e = FindWatchpoint(sc, name)) {
        // The entry keeps the name it was first made with.
        e->Point.Callback = callback;
        e->Point.UserData = userData;
        return true;
    }
    pWatchpoints->Entries.push_back(WatchpointEntry{name, Watchpoint{callback, userData}});
    return true;
}

bool GASObject::Unwatch(GASStringContext* sc, const GASString& name)
{
    WatchpointEntry* e = FindWatchpoint(sc, name);
    if (!e) return false;
    pWatchpoints->Entries.erase(pWatchpoints->Entries.begin() + (e - pWatchpoints->Entries.data()));
    if (pWatchpoints->Entries.empty()) FreeWatchpoints(false);
    return true;
}

void GASObject::FreeWatchpoints(bool forget)
{
    if (!pWatchpoints) return;
    if (forget) {
        // The collector has released the callbacks and user data already.
        for (WatchpointEntry& e : pWatchpoints->Entries) {
            e.Point.Callback.Function = nullptr;
            e.Point.Callback.pLocalFrame = nullptr;
            e.Point.UserData.Finalize_GC();
        }
    }
    delete pWatchpoints;
    pWatchpoints = nullptr;
}

bool GASObject::InvokeWatchpoint(GASEnvironment* env, const GASString& name, const GASValue& newValue,
                                 GASValue* result, GASValueProperty* accessor)
{
    GASValue old;
    GetMember(env, name, &old);
    // A getter/setter pair's old value is what the member held before it.
    if (old.IsProperty()) old = old.GetPropertyRaw()->Previous;
    if (!env) return false;
    WatchpointEntry* e = FindWatchpoint(env->GetSC(), name);
    // A callback that stores into its own member is cut quietly this deep:
    // the innermost store goes through without it.
    if (!e || e->Point.Nesting >= MaxWatchNesting) return false;
    ++e->Point.Nesting;
    // The deepest watcher of a pair sees it as a plain slot.
    GPtr<GASValueProperty> slot;
    if (accessor && e->Point.Nesting == MaxWatchNesting) {
        slot = accessor;
        ++accessor->SlotDepth;
    }
    // Copies: the callback may unwatch or watch again and so free the entry.
    const GASFunctionRef callback = e->Point.Callback;
    const GASValue userData = e->Point.UserData;

    env->Push(userData);
    env->Push(newValue);
    env->Push(old);
    env->Push(GASValue(name));
    GASObjectInterface* self = this;
    if (GMvASCharacter* c = GetASCharacter())
        if (GASObjectInterface* ci = env->GetCharacterInterface(c)) self = ci;
    GASValue callResult;
    GASFnCall call(&callResult, self, env, 4, env->GetTopIndex());
    callback.Invoke(call, nullptr);
    // Found again: the callback may have watched or unwatched anything.
    if (WatchpointEntry* again = FindWatchpoint(env->GetSC(), name); again && again->Point.Nesting > 0)
        --again->Point.Nesting;
    env->Drop(4);
    if (slot) --slot->SlotDepth;
    if (result) *result = callResult;
    return true;
}
