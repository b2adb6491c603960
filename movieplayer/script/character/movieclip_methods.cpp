// The native methods of the MovieClip prototype. Each works on the sprite it
// is called on (or the environment's target without a this) and leaves the
// result undefined whenever it does nothing.
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <strings.h>
#include <string>

#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/script/character/sprite_drawing.h"
#include "movieplayer/script/as_global_context.h"

GMvSprite* GMv_MovieClipMethodTarget(const GASFnCall& fn)
{
    if (fn.ThisPtr) {
        if (fn.ThisPtr->GetObjectType() != GASObjectInterface::Object_Sprite) return nullptr;
        GMvASCharacter* ch = fn.ThisPtr->ToASCharacter();
        return ch ? ch->ToSprite() : nullptr;
    }
    GMvASCharacter* target = fn.Env ? fn.Env->GetTarget() : nullptr;
    return target ? target->ToSprite() : nullptr;
}

const GASValue& GMv_MovieClipArg(const GASFnCall& fn, int i)
{
    static const GASValue undefined;
    const GASValue* v = i < fn.NArgs ? fn.Arg(i) : nullptr;
    return v ? *v : undefined;
}

namespace {

constexpr uint32_t EmptyMovieClipId = 0x10001;
constexpr uint32_t EmptyTextFieldId = 0x10002;
constexpr unsigned AllFramesCreate = 0xFFFFFFFFu;
// A one-image movie shows its image as character 1 at depth 1.
constexpr uint32_t ImageMovieShapeId = 1;
constexpr int ImageMovieShapeDepth = 1;

unsigned ClipVersion(const GMvSprite* clip, const GASFnCall& fn)
{
    const unsigned v = clip->GetDef() ? clip->GetDef()->GetVersion() : 0;
    return v ? v : (fn.Env ? fn.Env->GetVersion() : 8);
}

GMvLog* ClipLog(const GMvSprite* clip)
{
    return clip->GetSpriteRoot() ? clip->GetSpriteRoot()->GetSpriteLog() : nullptr;
}

void SetCharacterResult(const GASFnCall& fn, GMvCharacter* ch)
{
    if (!fn.Result) return;
    if (ch && ch->IsScriptCharacter())
        fn.Result->SetAsCharacter(static_cast<GMvASCharacter*>(ch));
    else
        fn.Result->SetAsCharacterHandle(nullptr);
}

void PendingMethod(const GASFnCall& fn, const char* method)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (clip && clip->GetSpriteRoot()) clip->GetSpriteRoot()->OnPendingClipMethod(clip, method, fn.NArgs);
}

// The timeline and frame a goto argument names from the clip; null when
// it names none.
GMvSprite* GotoArgFrame(GMvSprite* clip, const GASFnCall& fn, unsigned* frame)
{
    GASEnvironment* env = fn.Env ? fn.Env : clip->GetASEnvironment();
    GMvASCharacter* target = nullptr;
    // The methods take any other value by its number.
    const GASValue& arg = GMv_MovieClipArg(fn, 0);
    const bool numbered = arg.IsString() || arg.IsNumber() || arg.GetType() == GASValue::OBJECT ||
                          arg.GetType() == GASValue::FUNCTION;
    if (!GASResolveFrameArgument(env, clip, numbered ? arg : GASValue(arg.ToNumber(env)), &target, frame))
        return nullptr;
    return target ? target->ToSprite() : nullptr;
}

void Play(const GASFnCall& fn)
{
    if (GMvSprite* clip = GMv_MovieClipMethodTarget(fn)) clip->SetPlayState(GMvSprite::Playing);
}

void Stop(const GASFnCall& fn)
{
    if (GMvSprite* clip = GMv_MovieClipMethodTarget(fn)) clip->SetPlayState(GMvSprite::Stopped);
}

void GotoAndPlayOrStop(const GASFnCall& fn, bool stop)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    if (fn.NArgs < 1) {
        if (GMvLog* log = ClipLog(clip))
            log->LogScriptError("Error: %s, %s needs one arg\n", clip->GetAbsolutePath().c_str(),
                                stop ? "GMv_SpriteGotoAndStop" : "GMv_SpriteGotoAndPlay");
        return;
    }
    unsigned frame = 0;
    GMvSprite* timeline = GotoArgFrame(clip, fn, &frame);
    if (!timeline) return;
    timeline->GotoFrame(frame);
    timeline->SetPlayState(stop ? GMvSprite::Stopped : GMvSprite::Playing);
}

