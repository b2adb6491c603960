// The codes that act on the timeline machinery rather than on values: which
// character later actions address (SetTarget2), waiting for frames still
// loading (WaitForFrame, WaitForFrame2), the mouse drag (StartDrag, EndDrag),
// silencing the movie (StopSounds), the clip codes (GetProperty, SetProperty,
// CloneSprite, RemoveSprite); and the built-in names of event handlers.
#include "movieplayer/script/as_opcodes_timeline.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>

#include "movieplayer/display/event_id.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_number_util.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/script/character/sprite.h"

namespace GASOp {

void TimelineTargetMissing(GASExecutionContext& ctx)
{
    // Movies rely on a tellTarget of no clip acting on their root: names
    // read there and gotos move it. The flag still marks the block as
    // having no target of its own.
    GASEnvironment* env = ctx.Env;
    GMvASCharacter* root = env->GetCharacterRootMovie(ctx.EntryTarget.GetPtr());
    env->SetInvalidTarget(root ? root : ctx.EntryTarget.GetPtr());
}

void TimelineSetTarget2(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    const GASValue value = ctx.Top(0);
    GMvASCharacter* target = nullptr;
    if (value.IsCharacter()) {
        target = value.ToASCharacter(env);
        // From version 6 a clip goes by its path: of two clips of one name
        // the first is reached.
        if (target && ctx.Version >= 6) {
            const std::string path = target->GetAbsolutePath();
            target = path.empty() ? target
                                  : env->FindTarget(env->GetSC()->CreateString(path.data(), unsigned(path.size())),
                                                    GASEnvironment::FindTarget_NoLogging);
        }
    } else if (value.IsUndefined() && ctx.Version >= 7) {
        // Undefined is the empty path up to version 6 only.
    } else {
        const GASString text = value.IsString() ? value.ToString(env) : value.ToStringVersioned(env, ctx.Version);
        if (text.IsEmpty()) {
            target = ctx.LiveTarget(ctx.EntryTarget.GetPtr());
        } else {
            GASValue found;
            GMvASCharacter* passed = nullptr;
            env->GetVariable(text, &found, ctx.GetWithScopes(), &passed, nullptr);
            if (GASEnvironment::IsPath(text))
                target = passed;
            else if (found.IsCharacter())
                target = found.ToASCharacter(env);
        }
    }
    if (target)
        ctx.SetTarget(target);
    else
        TimelineTargetMissing(ctx);
    ctx.Pop(1);
}

// Steps over count records from NextPc; nothing when they run past the end.
static void SkipRecords(GASExecutionContext& ctx, unsigned count)
{
    const int end = int(ctx.DataSize);
    int pc = ctx.NextPc;
    for (unsigned i = 0; i < count && pc < end; ++i) {
        GASActionRecord record;
        if (!GASReadActionRecord(ctx.Code, pc, end, &record)) return;
        pc = record.Next;
    }
    if (pc < end) ctx.NextPc = pc;
}

// Frame indices past this never count as loaded, whatever the timeline holds.
static constexpr int64_t LastWaitableFrame = 16000;

void TimelineWaitForFrame(GASExecutionContext& ctx, uint8_t op)
{
    GASEnvironment* env = ctx.Env;
    GMvASCharacter* target = env->GetTarget();
    GMvSprite* sprite = target ? target->ToSprite() : nullptr;
    GASRecordReader r(ctx.Code, ctx.OperandsAt(), ctx.NextPc);
    int64_t frame = 0;
    uint8_t skip = 0;
    bool resolved = true;
    if (op == GASActionByte(GASAction::WaitForFrame)) {
        uint16_t f = 0;
        if (!r.ReadU16(&f) || !r.ReadU8(&skip)) {
            ctx.FailRecord("has no frame and skip count");
            return;
        }
        frame = f;
    } else {
        if (!r.ReadU8(&skip)) {
            ctx.FailRecord("has no skip count");
            return;
        }
        const GASValue value = ctx.Top(0);
        const double n = value.IsNumber() ? value.ToNumber(env) : 0.0;
        if (value.IsNumber() && std::isfinite(n) && std::trunc(n) == n) {
            // A whole number wraps to 32 bits before it counts from 1; what
            // comes out negative names no frame.
            frame = int32_t(uint32_t(value.ToInt32(env)) - 1u);
            resolved = frame >= 0;
        } else {
            // Anything else is a label, a fraction or a name of no frame.
            const GASValue label = value.IsNumber() ? GASValue(value.ToString(env)) : value;
            GMvASCharacter* labelTarget = nullptr;
            unsigned found = 0;
            resolved = sprite && GASActionBuffer::ResolveFrameNumber(env, label, &labelTarget, &found);
            frame = found;
        }
        ctx.Pop(1);
    }
    if (!sprite || !resolved) return;
    if (frame <= LastWaitableFrame) {
        // A frame past the last is the last one.
        const unsigned count = sprite->GetFrameCount();
        if (count > 0 && frame >= int64_t(count)) frame = count - 1;
        if (int64_t(sprite->GetLoadingFrame()) > frame) return;
    }
    SkipRecords(ctx, skip);
}

// The sprite root of ch's movie (of fallback's when ch has none): the root
// that owns the drag and the levels.
static GMvSpriteRoot* SpriteRootOf(GMvASCharacter* ch, GMvASCharacter* fallback)
{
    for (GMvASCharacter* c : {ch, fallback})
        for (; c; c = c->GetParent())
            if (GMvSprite* s = c->ToSprite())
                if (GMvSpriteRoot* root = s->GetSpriteRoot()) return root;
    return nullptr;
}

// An object operand of the old codes: objects and functions, which they
// convert themselves.
static bool IsObjectOperand(const GASValue& v)
{
    return v.GetType() == GASValue::OBJECT || v.GetType() == GASValue::FUNCTION;
}

// A flag of StartDrag: an object counts by its valueOf, as equal to true.
static bool TimelineDragFlag(GASEnvironment* env, const GASValue& v)
{
    return IsObjectOperand(v) ? v.ToNumber(env) == 1.0 : v.ToBool(env);
}

void TimelineStartDrag(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GMvDragState drag;
    // Target, lock, constraint flag, then the edges from the last pushed.
    GMvASCharacter* ch = env->FindTargetByValue(ctx.Top(0));
    drag.LockCenter = TimelineDragFlag(env, ctx.Top(1));
    drag.Bounded = TimelineDragFlag(env, ctx.Top(2));
    if (drag.Bounded) {
        const float y2 = float(ctx.Top(3).ToNumber(env) * 20.0), x2 = float(ctx.Top(4).ToNumber(env) * 20.0);
        const float y1 = float(ctx.Top(5).ToNumber(env) * 20.0), x1 = float(ctx.Top(6).ToNumber(env) * 20.0);
        drag.Bounds = GRect<float>(x1, y1, x2, y2);
    }
    if (ch) {
        drag.pCharacter = ch;
        if (!drag.LockCenter) {
            // Kept between the mouse and the character, in the parent's space.
            GMvCharacterRoot* croot = ch->GetCharacterRoot();
            const GPoint<float> mouse = croot ? croot->GetMousePosition() : GPoint<float>(0, 0);
            GPoint<float> local = mouse;
            if (GMvCharacter* parent = ch->GetParent()) parent->GetWorldMatrix().TransformByInverse(&local, mouse);
            drag.CenterDelta = GPoint<float>(ch->Matrix.M[0][2] - local.x, ch->Matrix.M[1][2] - local.y);
        }
        if (GMvSpriteRoot* root = SpriteRootOf(ch, env->GetTarget())) root->StartScriptDrag(drag);
    }
    ctx.Pop(drag.Bounded ? 7 : 3);
}

// EndDrag: whichever drag the root has under way ends, started by the code
// or by a clip's startDrag. An invalid target still names the movie.
void TimelineEndDrag(GASExecutionContext& ctx)
{
    if (GMvSpriteRoot* root = SpriteRootOf(ctx.Env->GetTarget(), ctx.EntryTarget.GetPtr())) root->StopScriptDrag();
}

// StopSounds: everything level 0 and its clips play falls silent, whatever
// the target.
void TimelineStopSounds(GASExecutionContext& ctx)
{
    GMvSpriteRoot* root = SpriteRootOf(ctx.Env->GetTarget(), ctx.EntryTarget.GetPtr());
    if (GMvSprite* level0 = root ? root->GetLevelSprite(0) : nullptr) level0->StopActiveSounds();
}

// The property index of GetProperty and SetProperty as a member number:
// false for one the codes may not name. Past the last one the character
// logs the bad number itself; numbers far out of the member table are
// logged here, since they are no member number at all.
static bool TimelinePropertyIndex(GASExecutionContext& ctx, const GASValue& v, bool get,
                           GMvASCharacter::StandardMember* out)
{
    GASEnvironment* env = ctx.Env;
    int64_t index = 0;
    if (v.IsString() && ctx.Version >= GMvLaterMovieVersion) {
        // Later movies read the text as a number literal: "013" is octal
        // 11, "0x13" is 19.
        double n = 0;
        if (!StringToNumber(&n, v.ToString(env).ToCStr(), ctx.Version) || !std::isfinite(n)) return false;
        index = int64_t(std::trunc(n));
    } else if (v.IsString()) {
        // Version 4 reads the leading digits ("11ABC" is 11, "ABC" 0); later
        // versions take only a whole decimal number ("013" is 13).
        const char* text = v.ToString(env).ToCStr();
        const char* p = text;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        const char* digits = p;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (index <= INT32_MAX) index = index * 10 + (*p - '0');
        if (ctx.Version >= 5 && (p == digits || *p)) return false;
        if (negative) index = -index;
    } else {
        index = v.ToInt32(env);
    }
    if (index < 0) return false;
    if (index >= GMvASCharacter::M_StandardMemberCount) {
        env->LogScriptError(get ? "Invalid GetProperty query, property number %d\n"
                                : "Invalid SetProperty request, property number %d\n",
                            int(index > INT32_MAX ? INT32_MAX : index));
        return false;
    }
    *out = GMvASCharacter::StandardMember(index);
    return true;
}

// GetProperty: the result replaces the target; undefined for no character
// or a member the character does not give. The index converts before the
// target.
void TimelineGetProperty(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GASValue result;
    GMvASCharacter::StandardMember member = GMvASCharacter::M_InvalidMember;
    const bool indexed = TimelinePropertyIndex(ctx, ctx.Top(0), true, &member);
    if (GMvASCharacter* ch = env->FindTargetByValue(ctx.Top(1))) {
        if (indexed && !ch->GetStandardMember(member, &result, true)) result.SetUndefined();
    } else if (env->IsInvalidTarget() && ctx.Top(1).IsString() && ctx.Top(1).ToString(env).IsEmpty() && indexed &&
               member == GMvASCharacter::M_target) {
        // A tellTarget of no clip: the block's own target path is empty.
        result.SetString(env->GetBuiltin(GASBuiltin_Empty));
    }
    ctx.Pop(1);
    ctx.SetTop(result);
}

// An object value of SetProperty converted once, as its member takes it:
// text for the names and the quality, nothing for _url and _focusrect
// (which takes any object as off), a number for the rest.
static GASValue TimelinePropertyValue(GASEnvironment* env, GMvASCharacter::StandardMember member, const GASValue& v)
{
    if (!IsObjectOperand(v)) return v;
    switch (member) {
    case GMvASCharacter::M_name:
    case GMvASCharacter::M_target:
    case GMvASCharacter::M_droptarget:
    case GMvASCharacter::M_quality:
        return GASValue(v.ToString(env));
    case GMvASCharacter::M_url:
    case GMvASCharacter::M_focusrect:
        return v;
    default:
        return GASValue(v.ToNumber(env));
    }
}

// SetProperty: the index converts first, then the target, then the value,
// whether or not the target is found.
void TimelineSetProperty(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GMvASCharacter::StandardMember member = GMvASCharacter::M_InvalidMember;
    const bool indexed = TimelinePropertyIndex(ctx, ctx.Top(1), false, &member);
    GMvASCharacter* ch = env->FindTargetByValue(ctx.Top(2));
    if (indexed) {
        const GASValue value = TimelinePropertyValue(env, member, ctx.Top(0));
        if (ch) ch->SetStandardMember(member, value, true);
    }
    ctx.Pop(3);
}

// CloneSprite: the depth is a display depth already (the compiler adds the
// script depth offset).
void TimelineCloneSprite(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    // Depth, name, source: the recorded order of conversion.
    const int64_t depth = ctx.Top(0).ToInt32(env);
    const GASString name = ctx.Top(1).ToString(env);
    if (GMvASCharacter* ch = env->FindTargetByValue(ctx.Top(2))) ch->CloneDisplayObject(name, depth, nullptr);
    ctx.Pop(3);
}

// RemoveSprite: only characters at script depths leave; timeline ones stay
// with a warning.
void TimelineRemoveSprite(GASExecutionContext& ctx)
{
    GASEnvironment* env = ctx.Env;
    GPtr<GMvASCharacter> ch = env->FindTargetByValue(ctx.Top(0));
    ctx.Pop(1);
    if (!ch) return;
    if (int64_t(ch->GetDepth()) < GMvScriptDepthOffset) {
        GMvCharacterHandle* handle = ch->CreateCharacterHandle();
        ctx.Logger.LogScriptWarning("removeMovieClip(\"%s\") failed - depth must be >= 0\n",
                                    handle ? handle->GetName().ToCStr() : "");
        return;
    }
    GMvASCharacter* parent = ch->GetParent();
    GMvSprite* parentSprite = parent ? parent->ToSprite() : nullptr;
    if (!parentSprite) return;
    if (GMvSprite* sprite = ch->ToSprite())
        if (GMvSpriteRoot* root = sprite->GetSpriteRoot()) root->ReleaseFocusOf(ch.GetPtr());
    parentSprite->RemoveDisplayObject(ch->GetDepth(), ch->GetId());
    ctx.TerminationTest();
}

// Handler names by index: 1-19 the clip-event bits from the lowest, 20-29
// the codes that follow them.
static const GASBuiltinType EventHandlerBuiltins[30] = {
    GASBuiltin_unknown_,       GASBuiltin_onLoad,        GASBuiltin_onEnterFrame,   GASBuiltin_onUnload,
    GASBuiltin_onMouseMove,    GASBuiltin_onMouseDown,   GASBuiltin_onMouseUp,      GASBuiltin_onKeyDown,
    GASBuiltin_onKeyUp,        GASBuiltin_onData,        GASBuiltin_initialize_,    GASBuiltin_onPress,
    GASBuiltin_onRelease,      GASBuiltin_onReleaseOutside, GASBuiltin_onRollOver,  GASBuiltin_onRollOut,
    GASBuiltin_onDragOver,     GASBuiltin_onDragOut,     GASBuiltin_keyPress_,      GASBuiltin_onConstruct,
    GASBuiltin_onLoadStart,    GASBuiltin_onLoadError,   GASBuiltin_onLoadProgress, GASBuiltin_onLoadInit,
    GASBuiltin_onSockClose,    GASBuiltin_onSockConnect, GASBuiltin_onSockData,     GASBuiltin_onSockXML,
    GASBuiltin_onXMLLoad,      GASBuiltin_onXMLData,
};

}  // namespace GASOp

