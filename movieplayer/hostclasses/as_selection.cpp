#include "movieplayer/hostclasses/as_selection.h"

#include <cstring>
#include <new>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/display/event.h"
#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textfields/edit_text_character.h"

namespace {

struct SelectionOptionName {
    const char* Name;
    GMvMovieRoot::SelectionOption Option;
};
const SelectionOptionName kSelectionOptions[] = {
    {"disableFocusAutoRelease", GMvMovieRoot::Option_DisableFocusAutoRelease},
    {"alwaysEnableArrowKeys", GMvMovieRoot::Option_AlwaysEnableArrowKeys},
    {"alwaysEnableKeyboardPress", GMvMovieRoot::Option_AlwaysEnableKeyboardPress},
    {"disableFocusRolloverEvent", GMvMovieRoot::Option_DisableFocusRolloverEvent},
    {"disableFocusKeys", GMvMovieRoot::Option_DisableFocusKeys},
};
// The option fields: 0 unset, 1 true, 2 false.
constexpr unsigned kOptionTrue = 1, kOptionFalse = 2;

bool SelectionExtensionsOn(const GASEnvironment* env)
{
    const GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    return gc && gc->GetExtensionsState() == GASGlobalContext::Extensions_On;
}

bool SelectionNameIs(const GASString& name, const char* text)
{
    return name.GetSize() == std::strlen(text) && std::strcmp(name.ToCStr(), text) == 0;
}

GMvMovieRoot* SelectionRootOf(const GASFnCall& fn)
{
    return fn.Env ? fn.Env->GetMovieRoot() : nullptr;
}

// The character's path as scripts write it; empty when it has no handle.
GASValue SelectionCharacterPath(GMvASCharacter* ch)
{
    GMvCharacterHandle* handle = ch ? ch->CreateCharacterHandle() : nullptr;
    return handle ? GASValue(handle->GetNamePath()) : GASValue::Null();
}

}  // namespace

const GASNameFunction GASSelectionCtorFunction::StaticFunctionTable[] = {
    {"getBeginIndex", &GASSelectionCtorFunction::GetBeginIndex},
    {"getCaretIndex", &GASSelectionCtorFunction::GetCaretIndex},
    {"getEndIndex", &GASSelectionCtorFunction::GetEndIndex},
    {"getFocus", &GASSelectionCtorFunction::GetFocus},
    {"setFocus", &GASSelectionCtorFunction::SetFocus},
    {"setSelection", &GASSelectionCtorFunction::SetSelection},
    {nullptr, nullptr},
};

GASSelectionCtorFunction::GASSelectionCtorFunction(GASStringContext* sc, GASObject* objectProto)
    : GASObject(sc, objectProto)
{
    GASAsBroadcaster::Initialize(sc, this);
    GASNameFunction::AddConstMembers(
        this, sc, StaticFunctionTable,
        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
}

bool GASSelectionCtorFunction::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                                         const GASPropFlags& flags)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (root && SelectionExtensionsOn(env)) {
        if (SelectionNameIs(name, "modalClip")) {
            GMvASCharacter* ch = value.ToASCharacter(env);
            root->SetModalClip(ch && ch->GetObjectType() == GASObjectInterface::Object_Sprite
                                   ? static_cast<GMvSprite*>(ch)
                                   : nullptr);
            return true;
        }
        for (const SelectionOptionName& o : kSelectionOptions) {
            if (!SelectionNameIs(name, o.Name)) continue;
            root->SetSelectionOption(o.Option, value.ToBool(env) ? kOptionTrue : kOptionFalse);
            return true;
        }
    }
    return GASObject::SetMember(env, name, value, flags);
}

