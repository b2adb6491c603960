// The host's work on the objects its values refer to: members, method calls,
// array elements, a display object's placement, colour and text, timeline
// jumps and new child clips. A display object is reached through its handle
// each time, so a value outlives its clip safely and follows a clip made
// again under the same path.
#include <climits>
#include <cmath>
#include <cstring>

#include "movieplayer/display/geom_data.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/host_text_field.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_host_calls.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/character/movieclip_object.h"

namespace {

constexpr uint32_t HostEmptyClipId = 0x10001;
constexpr int64_t HostMaxPlacementDepth = 2130706429;
constexpr double HostPi = 3.14159265358979323846;

// A number of twips as an int: NaN as 0, saturated at the ends.
int32_t HostTwips(double twips)
{
    if (std::isnan(twips)) return 0;
    if (twips >= 2147483647.0) return INT32_MAX;
    if (twips <= -2147483648.0) return INT32_MIN;
    return int32_t(twips);
}

GASArrayObject* HostArray(void* data)
{
    auto* obj = static_cast<GASObject*>(data);
    return obj && obj->GetObjectType() == GASObjectInterface::Object_Array ? static_cast<GASArrayObject*>(obj)
                                                                           : nullptr;
}

GASObject* HostObject(void* data)
{
    return static_cast<GASObject*>(data);
}

// What one call works on: the live character (held for the call) or the
// object itself.
struct HostTarget {
    GPtr<GMvASCharacter> Character;
    GPtr<GASObject> Object;
    GASObjectInterface* Interface = nullptr;
};

bool HostResolve(void* data, bool isDisplayObject, HostTarget* out)
{
    if (!data) return false;
    if (isDisplayObject) {
        out->Character = static_cast<GMvCharacterHandle*>(data)->ResolveCharacter();
        out->Interface = out->Character.GetPtr();
    } else {
        out->Object = HostObject(data);
        out->Interface = out->Object.GetPtr();
    }
    return out->Interface != nullptr;
}

GPtr<GMvASCharacter> HostCharacter(void* data)
{
    return data ? GPtr<GMvASCharacter>(static_cast<GMvCharacterHandle*>(data)->ResolveCharacter())
                : GPtr<GMvASCharacter>();
}

// A text field's direct paths, or null for any other character.
GMvHostTextField* HostTextField(GMvASCharacter* ch)
{
    return ch && ch->GetObjectType() == GASObjectInterface::Object_TextField ? dynamic_cast<GMvHostTextField*>(ch)
                                                                              : nullptr;
}

// A position in pixels as twips rounded half away from zero; NaN as 0 and
// infinities as 0, as for clips.
int32_t HostRoundedTwips(double pixels)
{
    return std::isinf(pixels) ? 0 : HostTwips(std::round(pixels * 20.0));
}

// The script depth the host asks for, as a placement depth; a negative one
// lands just above the topmost child (script depth 0 at least).
int64_t HostPlacementDepth(GMvSprite* sprite, int depth)
{
    if (depth >= 0) return int64_t(depth) + GMvScriptDepthOffset;
    const int64_t top = sprite->GetDisplayList().GetLargestDepthInUse();
    const int64_t free = top - (GMvScriptDepthOffset - 1);
    return (free > 0 ? free : 0) + GMvScriptDepthOffset;
}

}  // namespace

// Members

bool GMvMovieRoot::MovieValueInterface::HasMember(void* data, const char* name, bool isDisplayObject) const
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    HostTarget t;
    if (!env || !name || !HostResolve(data, isDisplayObject, &t)) return false;
    GASValue v;
    return t.Interface->GetMember(env, env->CreateString(name), &v);
}

bool GMvMovieRoot::MovieValueInterface::GetMember(void* data, const char* name, GMvValue* out,
                                                  bool isDisplayObject) const
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    HostTarget t;
    GASValue v;
    if (!env || !name || !HostResolve(data, isDisplayObject, &t) || !env->GetMember(t.Interface, env->CreateString(name), &v)) {
        if (out) out->SetUndefined();
        return false;
    }
    if (out) pRoot->ASValue2GMvValue(env, v, out);
    return true;
}

