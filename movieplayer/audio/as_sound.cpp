#include "movieplayer/audio/as_sound.h"

#include "movieplayer/sound/audio_base.h"
#include "movieplayer/audio/sound_resource.h"
#include "movieplayer/audio/sound_tag_util.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/binding/movie_def.h"

namespace {

const GASSoundProto::FunctionDef SoundFunctionTable[] = {
    {"attachSound", GASSoundProto::Attach},
    {"getPan", GASSoundProto::GetPan},
    {"getTransform", GASSoundProto::GetTransform},
    {"getVolume", GASSoundProto::GetVolume},
    {"setPan", GASSoundProto::SetPan},
    {"setTransform", GASSoundProto::SetTransform},
    {"setVolume", GASSoundProto::SetVolume},
    {"start", GASSoundProto::Start},
    {"stop", GASSoundProto::Stop},
    {nullptr, nullptr},
};

// Loading sounds came with version 6: older movies do not see these.
const GASSoundProto::FunctionDef SoundLoadFunctionTable[] = {
    {"getBytesLoaded", GASSoundProto::GetBytesLoaded},
    {"getBytesTotal", GASSoundProto::GetBytesTotal},
    {"loadSound", GASSoundProto::LoadSound},
    {nullptr, nullptr},
};

// The call's this as a Sound object; any other object is not one.
GASSoundObject* ThisSound(const GASFnCall& fn)
{
    if (!fn.ThisPtr || fn.ThisPtr->GetObjectType() != GASObject::Object_Sound) return nullptr;
    return static_cast<GASSoundObject*>(fn.ThisPtr);
}

GSoundRenderer* GetRenderer(GASEnvironment* env, GPtr<GMvAudioBase>* hold)
{
    *hold = GMvGetRootAudio(env ? env->GetMovieRoot() : nullptr);
    return *hold ? (*hold)->GetRenderer() : nullptr;
}

// The sound resource exported under the name by the target's movie, or null.
GMvSoundResource* FindExportedSound(GASEnvironment* env, const std::string& name, GPtr<GMvResource>* hold)
{
    GMvASCharacter* target = env->GetTarget();
    GMvMovieDefImpl* def = target ? target->GetResourceMovieDef() : nullptr;
    if (!def) return nullptr;
    GMvResourceBindData data;
    if (!def->GetExportedResource(&data, name.c_str())) return nullptr;
    *hold = data.pResource;
    return GMvToSoundResource(hold->GetPtr());
}

// Starts the sample on the sprite for the object, with the sprite's volume and pan.
GSoundChannel* PlayFor(GSoundRenderer* renderer, GSoundSample* sample, GMvSprite* sprite, GASSoundObject* object,
                       GMvSoundResource* resource, int offset, int loops, bool loop)
{
    GPtr<GSoundChannel> channel = GPtr<GSoundChannel>::Adopt(renderer->PlaySample(sample, true));
    if (!channel) return nullptr;
    if (loop) channel->Loop(loops, float(offset), 0.0f);
    channel->SetVolume(sprite->GetRealSoundVolume());
    channel->SetPan(sprite->GetRealSoundPan());
    channel->Pause(false);
    sprite->AddActiveSound(channel.GetPtr(), object, resource);
    return channel.GetPtr();
}

// Calls the object's member function, if it has one, with the arguments.
void CallMember(GASEnvironment* env, GASObject* object, const char* name, const std::vector<GASValue>& args)
{
    GASValue member;
    if (!object->GetMemberRaw(env->GetSC(), name, &member)) return;
    GASFunctionRef function = member.ToFunction(env);
    if (function.IsNull()) return;
    for (auto it = args.rbegin(); it != args.rend(); ++it) env->Push(*it);
    GASValue result;
    function->Invoke(GASFnCall(&result, object, env, int(args.size()), env->GetTopIndex()));
    env->Drop(unsigned(args.size()));
}

}  // namespace