bool GASSelectionCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    if (out && root && SelectionExtensionsOn(env)) {
        struct Native {
            const char* Name;
            GASCFunctionPtr Function;
        };
        static const Native natives[] = {
            {"captureFocus", &GASSelectionCtorFunction::CaptureFocus},
            {"moveFocus", &GASSelectionCtorFunction::MoveFocus},
        };
        for (const Native& n : natives) {
            if (!SelectionNameIs(name, n.Name)) continue;
            GASGlobalContext* gc = env->GetGC();
            GPtr<GASFunctionObject> f = GPtr<GASFunctionObject>::Adopt(
                new (gc ? gc->GetHeap() : nullptr) GASCFunctionObject(env->GetSC(), n.Function));
            if (!f) return false;
            *out = GASValue(GASFunctionRef(f.GetPtr()));
            return true;
        }
        if (SelectionNameIs(name, "modalClip")) {
            *out = GASValue(static_cast<GMvASCharacter*>(root->GetModalClip()));
            return true;
        }
        for (const SelectionOptionName& o : kSelectionOptions) {
            if (!SelectionNameIs(name, o.Name)) continue;
            const unsigned bits = (root->GetFlags() >> unsigned(o.Option)) & 3u;
            if (bits == kOptionTrue || bits == kOptionFalse)
                out->SetBool(bits == kOptionTrue);
            else
                out->SetUndefined();
            return true;
        }
    }
    return GASObject::GetMember(env, name, out);
}

void GASSelectionCtorFunction::GetFocus(const GASFnCall& fn)
{
    fn.Result->SetNull();
    GMvMovieRoot* root = SelectionRootOf(fn);
    const GPtr<GMvASCharacter> f = root ? root->GetFocusedCharacter() : GPtr<GMvASCharacter>();
    if (f) *fn.Result = SelectionCharacterPath(f.GetPtr());
}

void GASSelectionCtorFunction::SetFocus(const GASFnCall& fn)
{
    fn.Result->SetBool(false);
    GMvMovieRoot* root = SelectionRootOf(fn);
    if (fn.NArgs < 1 || !fn.Env || !root) return;
    const GASValue& arg = GMvHostArg(fn, 0);
    GMvASCharacter* target = nullptr;
    if (arg.IsString()) {
        GASValue v;
        if (fn.Env->GetVariable(arg.ToString(fn.Env), &v)) target = v.IsCharacter() ? v.ToASCharacter(fn.Env) : nullptr;
    } else {
        target = arg.ToASCharacter(fn.Env);
    }
    const GPtr<GMvASCharacter> hold(target);
    if (!target) {
        root->SetKeyboardFocusTo(nullptr);
        fn.Result->SetBool(true);
    } else if (target->IsFocusEnabled()) {
        root->SetKeyboardFocusTo(target, true);
        fn.Result->SetBool(true);
    }
}

// The focused text field; null when focus is elsewhere or nowhere.
static GPtr<GMvEditTextCharacter> SelectionFocusedField(const GASFnCall& fn)
{
    GMvMovieRoot* root = SelectionRootOf(fn);
    const GPtr<GMvASCharacter> f = root ? root->GetFocusedCharacter() : GPtr<GMvASCharacter>();
    return GPtr<GMvEditTextCharacter>(dynamic_cast<GMvEditTextCharacter*>(f.GetPtr()));
}

void GASSelectionCtorFunction::SetSelection(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    const GPtr<GMvEditTextCharacter> field = SelectionFocusedField(fn);
    if (!field) return;
    // Fewer than two arguments select everything.
    if (fn.NArgs >= 2)
        field->SetSelection(GMvHostArg(fn, 0).ToInt32(fn.Env), GMvHostArg(fn, 1).ToInt32(fn.Env));
    else
        field->SetSelection(0, 2147483647);
}

void GASSelectionCtorFunction::GetBeginIndex(const GASFnCall& fn)
{
    const GPtr<GMvEditTextCharacter> field = SelectionFocusedField(fn);
    fn.Result->SetNumber(field ? double(field->GetBeginIndex()) : -1.0);
}

void GASSelectionCtorFunction::GetEndIndex(const GASFnCall& fn)
{
    const GPtr<GMvEditTextCharacter> field = SelectionFocusedField(fn);
    fn.Result->SetNumber(field ? double(field->GetEndIndex()) : -1.0);
}