bool GMvMovieRoot::MovieValueInterface::SetMember(void* data, const char* name, const GMvValue& value,
                                                  bool isDisplayObject)
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    HostTarget t;
    if (!env || !name || !HostResolve(data, isDisplayObject, &t)) return false;
    GASValue v;
    pRoot->GMvValue2ASValue(value, &v);
    return t.Interface->SetMember(env, env->CreateString(name), v, GASPropFlags());
}

bool GMvMovieRoot::MovieValueInterface::DeleteMember(void* data, const char* name, bool isDisplayObject)
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    HostTarget t;
    if (!env || !name || !HostResolve(data, isDisplayObject, &t)) return false;
    return t.Interface->DeleteMember(env->GetSC(), env->CreateString(name));
}

bool GMvMovieRoot::MovieValueInterface::Invoke(void* data, GMvValue* result, const char* name, const GMvValue* args,
                                               unsigned count, bool isDisplayObject)
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    HostTarget t;
    if (!env || !name || !HostResolve(data, isDisplayObject, &t)) return false;
    GASValue method;
    if (!t.Interface->GetMemberRaw(env->GetSC(), env->CreateString(name), &method)) return false;
    if (!args) count = 0;
    unsigned pushed = 0;
    for (unsigned i = count; i-- > 0;) {
        GASValue v;
        pRoot->GMvValue2ASValue(args[i], &v);
        if (!env->Push(v)) break;
        ++pushed;
    }
    GASValue ret;
    const bool called =
        pushed == count && GAS_Invoke(method, &ret, t.Interface, env, int(count), env->GetTopIndex(), name);
    env->Drop(pushed);
    if (result) {
        if (!called) ret.SetUndefined();
        pRoot->ASValue2GMvValue(env, ret, result);
    }
    return called;
}

namespace {

class HostMemberVisitor : public GASObjectInterface::MemberVisitor {
public:
    HostMemberVisitor(GMvMovieRoot* root, GASEnvironment* env, GMvValue::ObjectInterface::ObjVisitor* visitor)
        : pRoot(root), pEnv(env), pVisitor(visitor)
    {
    }
    void Visit(const GASString& name, const GASValue& value, uint8_t flags) override
    {
        if (flags & GASPropFlags::PropFlag_DontEnum) return;
        GMvValue v;
        pRoot->ASValue2GMvValue(pEnv, value, &v);
        pVisitor->Visit(name.ToCStr(), v);
    }

private:
    GMvMovieRoot* pRoot;
    GASEnvironment* pEnv;
    GMvValue::ObjectInterface::ObjVisitor* pVisitor;
};

}  // namespace

void GMvMovieRoot::MovieValueInterface::VisitMembers(void* data, ObjVisitor* visitor, bool isDisplayObject) const
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    HostTarget t;
    if (!env || !visitor || !HostResolve(data, isDisplayObject, &t)) return;
    HostMemberVisitor adapter(pRoot, env, visitor);
    t.Interface->VisitMembers(env->GetSC(), &adapter,
                               GASObjectInterface::VisitMember_Prototype | GASObjectInterface::VisitMember_ChildClips);
}

// Arrays

unsigned GMvMovieRoot::MovieValueInterface::GetArraySize(void* data) const
{
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    return a ? unsigned(a->GetElementCount()) : 0;
}

bool GMvMovieRoot::MovieValueInterface::SetArraySize(void* data, unsigned size)
{
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    return a && size <= unsigned(INT_MAX) && a->Resize(int(size));
}

bool GMvMovieRoot::MovieValueInterface::GetElement(void* data, unsigned index, GMvValue* out) const
{
    if (out) out->SetUndefined();
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    if (!a || !env || index >= unsigned(a->GetElementCount())) return false;
    const GASValue* v = a->ElementAt(int(index));
    if (!v) return false;
    if (out) pRoot->ASValue2GMvValue(env, *v, out);
    return true;
}

bool GMvMovieRoot::MovieValueInterface::SetElement(void* data, unsigned index, const GMvValue& value)
{
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    if (!a || index >= unsigned(INT_MAX)) return false;
    GASValue v;
    pRoot->GMvValue2ASValue(value, &v);
    return a->SetElementSafe(int(index), v);
}

