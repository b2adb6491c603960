// The movie root's side of the host's external calls: host values, the
// script's answer slot and the aliases scripts register for Invoke.
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

// Counts what a managed value holds by the type it carries.
void CountValueObject(GMvValue* value, void* object, bool add)
{
    if (!value || !object) return;
    switch (value->GetType()) {
    case GMvValue::VT_String: {
        auto* node = static_cast<GASStringNode*>(object);
        if (add)
            node->AddRef();
        else
            node->Release();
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

}  // namespace

void GMvMovieRoot::MovieValueInterface::ObjectAddRef(GMvValue* value, void* object)
{
    CountValueObject(value, object, true);
}

void GMvMovieRoot::MovieValueInterface::ObjectRelease(GMvValue* value, void* object)
{
    CountValueObject(value, object, false);
}

void GMvMovieRoot::ASValue2GMvValue(GASEnvironment* env, const GASValue& value, GMvValue* out)
{
    if (!out) return;
    out->Release();
    GMvValue::ObjectInterface* oi = GetValueInterface();
    switch (value.GetType()) {
    case GASValue::UNDEFINED:
    case GASValue::UNSET: out->SetUndefined(); break;
    case GASValue::NULLTYPE: out->SetNull(); break;
    case GASValue::BOOLEAN: out->SetBoolean(value.ToBool(env)); break;
    case GASValue::NUMBER:
    case GASValue::INTEGER: out->SetNumber(value.ToNumber(env)); break;
    case GASValue::OBJECT:
    case GASValue::FUNCTION: {
        GASObject* obj = value.ToObject(env);
        if (!obj) {
            out->SetNull();
            break;
        }
        const bool array = obj->GetObjectType() == GASObjectInterface::Object_Array;
        out->SetManaged(array ? GMvValue::VT_Array : GMvValue::VT_Object, obj, obj, oi);
        break;
    }
    case GASValue::CHARACTER: {
        GMvASCharacter* ch = value.ToASCharacter(env);
        GMvCharacterHandle* handle = ch ? ch->CreateCharacterHandle() : value.GetCharacterHandleRaw();
        if (handle)
            out->SetManaged(GMvValue::VT_DisplayObject, handle, handle, oi);
        else
            out->SetNull();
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
        if (value.GetStringW() && strings)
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