void GotoAndPlay(const GASFnCall& fn)
{
    GotoAndPlayOrStop(fn, false);
}

void GotoAndStop(const GASFnCall& fn)
{
    GotoAndPlayOrStop(fn, true);
}

void NextFrame(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    const unsigned current = clip->GetCurrentFrame();
    if (current + 1 < clip->GetLoadingFrame()) clip->GotoFrame(current + 1);
    clip->SetPlayState(GMvSprite::Stopped);
}

void PrevFrame(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    const unsigned current = clip->GetCurrentFrame();
    if (current > 0) clip->GotoFrame(current - 1);
    clip->SetPlayState(GMvSprite::Stopped);
}

// Loaded: the nearest root node's count, what the load of that movie
// reported; total: the file size of the clip's movie. A clip made empty
// has none of either.
void GetBytes(const GASFnCall& fn, bool loaded)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || !fn.Result) return;
    uint32_t bytes = 0;
    if (clip->IsMadeEmpty())
        bytes = 0;
    else if (loaded)
        bytes = clip->GetBytesLoaded();
    else if (GMvSpriteRoot* root = clip->GetSpriteRoot())
        bytes = root->GetMovieBytes(clip->GetResourceMovieDef(), false);
    fn.Result->SetInt(bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : int(bytes));
}

void GetBytesLoaded(const GASFnCall& fn)
{
    GetBytes(fn, true);
}

void GetBytesTotal(const GASFnCall& fn)
{
    GetBytes(fn, false);
}

// Every edge of a clip with no content in newer movies: the largest twip
// coordinate. In the clip's own space it is given as it is; in any other
// it is carried as a float, which rounds it up to 2^27.
constexpr int32_t NoBoundsTwips = 0x7FFFFFF;

void BoundsOf(const GASFnCall& fn, bool rect)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || !fn.Result || !fn.Env) return;
    GMvCharacter* space = clip;
    if (fn.NArgs > 0) {
        GMvASCharacter* ch = GMv_MovieClipArg(fn, 0).ToASCharacter(fn.Env);
        space = ch;
    }
    GMvSprite* spaceSprite =
        space && space->IsScriptCharacter() ? static_cast<GMvASCharacter*>(space)->ToSprite() : nullptr;
    // Twips: xMin, xMax, yMin, yMax.
    double edges[4] = {0, 0, 0, 0};
    if (spaceSprite) {
        const GRect<float> local = rect ? clip->GetRectBounds(GMatrix2D()) : clip->GetBounds(GMatrix2D());
        // Content of any extent has an area: an empty box is no content.
        const bool none = !(local.Left < local.Right) || !(local.Top < local.Bottom);
        if (none && clip->GetClipVersion() >= GMvClipDefaultsVersion) {
            const double edge = spaceSprite == clip ? double(NoBoundsTwips) : double(float(NoBoundsTwips));
            for (double& e : edges) e = edge;
        } else {
            GMatrix2D m;
            if (spaceSprite != clip) {
                GMatrix2D inverse;
                inverse.SetInverse(spaceSprite->GetWorldMatrix());
                m = inverse;
                m.Prepend(clip->GetWorldMatrix());
            }
            GRect<float> box(0, 0, 0, 0);
            m.EncloseTransform(&box, local);
            edges[0] = double(box.Left);
            edges[1] = double(box.Right);
            edges[2] = double(box.Top);
            edges[3] = double(box.Bottom);
        }
    }
    GPtr<GASObject> out = GPtr<GASObject>::Adopt(new (fn.Env->GetGC()->GetHeap()) GASObject(fn.Env));
    if (!out) return;
    GASStringContext* sc = fn.Env->GetSC();
    const char* const names[4] = {"xMin", "xMax", "yMin", "yMax"};
    for (int i = 0; i < 4; ++i) out->SetMemberRaw(sc, names[i], GASValue(edges[i] / 20.0));
    fn.Result->SetAsObject(out.GetPtr());
}