void GMvMovieRoot::MovieValueInterface::VisitElements(void* data, ArrVisitor* visitor, unsigned index, int count) const
{
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    if (!a || !env || !visitor) return;
    const unsigned length = unsigned(a->GetElementCount());
    if (index >= length) return;
    const uint64_t wanted = count < 0 ? length : uint64_t(index) + unsigned(count);
    const unsigned end = unsigned(wanted < length ? wanted : length);
    GMvValue v;
    for (unsigned i = index; i < end && i < unsigned(a->GetElementCount()); ++i) {
        const GASValue* e = a->ElementAt(int(i));
        if (e)
            pRoot->ASValue2GMvValue(env, *e, &v);
        else
            v.SetUndefined();
        visitor->Visit(i, v);
    }
}

bool GMvMovieRoot::MovieValueInterface::PushBack(void* data, const GMvValue& value)
{
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    if (!a) return false;
    GASValue v;
    pRoot->GMvValue2ASValue(value, &v);
    return a->PushBack(v);
}

bool GMvMovieRoot::MovieValueInterface::PopBack(void* data, GMvValue* out)
{
    if (out) out->SetUndefined();
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    if (!a || !env || a->GetElementCount() == 0) return false;
    if (out)
        if (const GASValue* last = a->ElementAt(a->GetElementCount() - 1)) pRoot->ASValue2GMvValue(env, *last, out);
    a->PopBack();
    return true;
}

bool GMvMovieRoot::MovieValueInterface::RemoveElements(void* data, unsigned index, int count)
{
    GASArrayObject* a = pRoot ? HostArray(data) : nullptr;
    if (!a) return false;
    const unsigned length = unsigned(a->GetElementCount());
    if (index >= length) return false;
    const unsigned n = length - index;
    const unsigned take = count < 0 || unsigned(count) > n ? n : unsigned(count);
    a->RemoveElements(int(index), int(take));
    return true;
}

// Display objects

bool GMvMovieRoot::MovieValueInterface::GetDisplayInfo(void* data, GMvValue::DisplayInfo* out) const
{
    GPtr<GMvASCharacter> ch = pRoot ? HostCharacter(data) : GPtr<GMvASCharacter>();
    if (!ch || !out) return false;
    if (GMvHostTextField* field = HostTextField(ch.GetPtr())) {
        field->GetPosition(out);
        return true;
    }
    GMvGeomData g;
    ch->GetGeomData(g);
    out->X = double(g.X) / 20.0;
    out->Y = double(g.Y) / 20.0;
    out->Rotation = g.Rotation;
    out->XScale = g.XScale;
    out->YScale = g.YScale;
    out->Alpha = double(ch->Cxform.M[GRenderer::Cxform::A][0]) * 100.0;
    out->Visible = ch->GetVisible();
    out->SetFlags |= GMvValue::DisplayInfo::V_All;
    return true;
}

