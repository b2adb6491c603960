// The movie root's side of the host's external calls: host values, the
// script's answer slot and the aliases scripts register for Invoke.
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

// Counts what a managed value of the kind holds.
void CountValueObject(uint32_t kind, void* object, bool add)
{
    if (!object) return;
    switch (GMvValue::ValueType(kind & GMvValue::VTC_TypeMask)) {
    case GMvValue::VT_String: {
        auto* node = static_cast<GASStringNode*>(object);
        if (add)
            node->AddRef();
        else
            node->Release();
        break;
    }
    case GMvValue::VT_StringW: {
        auto* storage = static_cast<GMvMovieRoot::WideStringStorage*>(object);
        if (add)
            ++storage->RefCount;
        else if (--storage->RefCount == 0)
            delete storage;
        break;
    }
    case GMvValue::VT_Object:
    case GMvValue::VT_Array: {
        auto* obj = static_cast<GASObject*>(object);
        if (add)
            obj->AddRef();
        else
            obj->Release();
        break;
    }
    case GMvValue::VT_DisplayObject: {
        auto* handle = static_cast<GMvCharacterHandle*>(object);
        if (add)
            handle->AddRef();
        else
            handle->Release();
        break;
    }
    default: break;
    }
}

// The kind a script value goes to the host as.
GMvValue::ValueType NaturalKind(const GASValue& value)
{
    switch (value.GetType()) {
    case GASValue::UNDEFINED:
    case GASValue::UNSET: return GMvValue::VT_Undefined;
    case GASValue::NULLTYPE: return GMvValue::VT_Null;
    case GASValue::BOOLEAN: return GMvValue::VT_Boolean;
    case GASValue::NUMBER:
    case GASValue::INTEGER: return GMvValue::VT_Number;
    case GASValue::OBJECT:
    case GASValue::FUNCTION: return GMvValue::VT_Object;
    case GASValue::CHARACTER: return GMvValue::VT_DisplayObject;
    default: return GMvValue::VT_String;
    }
}

}  // namespace

void GMvMovieRoot::MovieValueInterface::ObjectAddRef(GMvValue* value, void* object)
{
    if (!value || !object) return;
    ++Values;
    if (!pRoot) return;
    const uint32_t kind = value->GetTypeWord() & GMvValue::VTC_TypeMask;
    CountValueObject(kind, object, true);
    Held& held = HeldObjects[object];
    held.Kind = kind;
    ++held.Count;
}

void GMvMovieRoot::MovieValueInterface::ObjectRelease(GMvValue* value, void* object)
{
    if (!value || !object) return;
    // After Detach the root let go of everything the values held.
    if (pRoot) {
        auto it = HeldObjects.find(object);
        if (it != HeldObjects.end()) {
            if (--it->second.Count == 0) HeldObjects.erase(it);
            CountValueObject(value->GetTypeWord(), object, false);
        }
    }
    if (Values > 0) --Values;
    if (!pRoot && Values == 0) delete this;
}

void GMvMovieRoot::MovieValueInterface::Detach()
{
    std::map<void*, Held> held;
    held.swap(HeldObjects);
    for (const auto& [object, h] : held)
        for (unsigned i = 0; i < h.Count; ++i) CountValueObject(h.Kind, object, false);
    pRoot = nullptr;
    if (Values == 0) delete this;
}

void GMvMovieRoot::MovieValueInterface::ToString(std::string* out, const GMvValue& value) const
{
    out->clear();
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    if (!env) return;
    GASValue v;
    pRoot->GMvValue2ASValue(value, &v);
    const GASString text = v.ToString(env);
    out->assign(text.ToCStr(), text.GetSize());
}