// The frame of a label (or of a number written as text) on a clip.
static bool LabeledFrameOf(GMvASCharacter* target, const char* label, unsigned* frame)
{
    GMvSprite* sprite = target ? target->ToSprite() : nullptr;
    GMvTimelineDef* def = sprite ? sprite->GetDef() : nullptr;
    return def && def->GetLabeledFrame(label, frame, true);
}

// A path read from base rather than from the environment's target.
static GMvASCharacter* FindTargetFrom(GASEnvironment* env, GMvASCharacter* base, const GASString& path)
{
    GMvASCharacter* saved = env->GetTarget();
    const bool invalid = env->IsInvalidTarget();
    if (base == saved) return env->FindTarget(path);
    env->SetTarget(base);
    GMvASCharacter* found = env->FindTarget(path);
    env->SetTarget(saved, invalid);
    return found;
}

bool GASResolveFrameArgument(GASEnvironment* env, GMvASCharacter* base, const GASValue& value,
                             GMvASCharacter** outTarget, unsigned* outFrame)
{
    if (!env || !outFrame) return false;
    GMvASCharacter* target = base;
    unsigned frame = 0;
    if (value.IsString() || GASOp::IsObjectOperand(value)) {
        if (!env->GetGC()) return false;
        const GASString text = value.IsString() ? value.ToStringImpl(env, -1, false) : value.ToString(env);
        const char* chars = text.ToCStr();
        const char* label = chars;
        // The first path before a ':' that names a character wins.
        for (unsigned i = 0; i < text.GetSize(); ++i) {
            if (chars[i] != ':') continue;
            if (GMvASCharacter* found = FindTargetFrom(env, base, env->GetSC()->CreateString(chars, i))) {
                target = found;
                label = chars + i + 1;
                break;
            }
            target = nullptr;
        }
        if (!target || !LabeledFrameOf(target, label, &frame)) return false;
    } else if (value.IsNumber()) {
        const double n = value.ToNumber(env);
        if (!std::isfinite(n)) return false;
        const int32_t index = int32_t(uint32_t(value.ToInt32(env)) - 1u);
        if (index < 0) return false;
        frame = unsigned(index);
    } else {
        return false;
    }
    if (outTarget) *outTarget = target;
    *outFrame = frame;
    return true;
}