GASSoundObject::~GASSoundObject()
{
    DetachFromTarget();
}

GMvSprite* GASSoundObject::GetSprite() const
{
    if (!pTarget || !pMovieRoot) return nullptr;
    GMvASCharacter* c = pTarget->ResolveCharacter();
    return c ? c->ToSprite() : nullptr;
}

void GASSoundObject::AttachToTarget(GMvSprite* sprite)
{
    if (!sprite) return;
    pTarget = sprite->CreateCharacterHandle();
    sprite->AttachSoundObject(this);
}

void GASSoundObject::DetachFromTarget()
{
    if (GMvSprite* sprite = GetSprite()) sprite->DetachSoundObject(this);
}

void GASSoundObject::Finalize_GC()
{
    DetachFromTarget();
    pSample = nullptr;
    pTarget = nullptr;
    pResource = nullptr;
    GASObject::Finalize_GC();
}

bool GASSoundObject::GetMember(GASEnvironment* env, const GASString& name, GASValue* value)
{
    // Before version 6 both are plain members, undefined until set.
    if (env && env->GetVersion() < 6) return GASObject::GetMember(env, name, value);
    if (name == "position") {
        GMvSprite* sprite = GetSprite();
        value->SetNumber(sprite ? double(sprite->GetActiveSoundPosition(this)) * 1000.0 : 0.0);
        return true;
    }
    if (name == "duration") {
        value->SetNumber(pSample ? double(pSample->GetDuration()) * 1000.0 : 0.0);
        return true;
    }
    return GASObject::GetMember(env, name, value);
}

void GASSoundObject::ExecuteOnSoundComplete()
{
    GMvSprite* sprite = GetSprite();
    // The handler runs where the sprite's own scripts run.
    GASEnvironment* env = sprite ? sprite->GetASEnvironment() : nullptr;
    if (!env) return;
    GPtr<GASObject> self(this);
    CallMember(env, this, "onSoundComplete", {});
}

GASSoundProto::GASSoundProto(GASStringContext* sc, GASObject* proto, GASFunctionObject* constructor)
    : GASPrototype<GASSoundObject>(sc, proto, constructor)
{
    InitFunctionMembers(sc, SoundFunctionTable, GASPropFlags::PropFlag_DontEnum);
    InitFunctionMembers(sc, SoundLoadFunctionTable,
                        GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_HideBelow6);
}

void GASSoundProto::Attach(const GASFnCall& fn)
{
    GASSoundObject* object = ThisSound(fn);
    GPtr<GMvAudioBase> audio;
    GSoundRenderer* renderer = GetRenderer(fn.Env, &audio);
    if (!object || !renderer) return;
    if (fn.NArgs < 1) {
        fn.Env->LogScriptError("Error: Sound.AttachSound needs one Argument (the file name)\n");
        return;
    }
    GPtr<GMvResource> hold;
    GMvSoundResource* resource = FindExportedSound(fn.Env, std::string(fn.Arg(0)->ToString(fn.Env).ToCStr()), &hold);
    if (!resource || !resource->GetSoundInfo()) return;
    object->pSample = resource->GetSoundInfo()->GetSoundSample(renderer);
    object->pResource = resource;
}

namespace {

void BytesOf(const GASFnCall& fn, bool total)
{
    fn.Result->SetUndefined();
    GASSoundObject* object = ThisSound(fn);
    if (!object || object->pResource || !object->pSample) return;
    fn.Result->SetInt(int(total ? object->pSample->GetBytesTotal() : object->pSample->GetBytesLoaded()));
}

}  // namespace

void GASSoundProto::GetBytesLoaded(const GASFnCall& fn)
{
    BytesOf(fn, false);
}

void GASSoundProto::GetBytesTotal(const GASFnCall& fn)
{
    BytesOf(fn, true);
}