void GetBounds(const GASFnCall& fn)
{
    BoundsOf(fn, false);
}

void GetRect(const GASFnCall& fn)
{
    BoundsOf(fn, true);
}

void ConvertPoint(const GASFnCall& fn, bool toGlobal)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 1 || !fn.Env) return;
    GASObject* point = GMv_MovieClipArg(fn, 0).ToObject(fn.Env);
    if (!point) return;
    GASStringContext* sc = fn.Env->GetSC();
    GASValue x, y;
    if (!point->GetMemberRaw(sc, "x", &x) || !point->GetMemberRaw(sc, "y", &y) || !x.IsNumber() || !y.IsNumber())
        return;
    const GPoint<float> twips(float(x.ToNumber(fn.Env) * 20.0), float(y.ToNumber(fn.Env) * 20.0));
    GPoint<float> result;
    const GMatrix2D world = clip->GetWorldMatrix();
    if (toGlobal)
        world.Transform(&result, twips);
    else
        world.TransformByInverse(&result, twips);
    point->SetMemberRaw(sc, "x", GASValue(double(result.x) / 20.0));
    point->SetMemberRaw(sc, "y", GASValue(double(result.y) / 20.0));
}

void LocalToGlobal(const GASFnCall& fn)
{
    ConvertPoint(fn, true);
}

void GlobalToLocal(const GASFnCall& fn)
{
    ConvertPoint(fn, false);
}

bool IsPointRect(const GRect<float>& r)
{
    return r.Left == r.Right && r.Top == r.Bottom;
}

bool HasScale9Above(const GMvCharacter* c)
{
    for (; c; c = c->GetParent())
        if (c->GetScale9Grid()) return true;
    return false;
}

// A relative or absolute path from start: "a.b", "../a", "/a/b", "_level0.a".
GMvASCharacter* FindByPath(GASEnvironment* env, GMvASCharacter* start, const GASString& path)
{
    if (GMvASCharacter* found = env->FindTarget(path)) return found;
    const std::string text = path.ToCStr();
    GMvASCharacter* cur = start;
    size_t i = 0;
    if (!text.empty() && text[0] == '/') {
        cur = start ? start->GetASRootMovie(false) : nullptr;
        i = 1;
    }
    while (cur && i < text.size()) {
        size_t end = text.find_first_of("./:", i);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(i, end - i);
        if (end < text.size() && text[end] == '.' && end + 1 < text.size() && text[end + 1] == '.') {
            // "..": the parent
            if (part.empty()) {
                cur = cur->GetParent();
                i = end + 2;
                if (i < text.size() && (text[i] == '/' || text[i] == '.')) ++i;
                continue;
            }
        }
        if (part == "_parent") {
            cur = cur->GetParent();
        } else if (!part.empty()) {
            GMvSprite* sprite = cur->ToSprite();
            GMvCharacter* child =
                sprite ? sprite->GetDisplayList().GetCharacterByName(part.c_str(), env->GetVersion()) : nullptr;
            cur = child && child->IsScriptCharacter() ? static_cast<GMvASCharacter*>(child) : nullptr;
        }
        i = end + 1;
    }
    return cur;
}

GMvASCharacter* CharacterFromValue(GASEnvironment* env, GMvASCharacter* start, const GASValue& v)
{
    if (v.IsCharacter()) return v.ToASCharacter(env);
    return FindByPath(env, start, v.ToString(env));
}