void GASSelectionCtorFunction::GetCaretIndex(const GASFnCall& fn)
{
    const GPtr<GMvEditTextCharacter> field = SelectionFocusedField(fn);
    fn.Result->SetNumber(field ? double(field->GetCaretIndex()) : -1.0);
}

void GASSelectionCtorFunction::CaptureFocus(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = SelectionRootOf(fn);
    if (!root) return;
    const bool show = fn.NArgs >= 1 ? GMvHostArg(fn, 0).ToBool(fn.Env) : true;
    if (!root->GetFocusedCharacter()) root->ActivateFocusCapture();
    const GPtr<GMvASCharacter> f = root->GetFocusedCharacter();
    if (show) {
        if (f && f->IsFocusEnabled()) root->SetKeyboardFocusTo(f.GetPtr());
    } else {
        root->HideFocusRect();
    }
    if (f) *fn.Result = GASValue(f.GetPtr());
}

void GASSelectionCtorFunction::MoveFocus(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GMvMovieRoot* root = SelectionRootOf(fn);
    if (!root || fn.NArgs < 1) return;
    struct Direction {
        const char* Name;
        int16_t Key;
        bool Shift;
    };
    static const Direction directions[] = {
        {"up", 38, false}, {"down", 40, false}, {"left", 37, false},
        {"right", 39, false}, {"tab", 9, false}, {"shifttab", 9, true},
    };
    const GASString dir = GMvHostArg(fn, 0).ToString(fn.Env);
    const Direction* d = nullptr;
    for (const Direction& c : directions)
        if (SelectionNameIs(dir, c.Name)) d = &c;
    if (!d) return;
    GPtr<GMvASCharacter> start;
    if (fn.NArgs >= 2 && !GMvHostArg(fn, 1).IsNullish())
        start = GMvHostArg(fn, 1).ToASCharacter(fn.Env);
    else
        start = root->GetFocusedCharacter();
    const bool includeAll = fn.NArgs >= 3 ? GMvHostArg(fn, 2).ToBool(fn.Env) : false;

    GMvMovieRoot::ProcessFocusKeyInfo info;
    root->InitFocusKeyInfo(&info, includeAll);
    info.CurFocused = start;
    info.CurFocusIdx = -1;
    const GMvMovieRoot::TabOrderArray& order = root->GetTabOrder();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].GetPtr() == start.GetPtr() && start) info.CurFocusIdx = int(i);
    info.ManualFocus = true;
    uint8_t keys = GMvSpecialKeysState::Key_Initialized;
    if (d->Shift) keys |= GMvSpecialKeysState::Key_ShiftPressed;
    root->ProcessFocusKey(d->Key, GMvEvent::KeyDown, GMvSpecialKeysState(keys), &info);
    const GPtr<GMvASCharacter> chosen = info.CurFocused;
    root->FinalizeProcessFocusKey(&info);
    *fn.Result = GASValue(chosen.GetPtr());
}

void GASSelectionCtorFunction::BroadcastOnSetFocus(GASEnvironment* env, GMvASCharacter* oldFocus,
                                                   GMvASCharacter* newFocus)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    GASObject* global = gc ? gc->GetGlobal() : nullptr;
    if (!global) return;
    GASValue v;
    if (!global->GetMemberRaw(env->GetSC(), gc->GetBuiltin(GASBuiltin_Selection), &v)) return;
    GASObject* selection = v.ToObject(env);
    if (!selection) return;
    const GPtr<GASObject> hold(selection);
    env->Push(newFocus ? GASValue(newFocus) : GASValue::Null());
    env->Push(oldFocus ? GASValue(oldFocus) : GASValue::Null());
    GASAsBroadcaster::BroadcastMessage(env, selection, gc->GetBuiltin(GASBuiltin_onSetFocus), 2, env->GetTopIndex());
    env->Drop(2);
}

GASObject* GASSelectionCtorFunction::Make(GASGlobalContext* gc)
{
    if (!gc) return nullptr;
    GASStringContext sc(gc, 8);
    return new (gc->GetHeap()) GASSelectionCtorFunction(&sc, gc->GetPrototype(GASGlobalContext::Class_Object));
}