void GASSoundProto::GetPan(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASSoundObject* object = ThisSound(fn);
    if (GMvSprite* sprite = object ? object->GetSprite() : nullptr) fn.Result->SetInt(sprite->GetSoundPan());
}

void GASSoundProto::GetVolume(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
    GASSoundObject* object = ThisSound(fn);
    if (GMvSprite* sprite = object ? object->GetSprite() : nullptr) fn.Result->SetInt(sprite->GetSoundVolume());
}

void GASSoundProto::GetTransform(const GASFnCall& fn)
{
    fn.Result->SetUndefined();
}

void GASSoundProto::SetTransform(const GASFnCall&) {}

void GASSoundProto::SetPan(const GASFnCall& fn)
{
    GASSoundObject* object = ThisSound(fn);
    if (!object) return;
    if (fn.NArgs < 1) {
        fn.Env->LogScriptError("Error: Sound.SetPan needs one Argument\n");
        return;
    }
    if (GMvSprite* sprite = object->GetSprite()) sprite->SetSoundPan(fn.Arg(0)->ToInt32(fn.Env));
}

void GASSoundProto::SetVolume(const GASFnCall& fn)
{
    GASSoundObject* object = ThisSound(fn);
    if (!object) return;
    if (fn.NArgs < 1) {
        fn.Env->LogScriptError("Error: Sound.SetVolume needs one Argument\n");
        return;
    }
    if (GMvSprite* sprite = object->GetSprite()) sprite->SetSoundVolume(fn.Arg(0)->ToInt32(fn.Env));
}

void GASSoundProto::Start(const GASFnCall& fn)
{
    GPtr<GMvAudioBase> audio;
    GSoundRenderer* renderer = GetRenderer(fn.Env, &audio);
    GASSoundObject* object = ThisSound(fn);
    GMvSprite* sprite = object ? object->GetSprite() : nullptr;
    if (!renderer || !sprite) return;
    const int offset = fn.NArgs >= 1 ? fn.Arg(0)->ToInt32(fn.Env) : 0;
    int loops = fn.NArgs >= 2 ? fn.Arg(1)->ToInt32(fn.Env) : 1;
    if (loops == 0) loops = 1;
    if (!object->pResource && sprite->IsSoundPlaying(object)) return;
    PlayFor(renderer, object->pSample.GetPtr(), sprite, object, object->pResource.GetPtr(), offset, loops,
            offset > 0 || loops > 0);
}

void GASSoundProto::Stop(const GASFnCall& fn)
{
    GASSoundObject* object = ThisSound(fn);
    GMvSprite* sprite = object ? object->GetSprite() : nullptr;
    if (!sprite) return;
    if (fn.NArgs < 1) {
        sprite->StopActiveSounds();
        return;
    }
    GPtr<GMvResource> hold;
    if (GMvSoundResource* resource = FindExportedSound(fn.Env, std::string(fn.Arg(0)->ToString(fn.Env).ToCStr()), &hold))
        sprite->StopActiveSounds(resource);
}

void GASSoundProto::LoadSound(const GASFnCall& fn)
{
    GASSoundObject* object = ThisSound(fn);
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    GPtr<GMvAudioBase> audio;
    GSoundRenderer* renderer = GetRenderer(fn.Env, &audio);
    GMvSprite* sprite = object ? object->GetSprite() : nullptr;
    if (!root || !renderer || !sprite) return;
    if (fn.NArgs < 1) {
        fn.Env->LogScriptError("Error: Sound.AttachSound needs one Argument (the file name)\n");
        return;
    }
    const std::string name = std::string(fn.Arg(0)->ToString(fn.Env).ToCStr());
    const bool streaming = fn.NArgs >= 2 && fn.Arg(1)->ToBool(fn.Env);

    GPtr<GSoundSample> sample;
    // A script names files below its movie only, like movie data does.
    if (!GMvURLBuilder::IsSafeRelativeName(name.c_str())) {
        fn.Env->LogScriptError("Error: Sound.loadSound refused the file name '%s'\n", name.c_str());
    } else {
        GPtr<GMvLoadStates> states =
            GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(root->GetLoaderImpl(), root->GetStateBag()));
        GString url;
        const GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Regular, GString(name.c_str()),
                                                   GString(root->GetLevel0Path()));
        if (states && states->BuildURL(&url, location))
            sample = GPtr<GSoundSample>::Adopt(renderer->CreateSampleFromFile(url.ToCStr(), streaming));
    }

    GPtr<GASObject> self(object);
    if (sample) {
        object->pResource = nullptr;
        object->pSample = sample;
        if (streaming) PlayFor(renderer, sample.GetPtr(), sprite, object, nullptr, 0, 0, false);
    }
    CallMember(fn.Env, object, "onLoad", {GASValue(bool(sample))});
}