void HitTest(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || !fn.Result || !fn.Env) return;
    fn.Result->SetBool(false);
    const GRect<float> local = clip->GetBounds(GMatrix2D());
    if (IsPointRect(local)) return;
    if (fn.NArgs >= 2) {
        const GPoint<float> p(float(GMv_MovieClipArg(fn, 0).ToNumber(fn.Env) * 20.0), float(GMv_MovieClipArg(fn, 1).ToNumber(fn.Env) * 20.0));
        uint8_t mode = 0;
        if (fn.NArgs > 2 && GMv_MovieClipArg(fn, 2).ToBool(fn.Env)) mode |= 1;
        if (fn.NArgs > 3 && GMv_MovieClipArg(fn, 3).ToBool(fn.Env)) mode |= 2;
        GPoint<float> q;
        clip->GetLevelMatrix().TransformByInverse(&q, p);
        if (HasScale9Above(clip)) {
            fn.Result->SetBool(clip->PointTestLocal(q, mode));
            return;
        }
        if (!(q.x >= local.Left && q.x <= local.Right && q.y >= local.Top && q.y <= local.Bottom)) return;
        fn.Result->SetBool((mode & 1) ? clip->PointTestLocal(q, mode) : true);
        return;
    }
    if (fn.NArgs == 1) {
        GMvASCharacter* other = CharacterFromValue(fn.Env, clip, GMv_MovieClipArg(fn, 0));
        GMvSprite* sprite = other ? other->ToSprite() : nullptr;
        if (!sprite) return;
        const GRect<float> otherLocal = sprite->GetBounds(GMatrix2D());
        if (IsPointRect(otherLocal)) return;
        GRect<float> a, b;
        clip->GetWorldMatrix().EncloseTransform(&a, local);
        sprite->GetWorldMatrix().EncloseTransform(&b, otherLocal);
        fn.Result->SetBool(a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom);
    }
}

// The display-list depth a depth warning shows, held to 32 bits for the text.
int ShownDisplayDepth(double requested)
{
    double shown = std::isfinite(requested) ? std::trunc(requested) + double(GMvScriptDepthOffset) : 0.0;
    if (shown > 2147483647.0) shown = 2147483647.0;
    if (shown < -2147483648.0) shown = -2147483648.0;
    return int(shown);
}

void ClipWarning(GMvSprite* clip, const char* format, const char* a, const char* b, int depth)
{
    GMvLog* log = ClipLog(clip);
    if (!log) return;
    if (b)
        log->LogScriptWarning(format, a, b, depth);
    else
        log->LogScriptWarning(format, a, depth);
}

void AttachMovie(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 3 || !fn.Env) return;
    GMvSpriteRoot* root = clip->GetSpriteRoot();
    const GASString idName = GMv_MovieClipArg(fn, 0).ToString(fn.Env);
    const std::string path = clip->GetAbsolutePath();
    GMvSpriteRoot::CreateInfo info;
    uint32_t id = 0;
    const GMvSpriteRoot::ExportLookup found =
        root ? root->GetExportedCreateInfo(clip->GetResourceMovieDef(), idName.ToCStr(), &info, &id)
             : GMvSpriteRoot::Export_NotFound;
    if (found == GMvSpriteRoot::Export_NotFound) {
        if (GMvLog* log = ClipLog(clip))
            log->LogScriptWarning("Error: %s.attachMovie() failed - export name \"%s\" is not found.\n", path.c_str(),
                                  idName.ToCStr());
        return;
    }
    if (found != GMvSpriteRoot::Export_Found || !info.pCharDef) {
        if (GMvLog* log = ClipLog(clip))
            log->LogScriptWarning("Error: %s.attachMovie() failed - \"%s\" is not a movieclip.\n", path.c_str(),
                                  idName.ToCStr());
        return;
    }
    const double requested = GMv_MovieClipArg(fn, 2).ToNumber(fn.Env);
    int depth = 0;
    if (!GMvScriptDepthToDisplayDepth(requested, &depth)) {
        ClipWarning(clip, "Error: %s.attachMovie(\"%s\") failed - depth (%d) must be >= 0\n", path.c_str(),
                    idName.ToCStr(), ShownDisplayDepth(requested));
        return;
    }
    GMvCharPosInfo pos(id, depth, true, GRenderer::Cxform(), true, GMatrix2D(), 0, 0, false,
                       GRenderer::Blend_None);
    const GASObjectInterface* init = fn.NArgs == 4 ? GMv_MovieClipArg(fn, 3).ToObjectInterface(fn.Env) : nullptr;
    const GASString newName = GMv_MovieClipArg(fn, 1).ToString(fn.Env);
    GMvCharacter* ch = clip->AddDisplayObject(pos, newName, nullptr, init, AllFramesCreate, GMvSprite::AddFlag_Replace,
                                              &info, nullptr);
    if (ch) ch->SetAcceptAnimMoves(false);
    if (ClipVersion(clip, fn) > 5) SetCharacterResult(fn, ch);
}

