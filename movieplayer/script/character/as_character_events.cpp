// Events on script characters: the handlers that placements attach (clip
// events), the handler members scripts set (onPress, onEnterFrame, ...), and
// calls of script and native functions with the character as this.
#include "movieplayer/script/character/as_character.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "movieplayer/script/character/sprite.h"

namespace {

// Looks ignore the key of key-down and key-up events (one list serves every
// key); key presses keep theirs.
GMvEventId ClipEventKey(const GMvEventId& id)
{
    if (id.Id == GMvEventId::Event_KeyPress) return GMvEventId(id.Id, id.KeyCode);
    return GMvEventId(id.Id);
}

// Calls fn with this and the top nargs values of env's stack as arguments.
void InvokeWithThis(GASEnvironment* env, const GASFunctionRef& fn, GASObjectInterface* self, int nargs,
                    const char* methodName)
{
    if (fn.IsNull()) return;
    GASValue result;
    GASFnCall call(&result, self, env, nargs, env->GetTopIndex());
    fn.Invoke(call, methodName);
}

bool IsRollEvent(uint32_t code)
{
    return code == GMvEventId::Event_RollOver || code == GMvEventId::Event_RollOut ||
           code == GMvEventId::Event_DragOver || code == GMvEventId::Event_DragOut;
}

}  // namespace

void GMvASCharacter::SetClipEventHandlers(const GMvEventId& id, const GASValue& handler)
{
    if (std::popcount(id.Id) <= 1) {
        SetSingleClipEventHandler(id, handler);
        return;
    }
    for (uint32_t bits = id.Id; bits; bits &= bits - 1) {
        GMvEventId single = id;
        single.Id = bits & (~bits + 1);
        SetSingleClipEventHandler(single, handler);
    }
}

void GMvASCharacter::SetSingleClipEventHandler(const GMvEventId& id, const GASValue& handler)
{
    const GMvEventId key = ClipEventKey(id);
    auto it = std::find_if(ClipEvents.begin(), ClipEvents.end(), [&](const ClipEventList& l) { return l.Id == key; });
    if (it == ClipEvents.end()) {
        // Made in place, where the lists' allocators find the clip's heap.
        ClipEvents.emplace_back();
        it = ClipEvents.end() - 1;
        it->Id = key;
    }
    it->Handlers.push_back(handler);
}

const GMvASCharacter::ClipEventHandlers* GMvASCharacter::GetClipEventHandlers(const GMvEventId& id) const
{
    const GMvEventId key = ClipEventKey(id);
    for (const ClipEventList& l : ClipEvents)
        if (l.Id == key) return &l.Handlers;
    return nullptr;
}

bool GMvASCharacter::HasClipEventHandler(const GMvEventId& id) const
{
    return GetClipEventHandlers(id) != nullptr;
}

bool GMvASCharacter::InvokeClipEventHandlers(GASEnvironment* env, const GMvEventId& id)
{
    const ClipEventHandlers* found = GetClipEventHandlers(id);
    if (!found) return false;
    if (!env) return true;
    // A handler may attach more: run the list as it stood.
    const std::vector<GASValue> handlers(found->begin(), found->end());
    for (const GASValue& h : handlers) InvokeWithThis(env, h.ToFunction(env), this, 0, nullptr);
    return true;
}