namespace {

// A new Sound object of the environment's movie, with the class prototype.
GASSoundObject* NewSoundObject(GASEnvironment* env)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    // In the movie's heap, so that the movie's memory limit counts it.
    GMvMovieRoot* root = env ? env->GetMovieRoot() : nullptr;
    auto* object = gc ? new (gc->GetHeap()) GASSoundObject(root) : new GASSoundObject(root);
    if (object && gc) object->Set__proto__(env->GetSC(), gc->GetPrototype(GASGlobalContext::Class_Sound));
    return object;
}

}  // namespace

GASObject* GASSoundCtorFunction::CreateNewObject(GASEnvironment* env)
{
    return NewSoundObject(env);
}

void GASSoundCtorFunction::GlobalCtor(const GASFnCall& fn)
{
    GPtr<GASSoundObject> object;
    if (fn.ThisPtr && fn.ThisPtr->GetObjectType() == GASObject::Object_Sound && !fn.ThisPtr->IsBuiltinPrototype())
        object = static_cast<GASSoundObject*>(fn.ThisPtr);
    else
        object = GPtr<GASSoundObject>::Adopt(NewSoundObject(fn.Env));
    if (!object) return;

    GMvSprite* target = nullptr;
    if (fn.NArgs >= 1) {
        GMvASCharacter* c = fn.Arg(0)->ToASCharacter(fn.Env);
        if (c && c->GetObjectType() == GMvASCharacter::Object_Sprite) target = c->ToSprite();
    }
    if (!target && fn.Env && fn.Env->GetMovieRoot()) target = fn.Env->GetMovieRoot()->GetLevelMovie(0);
    object->AttachToTarget(target);
    fn.Result->SetAsObject(object.GetPtr());
}

GASFunctionObject* GASSoundCtorFunction::Register(GASGlobalContext* gc)
{
    GASStringContext sc(gc);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASSoundCtorFunction> ctor = GPtr<GASSoundCtorFunction>::Adopt(new (heap) GASSoundCtorFunction);
    GPtr<GASSoundProto> proto = GPtr<GASSoundProto>::Adopt(
        new (heap) GASSoundProto(&sc, gc->GetPrototype(GASGlobalContext::Class_Object), ctor.GetPtr()));
    ctor->SetMemberRaw(&sc, "prototype", GASValue(static_cast<GASObject*>(proto.GetPtr())), 0);
    gc->SetPrototype(GASGlobalContext::Class_Sound, proto.GetPtr());
    gc->GetGlobal()->SetMemberRaw(&sc, "Sound", GASValue(static_cast<GASObject*>(ctor.GetPtr())), 0);
    return ctor.GetPtr();
}

void GMvRegisterSoundClass(GASGlobalContext* gc, GASStringContext* sc)
{
    if (!gc || gc->IsClassRegistered("Sound")) return;
    gc->AddBuiltinClassRegistry("Sound", GASSoundCtorFunction::Register);
    gc->GetGlobal()->SetMemberRaw(sc, "Sound", GASValue::FunctionName(gc->GetStringManager()->CreateString("Sound")), 0);
}