// The image goes into a sprite of its own (a one-frame movie of it) that
// takes the depth; the clip keeps it from then on against timeline moves.
void AttachBitmap(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 2 || !fn.Env || ClipVersion(clip, fn) < 8) return;
    GMvLog* log = ClipLog(clip);
    GASObject* bitmap = GMv_MovieClipArg(fn, 0).ToObject(fn.Env);
    if (!bitmap || bitmap->GetObjectType() != GASObjectInterface::Object_BitmapData) {
        if (log)
            log->LogScriptWarning("Error: %s.attachBitmap() failed - the argument is not a BitmapData.\n",
                                  clip->GetAbsolutePath().c_str());
        return;
    }
    GMvImageResource* image = GMv_BitmapDataImage(fn.Env, bitmap);
    if (!image) {
        if (log) {
            const std::optional<GASString> name = clip->GetName();
            log->LogScriptWarning("Error: %s.attachBitmap() failed - no image set in BitmapData.\n",
                                  name ? name->ToCStr() : "");
        }
        return;
    }
    const double requested = GMv_MovieClipArg(fn, 1).ToNumber(fn.Env);
    int depth = 0;
    if (!GMvScriptDepthToDisplayDepth(requested, &depth)) {
        ClipWarning(clip, "Error: %s.attachBitmap() failed - depth (%d) must be >= 0\n",
                    clip->GetAbsolutePath().c_str(), nullptr, ShownDisplayDepth(requested));
        return;
    }
    const bool smoothing = fn.NArgs > 3 && GMv_MovieClipArg(fn, 3).ToBool(fn.Env);
    GMvSpriteRoot* root = clip->GetSpriteRoot();
    GPtr<GMvSprite> holder =
        GPtr<GMvSprite>::Adopt(root ? root->CreateImageSprite(clip, image, smoothing, EmptyMovieClipId) : nullptr);
    if (!holder) return;
    if (GMvCharacterRoot* characterRoot = clip->GetCharacterRoot()) characterRoot->AddToPlayList(holder.GetPtr());
    root->ModifyOptimizedPlayList(holder.GetPtr());
    const GASString noName = fn.Env->GetSC()->GetEmptyString();
    const GMvCharPosInfo shape(ImageMovieShapeId, ImageMovieShapeDepth, true, GRenderer::Cxform(), true, GMatrix2D(), 0,
                               0, false, GRenderer::Blend_None);
    holder->AddDisplayObject(shape, noName, nullptr, nullptr, 1, 0, nullptr, nullptr);
    const GMvCharPosInfo pos(EmptyMovieClipId, depth, true, GRenderer::Cxform(), true, GMatrix2D(), 0, 0, false,
                             GRenderer::Blend_None);
    clip->ReplaceDisplayObject(pos, holder.GetPtr(), noName);
    clip->SetAcceptAnimMoves(false);
}

void DuplicateMovieClip(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 2 || !fn.Env) return;
    const double requested = GMv_MovieClipArg(fn, 1).ToNumber(fn.Env);
    int depth = 0;
    GMvASCharacter* copy = nullptr;
    if (GMvScriptDepthToDisplayDepth(requested, &depth)) {
        const GASObjectInterface* init = fn.NArgs == 3 ? GMv_MovieClipArg(fn, 2).ToObjectInterface(fn.Env) : nullptr;
        copy = clip->CloneDisplayObject(GMv_MovieClipArg(fn, 0).ToString(fn.Env), depth, init);
    }
    if (ClipVersion(clip, fn) > 5) SetCharacterResult(fn, copy);
}

void RemoveMovieClip(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    if (int64_t(clip->GetDepth()) < GMvScriptDepthOffset) {
        if (GMvLog* log = ClipLog(clip)) {
            GMvCharacterHandle* handle = clip->CreateCharacterHandle();
            log->LogScriptWarning("%s.removeMovieClip() failed - depth must be >= 0\n",
                                  handle ? handle->GetName().ToCStr() : "");
        }
        return;
    }
    GMvASCharacter* parent = clip->GetParent();
    GMvSprite* parentSprite = parent ? parent->ToSprite() : nullptr;
    if (!parentSprite) return;
    if (GMvSpriteRoot* root = clip->GetSpriteRoot()) root->ReleaseFocusOf(clip);
    GPtr<GMvSprite> hold(clip);
    parentSprite->RemoveDisplayObject(clip->GetDepth(), clip->GetId());
}