void GMvMovieRoot::ASValue2GMvValue(GASEnvironment* env, const GASValue& value, GMvValue* out)
{
    if (!out) return;
    // A conversion request picks the kind; arrays and unknown kinds cannot
    // be asked for, and leave out as it is.
    const uint32_t word = out->GetTypeWord();
    GMvValue::ValueType kind = NaturalKind(value);
    if (word & GMvValue::VTC_ConvertBit) {
        kind = GMvValue::ValueType(word & GMvValue::VTC_TypeMask);
        if (kind == GMvValue::VT_Array || kind > GMvValue::VT_DisplayObject) return;
    }
    out->Release();
    GMvValue::ObjectInterface* oi = GetValueInterface();
    switch (kind) {
    case GMvValue::VT_Undefined: out->SetUndefined(); break;
    case GMvValue::VT_Null: out->SetNull(); break;
    case GMvValue::VT_Boolean: out->SetBoolean(value.ToBool(env)); break;
    case GMvValue::VT_Number: out->SetNumber(value.ToNumber(env)); break;
    case GMvValue::VT_Object:
    case GMvValue::VT_Array: {
        GASObject* obj = value.ToObject(env);
        if (!obj) {
            out->SetNull();
            break;
        }
        const bool array = obj->GetObjectType() == GASObjectInterface::Object_Array;
        out->SetManaged(array ? GMvValue::VT_Array : GMvValue::VT_Object, obj, obj, oi);
        break;
    }
    case GMvValue::VT_DisplayObject: {
        GMvASCharacter* ch = value.ToASCharacter(env);
        GMvCharacterHandle* handle = ch ? ch->CreateCharacterHandle() : value.GetCharacterHandleRaw();
        if (handle)
            out->SetManaged(GMvValue::VT_DisplayObject, handle, handle, oi);
        else
            out->SetNull();
        break;
    }
    case GMvValue::VT_StringW: {
        auto* storage = new WideStringStorage(value.ToString(env));
        const char* text = storage->Source.ToCStr();
        const char* end = text + storage->Source.GetSize();
        while (text < end) {
            uint32_t code = GUTF8Util::DecodeNextCharBounded(&text, end);
            storage->Chars.push_back(wchar_t(code > 0xFFFE ? 0xFFFD : code));
        }
        storage->Chars.push_back(0);
        out->SetManaged(GMvValue::VT_StringW, storage, storage->Chars.data(), oi);
        // The value holds the one count now.
        CountValueObject(GMvValue::VT_StringW, storage, false);
        break;
    }
    default: {
        // Strings, and whatever else a script holds, go as text.
        const GASString text = value.ToString(env);
        out->SetManaged(GMvValue::VT_String, text.GetNode(), text.ToCStr(), oi);
        break;
    }
    }
}

void GMvMovieRoot::GMvValue2ASValue(const GMvValue& value, GASValue* out)
{
    if (!out) return;
    // Only references this root handed out are taken back as references:
    // another movie's strings are copied, its objects and clips not taken.
    const bool ours = value.IsManaged() && value.GetObjectInterface() == GetValueInterface();
    GASStringManager* strings = pScriptContext ? pScriptContext->GetStringManager() : nullptr;
    if (value.GetTypeWord() & GMvValue::VTC_ConvertBit) return;
    switch (value.GetType()) {
    case GMvValue::VT_Undefined: out->SetUndefined(); break;
    case GMvValue::VT_Null: out->SetNull(); break;
    case GMvValue::VT_Boolean: out->SetBool(value.GetBool()); break;
    case GMvValue::VT_Number: out->SetNumber(value.GetNumber()); break;
    case GMvValue::VT_String:
        if (ours)
            out->SetString(GASString(static_cast<GASStringNode*>(value.GetObjectPtr())));
        else if (value.GetString() && strings)
            out->SetString(strings->CreateString(value.GetString()));
        else
            out->SetNull();
        break;
    case GMvValue::VT_StringW:
        if (ours)
            out->SetString(static_cast<WideStringStorage*>(value.GetObjectPtr())->Source);
        else if (value.GetStringW() && strings)
            out->SetString(GASString(strings->CreateStringNode(value.GetStringW())));
        else
            out->SetNull();
        break;
    case GMvValue::VT_Object:
    case GMvValue::VT_Array:
        if (ours) out->SetAsObject(static_cast<GASObject*>(value.GetObjectPtr()));
        break;
    case GMvValue::VT_DisplayObject:
        if (ours) out->SetAsCharacterHandle(static_cast<GMvCharacterHandle*>(value.GetObjectPtr()));
        break;
    default: break;
    }
}

void GMvMovieRoot::SetExternalInterfaceRetVal(const GMvValue& value)
{
    GMvValue2ASValue(value, &ExternalInterfaceRetVal);
}

void GMvMovieRoot::AddInvokeAlias(const GASString& name, GMvCharacterHandle* handle, GASObject* object,
                                  const GASFunctionRef& function)
{
    if (!InvokeAliases) InvokeAliases = std::make_unique<std::map<std::string, InvokeAliasInfo>>();
    InvokeAliasInfo& alias = (*InvokeAliases)[std::string(name.ToCStr(), name.GetSize())];
    alias.pObject = object;
    alias.pHandle = handle;
    alias.Function = function;
}

const GMvMovieRoot::InvokeAliasInfo* GMvMovieRoot::ResolveInvokeAlias(const char* name) const
{
    if (!InvokeAliases || !name) return nullptr;
    auto it = InvokeAliases->find(name);
    return it == InvokeAliases->end() ? nullptr : &it->second;
}

GASEnvironment* GMvMovieRoot::GetLevel0Environment() const
{
    return pLevelZeroSprite ? pLevelZeroSprite->GetASEnvironment() : nullptr;
}
