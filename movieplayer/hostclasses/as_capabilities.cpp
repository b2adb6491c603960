#include "movieplayer/hostclasses/as_capabilities.h"

#include "movieplayer/hostclasses/host_class_util.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_object_proto.h"
#include "movieplayer/sound/audio_base.h"

namespace {

constexpr unsigned kAudioStateType = 34;
constexpr unsigned kIMEStateType = 27;
constexpr const char* kVersionText = "LINUX 8,0,0,0";
constexpr const char* kMakerText = "Vintrel Linux";
constexpr const char* kOSText = "Linux";

}  // namespace

GMvCapabilityState GMvReadCapabilities(GMvMovieRoot* root)
{
    GMvCapabilityState state;
    if (!root) return state;
    GPtr<GMvState> audioState = GPtr<GMvState>::Adopt(root->GetStateAddRef(kAudioStateType));
    auto* audio = dynamic_cast<GMvAudioBase*>(audioState.GetPtr());
    if (GSoundRenderer* renderer = audio ? audio->GetRenderer() : nullptr) {
        state.HasRenderer = true;
        unsigned caps = 0;
        state.RenderCaps = renderer->GetRenderCaps(&caps) ? caps : 0;
    }
    GPtr<GMvState> ime = GPtr<GMvState>::Adopt(root->GetStateAddRef(kIMEStateType));
    state.HasIME = ime.GetPtr() != nullptr;
    GViewport view;
    root->GetViewport(&view);
    state.BufferWidth = view.SurfaceWidth;
    state.BufferHeight = view.SurfaceHeight;
    return state;
}

void GMvCapabilitiesEscape(const char* text, std::string* out)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char* p = text; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out->push_back(char(c));
        } else {
            out->push_back('%');
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 0xF]);
        }
    }
}

std::string GMvCapabilitiesServerText(const GMvCapabilityState& s)
{
    const auto tf = [](bool b) { return b ? "t" : "f"; };
    const bool mp3 = s.HasRenderer && !(s.RenderCaps & GMvAudioBase::Cap_NoMP3);
    const bool streaming = s.HasRenderer && !(s.RenderCaps & GMvAudioBase::Cap_NoStreaming);
    std::string out = "A=t";
    out += "&MP3=";
    out += tf(mp3);
    out += "&SA=";
    out += tf(streaming);
    out += "&SV=f&EV=f&IME=";
    out += tf(s.HasIME);
    out += "&AE=f&VE=f&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=";
    GMvCapabilitiesEscape(kVersionText, &out);
    out += "&M=";
    GMvCapabilitiesEscape(kMakerText, &out);
    out += "&R=" + std::to_string(s.BufferWidth) + "x" + std::to_string(s.BufferHeight);
    out += "&DP=72&COL=color&AR=1.0&OS=";
    GMvCapabilitiesEscape(kOSText, &out);
    out += "&L=en&PT=External&AVD=f&LFD=f&WD=f";
    return out;
}

GASString GMvCapabilities_ServerString(GASEnvironment* env)
{
    const std::string text = GMvCapabilitiesServerText(GMvReadCapabilities(env->GetMovieRoot()));
    return env->CreateString(text.c_str());
}

GASCapabilitiesCtorFunction::GASCapabilitiesCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, nullptr)
{
    const GASPropFlags flags(GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly);
    const auto put = [&](const char* name, const GASValue& v) {
        GASCFunctionObject::SetMemberRaw(sc, sc->CreateConstString(name), v, flags);
    };
    for (const char* name : {"avHardwareDisable", "hasAccessibility", "hasAudio", "hasAudioEncoder",
                             "hasEmbeddedVideo", "hasIME", "hasMP3", "hasPrinting", "hasScreenBroadcast",
                             "hasScreenPlayback", "hasStreamingAudio", "hasStreamingVideo", "hasVideoEncoder",
                             "isDebugger", "localFileReadDisable"})
        put(name, GASValue(false));
    put("language", GASValue(sc->CreateConstString("en")));
    put("manufacturer", GASValue(sc->CreateConstString(kMakerText)));
    put("os", GASValue(sc->CreateConstString(kOSText)));
    put("pixelAspectRatio", GASValue(1));
    put("playerType", GASValue(sc->CreateConstString("External")));
    put("screenColor", GASValue(sc->CreateConstString("color")));
    put("screenDPI", GASValue(72));
    put("version", GASValue(sc->CreateConstString(kVersionText)));
    put("windowlessDisable", GASValue(false));
    put("screenResolutionX", GASValue::Unset());
    put("screenResolutionY", GASValue::Unset());
    put("serverString", GASValue::Unset());
}

bool GASCapabilitiesCtorFunction::GetMember(GASEnvironment* env, const GASString& name, GASValue* out)
{
    if (!out) return false;
    enum { ResX, ResY, IME, Audio, MP3, Streaming, Server, None } which = None;
    static const char* const names[] = {"screenResolutionX", "screenResolutionY", "hasIME",      "hasAudio",
                                        "hasMP3",            "hasStreamingAudio", "serverString"};
    for (int i = 0; i < 7; ++i) {
        if (GMvHostNameIs(env, name, names[i])) {
            which = decltype(which)(i);
            break;
        }
    }
    if (which == None || !env) return GASCFunctionObject::GetMember(env, name, out);
    const GMvCapabilityState s = GMvReadCapabilities(env->GetMovieRoot());
    switch (which) {
    case ResX: out->SetInt(s.BufferWidth); break;
    case ResY: out->SetInt(s.BufferHeight); break;
    case IME: out->SetBool(s.HasIME); break;
    case Audio: out->SetBool(s.HasRenderer); break;
    case MP3: out->SetBool(s.HasRenderer && !(s.RenderCaps & GMvAudioBase::Cap_NoMP3)); break;
    case Streaming: out->SetBool(s.HasRenderer && !(s.RenderCaps & GMvAudioBase::Cap_NoStreaming)); break;
    case Server: out->SetString(env->CreateString(GMvCapabilitiesServerText(s).c_str())); break;
    default: break;
    }
    return true;
}

GASFunctionRef GASCapabilitiesCtorFunction::Register(GASGlobalContext* gc)
{
    if (!gc) return GASFunctionRef();
    GASStringContext sc(gc, 8);
    GMemoryHeap* heap = gc->GetHeap();
    GPtr<GASFunctionObject> caps = GPtr<GASFunctionObject>::Adopt(new (heap) GASCapabilitiesCtorFunction(&sc));
    if (!caps) return GASFunctionRef();
    const GASFunctionRef ref(caps.GetPtr());
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(new (heap) GASObjectProto(&sc, gc->GetPrototype(GASBuiltin_Object), ref));
    if (proto) gc->SetPrototype(GASBuiltin_capabilities, proto.GetPtr());
    if (GASObject* package = gc->GetPackageObject(GASScriptClassTable::Pkg_System))
        package->SetMemberRaw(&sc, gc->GetBuiltin(GASBuiltin_capabilities), GASValue(ref));
    return ref;
}