void PlaceEmpty(const GASFnCall& fn, uint32_t id, int minArgs)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < minArgs || !fn.Env) return;
    int depth = 0;
    if (!GMvScriptDepthToDisplayDepth(GMv_MovieClipArg(fn, 1).ToNumber(fn.Env), &depth)) return;
    GMvCharPosInfo pos(id, depth, true, GRenderer::Cxform(), true, GMatrix2D(), 0, 0, false, GRenderer::Blend_None);
    GMvCharacter* ch = clip->AddDisplayObject(pos, GMv_MovieClipArg(fn, 0).ToString(fn.Env), nullptr, nullptr, AllFramesCreate,
                                              GMvSprite::AddFlag_Replace, nullptr, nullptr);
    if (!ch) return;
    ch->SetAcceptAnimMoves(false);
    if (id == EmptyTextFieldId && ch->IsScriptCharacter()) {
        auto* field = static_cast<GMvASCharacter*>(ch);
        field->SetStandardMember(GMvASCharacter::M_x, GMv_MovieClipArg(fn, 2), false);
        field->SetStandardMember(GMvASCharacter::M_y, GMv_MovieClipArg(fn, 3), false);
        field->SetStandardMember(GMvASCharacter::M_width, GMv_MovieClipArg(fn, 4), false);
        field->SetStandardMember(GMvASCharacter::M_height, GMv_MovieClipArg(fn, 5), false);
    }
    SetCharacterResult(fn, ch);
}

void CreateEmptyMovieClip(const GASFnCall& fn)
{
    PlaceEmpty(fn, EmptyMovieClipId, 2);
}

void CreateTextField(const GASFnCall& fn)
{
    PlaceEmpty(fn, EmptyTextFieldId, 6);
}

void GetDepth(const GASFnCall& fn)
{
    if (GMv_MovieClipMethodTarget(fn)) GMvASCharacter::CharacterGetDepth(fn);
}

void SwapDepths(const GASFnCall& fn)
{
    GMvASCharacter* ch = nullptr;
    if (fn.ThisPtr) {
        const int type = fn.ThisPtr->GetObjectType();
        if (type >= GASObjectInterface::Object_Sprite && type <= 5) ch = fn.ThisPtr->ToASCharacter();
    } else if (fn.Env) {
        ch = fn.Env->GetTarget();
    }
    if (!ch || fn.NArgs < 1 || !fn.Env) return;
    const GASValue& arg = GMv_MovieClipArg(fn, 0);
    int depth = 0;
    GMvASCharacter* other = nullptr;
    if (arg.IsNumber()) {
        if (!GMvScriptDepthToDisplayDepth(arg.ToNumber(fn.Env), &depth)) return;
    } else {
        GMvASCharacter* saved = fn.Env->GetTarget();
        if (ch->ToSprite()) fn.Env->SetTarget(ch);
        other = CharacterFromValue(fn.Env, ch, arg);
        fn.Env->SetTarget(saved);
        if (!other || other == ch || other->GetParent() != ch->GetParent()) return;
        depth = other->GetDepth();
    }
    if (ch->GetDepth() < 0) return;
    ch->SetAcceptAnimMoves(false);
    GMvASCharacter* parent = ch->GetParent();
    GMvSprite* parentSprite = parent ? parent->ToSprite() : nullptr;
    if (!parentSprite) return;
    GMvDisplayList& list = parentSprite->GetDisplayList();
    if (!other) {
        GMvCharacter* at = list.GetCharacterAtDepth(depth);
        other = at && at->IsScriptCharacter() ? static_cast<GMvASCharacter*>(at) : nullptr;
    }
    if (list.SwapDepths(ch->GetDepth(), depth)) {
        parentSprite->SetDirtyFlag();
        if (other) other->SetAcceptAnimMoves(false);
    }
}