GMvASCharacter* GASFindVersion4Target(const GASEnvironment* env, GMvASCharacter* base, const char* text,
                                      unsigned size)
{
    GMvASCharacter* cur = base;
    const unsigned version = env->GetVersion();
    unsigned pos = 0;
    const char* rest = nullptr;
    if (size && text[0] == '/') {
        cur = env->GetCharacterRootMovie(cur);
        if (cur) cur = cur->GetASRootMovie(false);
        pos = 1;
    } else if (const int level = GMvParseLevelName(text, version, &rest); level >= 0) {
        GMvSpriteRoot* root = GASOp::SpriteRootOf(base, nullptr);
        cur = root ? root->GetLevelSprite(level) : nullptr;
        const void* slash = std::memchr(rest, '/', size - unsigned(rest - text));
        pos = slash ? unsigned(static_cast<const char*>(slash) - text) + 1 : size;
    }
    for (bool first = true; cur && pos < size; first = false) {
        const void* slash = std::memchr(text + pos, '/', size - pos);
        const unsigned end = slash ? unsigned(static_cast<const char*>(slash) - text) : size;
        const std::string name(text + pos, end - pos);
        pos = end + 1;
        if (name.empty()) {
            // An empty first name ("//a") leads nowhere; a later one ends
            // the walk at the clip before it.
            if (first) return nullptr;
            break;
        }
        if (name == "..") {
            cur = cur->GetParent();
        } else if (name != ".") {
            GMvSprite* sprite = cur->ToSprite();
            GMvCharacter* child = sprite ? sprite->GetDisplayList().GetCharacterByName(name.c_str(), version) : nullptr;
            cur = child && child->IsScriptCharacter() ? static_cast<GMvASCharacter*>(child) : nullptr;
        }
    }
    return cur;
}