bool GMvMovieRoot::MovieValueInterface::SetDisplayInfo(void* data, const GMvValue::DisplayInfo& input)
{
    GPtr<GMvASCharacter> ch = pRoot ? HostCharacter(data) : GPtr<GMvASCharacter>();
    if (!ch) return false;
    using DisplayInfo = GMvValue::DisplayInfo;
    DisplayInfo info = input;
    const uint8_t f = info.SetFlags;
    if ((f & DisplayInfo::V_Alpha) && !std::isnan(info.Alpha)) {
        ch->Cxform.M[GRenderer::Cxform::A][0] = float(info.Alpha / 100.0);
        ch->UpdateAlphaFlag();
        ch->SetAcceptAnimMoves(false);
        ch->SetDirtyFlag();
    }
    if (f & DisplayInfo::V_Visible) ch->SetVisible(info.Visible);
    constexpr uint8_t geometry = DisplayInfo::V_X | DisplayInfo::V_Y | DisplayInfo::V_Rotation |
                                 DisplayInfo::V_XScale | DisplayInfo::V_YScale;
    if (!(f & geometry)) return true;
    GMvHostTextField* field = HostTextField(ch.GetPtr());
    if (field && (f & (DisplayInfo::V_Rotation | DisplayInfo::V_XScale | DisplayInfo::V_YScale)))
        field->SetNeedToUpdateGeomData();
    ch->SetAcceptAnimMoves(false);
    GMatrix2D m = ch->Matrix;
    // A field is placed by its text rectangle's corner.
    if (field && (f & (DisplayInfo::V_X | DisplayInfo::V_Y))) field->TransformToTextRectSpace(&info);
    GMvGeomData g;
    ch->GetGeomData(g);
    if (f & (DisplayInfo::V_Rotation | DisplayInfo::V_XScale | DisplayInfo::V_YScale)) {
        GMatrix2D t = g.OrigMatrix;
        t.M[0][2] = m.M[0][2];
        t.M[1][2] = m.M[1][2];
        const double r0 = t.GetRotation();
        double sx0 = t.GetXScale();
        double sy0 = t.GetYScale();
        double sx = g.XScale / 100.0;
        double sy = g.YScale / 100.0;
        double r = g.Rotation * HostPi / 180.0;
        if ((f & DisplayInfo::V_Rotation) && !std::isnan(info.Rotation)) {
            double d = std::fmod(info.Rotation, 360.0);
            if (d > 180.0) d -= 360.0;
            if (d < -180.0) d += 360.0;
            g.Rotation = d;
            r = d * HostPi / 180.0;
        }
        const auto scale = [](bool flagged, double percent, double* record, double* s, double* s0) {
            if (!flagged) return;
            const double want = percent / 100.0;
            if (!std::isfinite(want) || want == *s) return;
            *record = percent;
            if (*s0 == 0 || want > 1e16) {
                *s = 0;
                *s0 = 1;
            } else {
                *s = want;
            }
        };
        scale(f & DisplayInfo::V_XScale, info.XScale, &g.XScale, &sx, &sx0);
        scale(f & DisplayInfo::V_YScale, info.YScale, &g.YScale, &sy, &sy0);
        // A reference matrix without scale gives nothing to measure from.
        m = t;
        GMvMatrixScaleAndRotate2x2(m, float(sx0 != 0 ? sx / sx0 : 0.0), float(sy0 != 0 ? sy / sy0 : 0.0),
                                   float(r - r0));
    }
    if ((f & DisplayInfo::V_X) && !std::isnan(info.X)) {
        g.X = std::isinf(info.X) ? 0 : HostTwips(std::floor(info.X * 20.0));
        m.M[0][2] = float(g.X);
    }
    if ((f & DisplayInfo::V_Y) && !std::isnan(info.Y)) {
        g.Y = std::isinf(info.Y) ? 0 : HostTwips(std::floor(info.Y * 20.0));
        m.M[1][2] = float(g.Y);
    }
    if (m.IsValid()) {
        ch->Matrix = m;
        ch->SetDirtyFlag();
    }
    // A field keeps its position rounded rather than floored.
    if (field && (f & DisplayInfo::V_X) && !std::isnan(info.X)) g.X = HostRoundedTwips(info.X);
    if (field && (f & DisplayInfo::V_Y) && !std::isnan(info.Y)) g.Y = HostRoundedTwips(info.Y);
    ch->SetGeomData(g);
    return true;
}

bool GMvMovieRoot::MovieValueInterface::GetDisplayMatrix(void* data, GMatrix2D* out) const
{
    GPtr<GMvASCharacter> ch = pRoot ? HostCharacter(data) : GPtr<GMvASCharacter>();
    if (!ch || !out) return false;
    *out = ch->Matrix;
    out->M[0][2] /= 20.0f;
    out->M[1][2] /= 20.0f;
    return true;
}

bool GMvMovieRoot::MovieValueInterface::SetDisplayMatrix(void* data, const GMatrix2D& matrix)
{
    GPtr<GMvASCharacter> ch = pRoot ? HostCharacter(data) : GPtr<GMvASCharacter>();
    if (!ch || !matrix.IsValid()) return false;
    GMatrix2D m = matrix;
    m.M[0][2] *= 20.0f;
    m.M[1][2] *= 20.0f;
    if (!m.IsValid()) return false;
    GMvGeomData g;
    ch->GetGeomData(g);
    ch->Matrix = m;
    g.X = HostTwips(std::trunc(double(m.M[0][2])));
    g.Y = HostTwips(std::trunc(double(m.M[1][2])));
    g.XScale = double(m.GetXScale()) * 100.0;
    g.YScale = double(m.GetYScale()) * 100.0;
    g.Rotation = double(m.GetRotation()) * 180.0 / HostPi;
    ch->SetGeomData(g);
    ch->SetDirtyFlag();
    return true;
}