void GetNextHighestDepth(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || !fn.Result) return;
    const int64_t next = int64_t(clip->GetDisplayList().GetLargestDepthInUse()) - 16383;
    fn.Result->SetInt(next < 0 ? 0 : next > 0x7FFFFFFF ? 0x7FFFFFFF : int(next));
}

void GetInstanceAtDepth(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 1 || !fn.Result || !fn.Env) return;
    const double d = GMv_MovieClipArg(fn, 0).ToNumber(fn.Env);
    if (!std::isfinite(d)) return;
    const double depth = std::trunc(d) + double(GMvScriptDepthOffset);
    if (depth < -2147483648.0 || depth > 2147483647.0) return;
    GMvCharacter* ch = clip->GetCharacterAtDepth(int(depth));
    if (!ch) return;
    // Movies see a shape's depth answer with the clip that holds it.
    if (!ch->IsScriptCharacter()) ch = clip;
    SetCharacterResult(fn, ch);
}

void GetSWFVersion(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (clip && fn.Result) fn.Result->SetInt(int(ClipVersion(clip, fn)));
}

void ReevaluateAdvance(GMvSprite* clip)
{
    if (GMvSpriteRoot* root = clip->GetSpriteRoot()) root->ModifyOptimizedPlayList(clip);
}

void StartDrag(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || !fn.Env) return;
    GMvDragState drag;
    drag.pCharacter = clip;
    drag.LockCenter = fn.NArgs > 0 && GMv_MovieClipArg(fn, 0).ToBool(fn.Env);
    if (fn.NArgs > 4) {
        drag.Bounded = true;
        float l = float(GMv_MovieClipArg(fn, 1).ToNumber(fn.Env) * 20.0), t = float(GMv_MovieClipArg(fn, 2).ToNumber(fn.Env) * 20.0);
        float r = float(GMv_MovieClipArg(fn, 3).ToNumber(fn.Env) * 20.0), b = float(GMv_MovieClipArg(fn, 4).ToNumber(fn.Env) * 20.0);
        if (r < l) std::swap(l, r);
        if (b < t) std::swap(t, b);
        drag.Bounds = GRect<float>(l, t, r, b);
    }
    if (!drag.LockCenter) {
        // The offset between the mouse and the clip, in the parent's space.
        GMvCharacterRoot* croot = clip->GetCharacterRoot();
        const GPoint<float> mouse = croot ? croot->GetMousePosition() : GPoint<float>(0, 0);
        GPoint<float> local;
        if (GMvCharacter* parent = clip->GetParent())
            parent->GetWorldMatrix().TransformByInverse(&local, mouse);
        else
            local = mouse;
        drag.CenterDelta = GPoint<float>(clip->Matrix.M[0][2] - local.x, clip->Matrix.M[1][2] - local.y);
    }
    if (GMvSpriteRoot* root = clip->GetSpriteRoot()) root->StartScriptDrag(drag);
    ReevaluateAdvance(clip);
}

void StopDrag(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip) return;
    if (GMvSpriteRoot* root = clip->GetSpriteRoot()) root->StopScriptDrag();
    ReevaluateAdvance(clip);
}

void SetMask(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs < 1 || !fn.Env) return;
    const GASValue& arg = GMv_MovieClipArg(fn, 0);
    if (arg.IsNull()) {
        clip->SetMask(nullptr);
        return;
    }
    GMvASCharacter* ch = arg.ToASCharacter(fn.Env);
    clip->SetMask(ch ? ch->ToSprite() : nullptr);
}

// "get" or "post" in any case: 1 or 2; anything else, or nothing, 0.
int LoadMethodArg(const GASFnCall& fn, int i)
{
    if (fn.NArgs <= i) return 0;
    const GASString text = GMv_MovieClipArg(fn, i).ToString(fn.Env);
    if (strcasecmp(text.ToCStr(), "get") == 0) return 1;
    if (strcasecmp(text.ToCStr(), "post") == 0) return 2;
    return 0;
}

void LoadMovie(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    GMvCharacterRoot* root = clip ? clip->GetCharacterRoot() : nullptr;
    if (!root || fn.NArgs < 1) return;
    const GASString url = GMv_MovieClipArg(fn, 0).ToString(fn.Env);
    root->AddLoadQueueEntry(clip, url.ToCStr(), LoadMethodArg(fn, 1));
}