bool GMvASCharacter::ExecuteEvent(const GMvEventId& id)
{
    GASEnvironment* env = GetASEnvironment();
    if (!env) return false;
    GPtr<GMvASCharacter> hold(this);
    if (id.Id == GMvEventId::Event_KeyDown || id.Id == GMvEventId::Event_KeyUp) {
        if (GMvCharacterRoot* root = GetCharacterRoot()) root->UpdateKeyListeners(id.KeyCode, id.AsciiCode, id.WcharCode);
    }
    bool handled = false;
    if (id.RollOverCnt == 0 && HasClipEventHandler(id)) handled = InvokeClipEventHandlers(env, id);

    const char* name = GASEventHandlerNameText(id);
    if (!name || !*name) return handled;
    GASValue member;
    if (!GetMemberRaw(env->GetSC(), env->CreateConstString(name), &member)) return handled;
    if (member.IsProperty()) {
        GASValue got;
        if (!member.GetPropertyValue(env, this, &got)) return handled;
        member = got;
    }
    if (member.IsNull()) return handled;

    const GASFunctionRef fn = member.ToFunction(env);
    // With verbose actions the action trace brackets the handler's run (the
    // trace channel itself decides whether it prints).
    const auto invoke = [&](int nargs) {
        GMvLog* trace = env->IsVerboseAction() ? env->GetLog() : nullptr;
        const std::string path = trace ? GetAbsolutePath() : std::string();
        const void* function = fn.Function;
        if (trace) trace->LogAction("\n!!! ExecuteEvent started '%s' = %p for %s\n", name, function, path.c_str());
        InvokeWithThis(env, fn, this, nargs, name);
        if (trace) trace->LogAction("!!! ExecuteEvent finished '%s' = %p for %s\n\n", name, function, path.c_str());
    };
    const GASGlobalContext* gc = env->GetGC();
    if (gc && gc->GetExtensionsState() == GASGlobalContext::Extensions_On) {
        // A second cursor over the same character reaches only handlers
        // that take the cursor and nesting arguments.
        if (id.RollOverCnt != 0 && !fn.IsNull() && fn->GetNumArgs() >= 0 && fn->GetNumArgs() < 2) return handled;
        int pushed = 0;
        if (IsRollEvent(id.Id)) {
            env->Push(GASValue(int(id.RollOverCnt)));
            ++pushed;
        }
        if (id.MouseIndex >= 0 || pushed > 0) {
            env->Push(GASValue(int(id.MouseIndex)));
            ++pushed;
        }
        invoke(pushed);
        env->Drop(unsigned(pushed));
    } else {
        if (id.RollOverCnt != 0) return handled;
        invoke(0);
    }
    return true;
}

bool GMvASCharacter::ExecuteFunction(const GASFunctionRef& function, const std::vector<GASValue>& args)
{
    if (function.IsNull()) return false;
    GASEnvironment* env = GetASEnvironment();
    if (!env) return true;
    GPtr<GMvASCharacter> hold(this);
    for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
    InvokeWithThis(env, function, this, int(args.size()), nullptr);
    env->Drop(unsigned(args.size()));
    return true;
}

bool GMvASCharacter::ExecuteCFunction(GASCFunctionPtr function, const std::vector<GASValue>& args)
{
    if (!function) return false;
    GASEnvironment* env = GetASEnvironment();
    if (!env) return true;
    GPtr<GMvASCharacter> hold(this);
    for (size_t i = args.size(); i-- > 0;) env->Push(args[i]);
    GASValue result;
    function(GASFnCall(&result, this, env, int(args.size()), env->GetTopIndex()));
    env->Drop(unsigned(args.size()));
    return true;
}

void GMvASCharacter::OnFocus(FocusEventType type, GMvASCharacter* other, GMvFocusMovedType)
{
    GASEnvironment* env = GetASEnvironment();
    if (!env) return;
    GASValue member;
    const char* name = type == Focus_Gained ? "onSetFocus" : "onKillFocus";
    if (!GetMemberRaw(env->GetSC(), env->CreateConstString(name), &member)) return;
    const GASFunctionRef fn = member.ToFunction(env);
    if (fn.IsNull()) return;
    GPtr<GMvASCharacter> hold(this);
    GASValue arg = GASValue::Null();
    if (other) arg.SetAsCharacter(other);
    env->Push(arg);
    InvokeWithThis(env, fn, this, 1, name);
    env->Drop(1);
}

void GMvASCharacter::CharacterGetDepth(const GASFnCall& fn)
{
    GMvASCharacter* ch = fn.ThisPtr ? fn.ThisPtr->ToASCharacter() : nullptr;
    if (!ch && fn.Env) ch = fn.Env->GetTarget();
    if (!ch || !fn.Result) return;
    // Script depths sit 16384 below display depths; parked depths are far
    // negative, so the difference is taken wide.
    // A level's root answers the bottom script depth.
    const GMvSprite* sprite = ch->ToSprite();
    const bool levelRoot = !ch->GetParent() && sprite && sprite->GetLevel() >= 0;
    const int64_t depth = levelRoot ? -16384 : int64_t(ch->GetDepth()) - 16384;
    fn.Result->SetInt(depth < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min() : int(depth));
}