bool GMvMovieRoot::MovieValueInterface::GetCxform(void* data, GRenderer::Cxform* out) const
{
    GPtr<GMvASCharacter> ch = pRoot ? HostCharacter(data) : GPtr<GMvASCharacter>();
    if (!ch || !out) return false;
    *out = ch->Cxform;
    return true;
}

bool GMvMovieRoot::MovieValueInterface::SetCxform(void* data, const GRenderer::Cxform& cxform)
{
    GPtr<GMvASCharacter> ch = pRoot ? HostCharacter(data) : GPtr<GMvASCharacter>();
    if (!ch) return false;
    ch->Cxform = cxform;
    ch->UpdateAlphaFlag();
    ch->SetAcceptAnimMoves(false);
    ch->SetDirtyFlag();
    return true;
}

// Text: a text field gives and takes it directly; any other character
// through its "text" or "htmlText" member.

bool GMvMovieRoot::MovieValueInterface::GetText(void* data, GMvValue* out, bool html) const
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    GPtr<GMvASCharacter> ch = env ? HostCharacter(data) : GPtr<GMvASCharacter>();
    if (GMvHostTextField* field = HostTextField(ch.GetPtr())) {
        if (out) pRoot->ASValue2GMvValue(env, GASValue(field->GetText(env, html)), out);
        return true;
    }
    return GetMember(data, html ? "htmlText" : "text", out, true);
}

namespace {

// A text field takes the text directly; anything else through its text
// members (setMember(name, value)).
template <class Char, class SetMemberFn>
bool SetHostText(GMvASCharacter* ch, const Char* text, bool html, SetMemberFn setMember)
{
    if (!text) return false;
    if (GMvHostTextField* field = HostTextField(ch)) {
        field->SetText(text, html);
        return true;
    }
    return setMember(html ? "htmlText" : "text", GMvValue(text));
}

}  // namespace

bool GMvMovieRoot::MovieValueInterface::SetText(void* data, const char* text, bool html)
{
    GPtr<GMvASCharacter> ch = pRoot && text ? HostCharacter(data) : GPtr<GMvASCharacter>();
    return SetHostText(ch.GetPtr(), text, html,
                       [&](const char* name, const GMvValue& value) { return SetMember(data, name, value, true); });
}

bool GMvMovieRoot::MovieValueInterface::SetText(void* data, const wchar_t* text, bool html)
{
    GPtr<GMvASCharacter> ch = pRoot && text ? HostCharacter(data) : GPtr<GMvASCharacter>();
    return SetHostText(ch.GetPtr(), text, html,
                       [&](const char* name, const GMvValue& value) { return SetMember(data, name, value, true); });
}

// Timeline

bool GMvMovieRoot::MovieValueInterface::GotoAndPlay(void* data, const char* frame, bool stop)
{
    GPtr<GMvASCharacter> ch = pRoot && frame ? HostCharacter(data) : GPtr<GMvASCharacter>();
    GMvSprite* sprite = ch ? ch->ToSprite() : nullptr;
    if (!sprite || !sprite->GotoLabeledFrame(frame, 0)) return false;
    sprite->SetPlayState(stop ? GMvSprite::Stopped : GMvSprite::Playing);
    return true;
}

bool GMvMovieRoot::MovieValueInterface::GotoAndPlay(void* data, unsigned frame, bool stop)
{
    GPtr<GMvASCharacter> ch = pRoot ? HostCharacter(data) : GPtr<GMvASCharacter>();
    GMvSprite* sprite = ch ? ch->ToSprite() : nullptr;
    if (!sprite) return false;
    sprite->GotoFrame(frame > 0 ? frame - 1 : 0);
    sprite->SetPlayState(stop ? GMvSprite::Stopped : GMvSprite::Playing);
    return true;
}

// New children