void UnloadMovie(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (GMvCharacterRoot* root = clip ? clip->GetCharacterRoot() : nullptr) root->AddLoadQueueEntry(clip, "", 0);
}

void LoadVariables(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    GMvCharacterRoot* root = clip ? clip->GetCharacterRoot() : nullptr;
    if (!root || fn.NArgs < 1) return;
    const GASString url = GMv_MovieClipArg(fn, 0).ToString(fn.Env);
    root->AddVarLoadQueueEntry(clip, url.ToCStr(), LoadMethodArg(fn, 1));
}

// Constructed through whatever _global.TextSnapshot is now, with the clip;
// without the class the call is only reported.
void GetTextSnapshot(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    GASGlobalContext* gc = fn.Env ? fn.Env->GetGC() : nullptr;
    GPtr<GASObject> snapshot;
    if (clip && gc && gc->GetGlobal()) {
        GASValue arg;
        arg.SetAsCharacter(clip);
        if (fn.Env->Push(arg)) {
            snapshot = fn.Env->OperatorNew(gc->GetGlobal(), gc->GetBuiltin(GASBuiltin_TextSnapshot), 1, -1);
            fn.Env->Drop(1);
        }
    }
    if (snapshot)
        fn.Result->SetAsObject(snapshot.GetPtr());
    else
        PendingMethod(fn, "getTextSnapshot");
}

// Only video streams carry audio to attach, and this player has no video
// state: with its argument the call does nothing.
void AttachAudio(const GASFnCall& fn)
{
    GMvSprite* clip = GMv_MovieClipMethodTarget(fn);
    if (!clip || fn.NArgs >= 1) return;
    if (GMvLog* log = ClipLog(clip))
        log->LogScriptError("Error: %s.attachAudio() needs one Argument\n", clip->GetAbsolutePath().c_str());
}

}  // namespace

const GASNameFunction GASMovieClipCtorFunction::FunctionTable[] = {
    {"play", &Play},
    {"stop", &Stop},
    {"gotoAndStop", &GotoAndStop},
    {"gotoAndPlay", &GotoAndPlay},
    {"nextFrame", &NextFrame},
    {"prevFrame", &PrevFrame},
    {"getBytesLoaded", &GetBytesLoaded},
    {"getBytesTotal", &GetBytesTotal},
    {"getBounds", &GetBounds},
    {"getRect", &GetRect},
    {"localToGlobal", &LocalToGlobal},
    {"globalToLocal", &GlobalToLocal},
    {"hitTest", &HitTest},
    {"attachBitmap", &AttachBitmap},
    {"attachMovie", &AttachMovie},
    {"attachAudio", &AttachAudio},
    {"duplicateMovieClip", &DuplicateMovieClip},
    {"removeMovieClip", &RemoveMovieClip},
    {"createEmptyMovieClip", &CreateEmptyMovieClip},
    {"createTextField", &CreateTextField},
    {"getDepth", &GetDepth},
    {"swapDepths", &SwapDepths},
    {"getNextHighestDepth", &GetNextHighestDepth},
    {"getInstanceAtDepth", &GetInstanceAtDepth},
    {"getTextSnapshot", &GetTextSnapshot},
    {"getSWFVersion", &GetSWFVersion},
    {"startDrag", &StartDrag},
    {"stopDrag", &StopDrag},
    {"setMask", &SetMask},
    {"loadMovie", &LoadMovie},
    {"unloadMovie", &UnloadMovie},
    {"loadVariables", &LoadVariables},
    {"clear", &GMv_SpriteClear},
    {"beginFill", &GMv_SpriteBeginFill},
    {"beginGradientFill", &GMv_SpriteBeginGradientFill},
    {"beginBitmapFill", &GMv_SpriteBeginBitmapFill},
    {"lineGradientStyle", &GMv_SpriteLineGradientStyle},
    {"endFill", &GMv_SpriteEndFill},
    {"lineStyle", &GMv_SpriteLineStyle},
    {"moveTo", &GMv_SpriteMoveTo},
    {"lineTo", &GMv_SpriteLineTo},
    {"curveTo", &GMv_SpriteCurveTo},
    {nullptr, nullptr},
};
