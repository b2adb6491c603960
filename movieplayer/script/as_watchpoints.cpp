// Watchpoints of script objects: one callback per member name that sees
// every ordinary assignment and chooses the value that is stored.

#include "movieplayer/script/as_environment.h"

namespace {

constexpr uint8_t MaxWatchNesting = 65;

}  // namespace

void GASObject::WatchpointTable::Index(size_t i)
{
    const GASString& name = Entries[i].Name;
    ByName.emplace(name.GetNode(), i);
    if (const GASStringNode* lower = name.GetLowercaseNode()) ByLowercase.emplace(lower, i);
}

void GASObject::WatchpointTable::Reindex()
{
    ByName.clear();
    ByLowercase.clear();
    for (size_t i = 0; i < Entries.size(); ++i) Index(i);
}

// By lower-case form up to version 6, by the interned node from version 7.
GASObject::WatchpointEntry* GASObject::FindWatchpoint(const GASStringContext* sc, const GASString& name)
{
    if (!pWatchpoints) return nullptr;
    WatchpointTable& table = *pWatchpoints;
    if (sc && !sc->IsCaseSensitive()) {
        // The same name is of the same lower-case form: the first entry of
        // that form is the first that matches.
        if (const GASStringNode* lower = name.GetLowercaseNode()) {
            const auto at = table.ByLowercase.find(lower);
            if (at != table.ByLowercase.end()) return &table.Entries[at->second];
        }
    }
    const auto at = table.ByName.find(name.GetNode());
    return at == table.ByName.end() ? nullptr : &table.Entries[at->second];
}

bool GASObject::Watch(GASStringContext* sc, const GASString& name, const GASFunctionRef& callback,
                      const GASValue& userData)
{
    if (!pWatchpoints) {
        GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
        if (!heap) heap = GMemory::pGlobalHeap;
        if (!heap) return false;
        pWatchpoints = new WatchpointTable(heap);
    }
    if (WatchpointEntry* e = FindWatchpoint(sc, name)) {
        // The entry keeps the name it was first made with.
        e->Point.Callback = callback;
        e->Point.UserData = userData;
        return true;
    }
    pWatchpoints->Entries.push_back(WatchpointEntry{name, Watchpoint{callback, userData}});
    pWatchpoints->Index(pWatchpoints->Entries.size() - 1);
    return true;
}

bool GASObject::Unwatch(GASStringContext* sc, const GASString& name)
{
    WatchpointEntry* e = FindWatchpoint(sc, name);
    if (!e) return false;
    pWatchpoints->Entries.erase(pWatchpoints->Entries.begin() + (e - pWatchpoints->Entries.data()));
    if (pWatchpoints->Entries.empty())
        FreeWatchpoints(false);
    else
        pWatchpoints->Reindex();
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
