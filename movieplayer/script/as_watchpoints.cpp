// Watchpoints of script objects: one callback per member name that sees
// every ordinary assignment and chooses the value that is stored.

#include "movieplayer/script/as_object.h"

namespace {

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
                                 GASValue* result)
{
    GASValue old;
    GetMember(env, name, &old);
    if (!env) return false;
    WatchpointEntry* e = FindWatchpoint(env->GetSC(), name);
    if (!e) return false;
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
    env->Drop(4);
    if (result) *result = callResult;
    return true;
}