bool GMvMovieRoot::MovieValueInterface::CreateEmptyMovieClip(void* data, GMvValue* out, const char* instanceName,
                                                             int depth)
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    GPtr<GMvASCharacter> ch = env ? HostCharacter(data) : GPtr<GMvASCharacter>();
    GMvSprite* sprite = ch ? ch->ToSprite() : nullptr;
    if (!sprite) return false;
    const int64_t placement = HostPlacementDepth(sprite, depth);
    if (placement > HostMaxPlacementDepth) return false;
    GMvCharPosInfo pos(HostEmptyClipId, int(placement), true, GRenderer::Cxform(), true, GMatrix2D(), 0, 0, false,
                       GRenderer::Blend_None);
    GMvCharacter* made = sprite->AddDisplayObject(pos, env->CreateString(instanceName ? instanceName : ""), nullptr,
                                                  nullptr, 0xFFFFFFFFu, GMvSprite::AddFlag_Replace, nullptr, nullptr);
    // Nothing placed is a failure, not a success with an empty result.
    if (!made) return false;
    made->SetAcceptAnimMoves(false);
    if (out && made->IsScriptCharacter()) {
        GASValue v;
        v.SetAsCharacter(static_cast<GMvASCharacter*>(made));
        pRoot->ASValue2GMvValue(env, v, out);
    }
    return true;
}

bool GMvMovieRoot::MovieValueInterface::AttachMovie(void* data, GMvValue* out, const char* symbolName,
                                                    const char* instanceName, int depth, const GMvValue* initObject)
{
    GASEnvironment* env = pRoot ? pRoot->GetLevel0Environment() : nullptr;
    GPtr<GMvASCharacter> ch = env && symbolName ? HostCharacter(data) : GPtr<GMvASCharacter>();
    GMvSprite* sprite = ch ? ch->ToSprite() : nullptr;
    if (!sprite) return false;
    GMvSpriteRoot* root = sprite->GetSpriteRoot();
    GMvLog* log = root ? root->GetSpriteLog() : nullptr;
    const std::string path = sprite->GetAbsolutePath();
    GMvSpriteRoot::CreateInfo info;
    uint32_t id = 0;
    const GMvSpriteRoot::ExportLookup found =
        root ? root->GetExportedCreateInfo(sprite->GetResourceMovieDef(), symbolName, &info, &id)
             : GMvSpriteRoot::Export_NotFound;
    if (found == GMvSpriteRoot::Export_NotFound) {
        if (log)
            log->LogScriptWarning("Error: %s.attachMovie() failed - export name \"%s\" is not found.\n", path.c_str(),
                                  symbolName);
        return false;
    }
    if (found != GMvSpriteRoot::Export_Found || !info.pCharDef) {
        if (log)
            log->LogScriptWarning("Error: %s.attachMovie() failed - \"%s\" is not a movieclip.\n", path.c_str(),
                                  symbolName);
        return false;
    }
    const int64_t placement = HostPlacementDepth(sprite, depth);
    if (placement > HostMaxPlacementDepth) {
        if (log)
            log->LogScriptWarning("Error: %s.attachMovie(\"%s\") failed - depth (%d) must be >= 0\n", path.c_str(),
                                  symbolName, int(placement > INT_MAX ? INT_MAX : placement));
        return false;
    }
    GASValue init;
    if (initObject) pRoot->GMvValue2ASValue(*initObject, &init);
    const GASObjectInterface* initMembers = initObject ? init.ToObjectInterface(env) : nullptr;
    GMvCharPosInfo pos(id, int(placement), true, GRenderer::Cxform(), true, GMatrix2D(), 0, 0, false,
                       GRenderer::Blend_None);
    GMvCharacter* made =
        sprite->AddDisplayObject(pos, env->CreateString(instanceName ? instanceName : ""), nullptr, initMembers,
                                 0xFFFFFFFFu, GMvSprite::AddFlag_Replace, &info, nullptr);
    if (!made) return true;
    made->SetAcceptAnimMoves(false);
    GASEnvironment* own = sprite->GetASEnvironment();
    if (out && made->IsScriptCharacter() && own && own->GetVersion() > 5) {
        GASValue v;
        v.SetAsCharacter(static_cast<GMvASCharacter*>(made));
        pRoot->ASValue2GMvValue(env, v, out);
    }
    return true;
}