bool GASFindPathMethod(GASEnvironment* env, const GASString& name, GASValue* method, GASValue* owner)
{
    GASString path = env->GetSC()->GetEmptyString();
    GASString var = path;
    if (!GASEnvironment::ParsePath(env->GetSC(), name, &path, &var) || var.IsEmpty() || path.IsEmpty()) return false;
    GMvASCharacter* clip = env->FindTarget(path, GASEnvironment::FindTarget_NoLogging);
    if (!clip || !env->GetMember(clip, var, method)) return false;
    owner->SetAsCharacter(clip);
    return true;
}

GASBuiltinType GASEventHandlerBuiltinType(const GMvEventId& id)
{
    uint32_t index = 0;
    if (id.Id != GMvEventId::Event_Invalid && id.Id <= GMvEventId::Event_LastClipEvent) {
        for (uint32_t code = id.Id; code; code >>= 1) ++index;
    } else if (id.Id > GMvEventId::Event_LastClipEvent) {
        index = id.Id - 0x7FFECu;  // wraps for codes out of the list
    }
    return index < 30 ? GASOp::EventHandlerBuiltins[index] : GASBuiltin_unknown_;
}

GASString GASEventHandlerName(GASStringContext* sc, const GMvEventId& id)
{
    return sc->pContext->GetBuiltin(GASEventHandlerBuiltinType(id));
}

const char* GASEventHandlerNameText(const GMvEventId& id)
{
    return GASStringBuiltinManager::GetBuiltinCStr(GASEventHandlerBuiltinType(id));
}
