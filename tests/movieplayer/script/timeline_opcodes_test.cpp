// The timeline and target codes on the clip tree: which character
// SetTarget2 addresses (or leaves invalid), how far WaitForFrame and
// WaitForFrame2 skip, what StartDrag hands the root and how much of the
// stack it takes, and the built-in handler names of events.
#include <string>
#include <vector>

#include "movieplayer/display/event_id.h"
#include "movieplayer/script/as_interpreter.h"
#include "movieplayer/script/as_opcodes.h"
#include "movieplayer/script/as_opcodes_timeline.h"
#include "tests/movieplayer/script/action_bytes.h"
#include "tests/movieplayer/script/clip_tree_fixture.h"

namespace {

class TimelineOpsTest : public ClipTreeTest {
protected:
    GPtr<GASActionBuffer> Buffer(const ActionBytes& code)
    {
        GPtr<GASActionBufferData> data = GPtr<GASActionBufferData>::Adopt(GASActionBufferData::CreateNew(Heap));
        data->SetBytes(code.Bytes.data(), unsigned(code.Bytes.size()));
        return GPtr<GASActionBuffer>::Adopt(new GASActionBuffer(Env->GetSC(), data.GetPtr()));
    }
    // Runs the first record of code as one action with operands below it
    // on the stack; NextPc afterwards, or -1 when the execution stopped.
    int RunFirst(const ActionBytes& code, const std::vector<GASValue>& operands)
    {
        GPtr<GASActionBuffer> buffer = Buffer(code);
        GASExecutionContext ctx(Env, buffer.GetPtr(), nullptr, GASActionBuffer::Exec_Block);
        for (const GASValue& v : operands) ctx.Push(v);
        const uint8_t op = code.Bytes[0];
        ctx.EndPc = !GASActionHasRecord(op) ? 1 : 3 + int(code.Bytes[1] | (code.Bytes[2] << 8));
        RunRecords(ctx);
        Left = ctx.GetOwnValueCount();
        ctx.Pop(Left);
        return ctx.NextPc == ctx.EndPc && ctx.SkipFinally ? -1 : ctx.NextPc;
    }
    // The loop over ctx's records up to its end, with a budget that covers them.
    void RunRecords(GASExecutionContext& ctx)
    {
        GASGlobalContext::ExecutionGuard& guard = Env->GetGC()->GetExecutionGuard();
        const uint64_t left = guard.ActionsLeft;
        guard.ActionsLeft = 1000;
        GASRunRecords(ctx, guard, 0);
        guard.ActionsLeft = left;
    }
    unsigned Left = 0;
};

TEST_F(TimelineOpsTest, SetTarget2AddressesClipsOrLeavesTheTargetInvalid)
{
    SetOn(A.GetPtr(), "num", GASValue(5.0));
    SetOn(A.GetPtr(), "ref", GASValue(B.GetPtr()));
    struct Case {
        const char* Name;
        unsigned Version;
        GASValue Value;
        LookupClip* Target;  // null: invalid, on a's root
    };
    const Case cases[] = {
        {"empty string", 7, GASValue(S("")), A.GetPtr()},
        {"child name", 7, GASValue(S("b")), B.GetPtr()},
        {"path to a clip", 7, GASValue(S("/clip")), Other.GetPtr()},
        {"dotted path", 7, GASValue(S("_root.a.b")), B.GetPtr()},
        {"variable holding a clip", 7, GASValue(S("ref")), B.GetPtr()},
        {"character value", 7, GASValue(Other.GetPtr()), Other.GetPtr()},
        {"name holding a number", 7, GASValue(S("num")), nullptr},
        {"nobody", 7, GASValue(S("nobody")), nullptr},
        {"number", 7, GASValue(3.0), nullptr},
        {"undefined in SWF 6", 6, GASValue(), A.GetPtr()},
        {"undefined in SWF 7", 7, GASValue(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetVersion(c.Version);
        Env->SetTarget(A.GetPtr());
        RunFirst(ActionBytes().Op(GASAction::SetTarget2), {c.Value});
        EXPECT_EQ(Left, 0u);
        EXPECT_EQ(Env->GetTarget(), c.Target ? c.Target : Level.GetPtr());
        EXPECT_EQ(Env->IsInvalidTarget(), c.Target == nullptr);
    }
    Env->SetTarget(A.GetPtr());
}

TEST_F(TimelineOpsTest, WaitForFrameSkipsOnlyWhileFramesAreMissing)
{
    Timeline.Count = 5;
    Timeline.Labels["late"] = 3;
    // Each wait is followed by three records: 1, 3 + 2 and 1 bytes long.
    const auto after = [](ActionBytes code) { return code.Op(GASAction::Play).Record(GASAction::GotoFrame, {0, 0}).Op(GASAction::Stop); };
    const auto wait = [](uint16_t frame, uint8_t skip) {
        return ActionBytes().Record(GASAction::WaitForFrame, {uint8_t(frame), uint8_t(frame >> 8), skip});
    };
    const auto wait2 = [](uint8_t skip) { return ActionBytes().Record(GASAction::WaitForFrame2, {skip}); };
    const int start = 6, start2 = 4;  // where the records after the wait begin
    struct Case {
        const char* Name;
        unsigned Loaded;
        ActionBytes Code;
        std::vector<GASValue> Operands;
        int Next;
    };
    const Case cases[] = {
        {"loaded", 3, after(wait(2, 2)), {}, start},
        {"missing: skip two", 2, after(wait(2, 2)), {}, start + 1 + 5},
        // Frame 10 of 5 waits for the last one.
        {"past the end, last frame missing", 4, after(wait(9, 1)), {}, start + 1},
        {"past the end, all loaded", 5, after(wait(9, 1)), {}, start},
        {"skip past the end of the block", 0, after(wait(1, 4)), {}, start},
        {"skip to the last record", 0, after(wait(1, 2)), {}, start + 1 + 5},
        // WaitForFrame2 resolves frame numbers and labels.
        {"number 1 once one frame is in", 1, after(wait2(1)), {GASValue(1.0)}, start2},
        {"number 2 with one frame in", 1, after(wait2(1)), {GASValue(2.0)}, start2 + 1},
        {"label not loaded", 2, after(wait2(2)), {GASValue(S("late"))}, start2 + 1 + 5},
        {"label loaded", 4, after(wait2(2)), {GASValue(S("late"))}, start2},
        {"unknown label", 0, after(wait2(1)), {GASValue(S("nowhere"))}, start2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Timeline.Loaded = c.Loaded;
        EXPECT_EQ(RunFirst(c.Code, c.Operands), c.Next);
        EXPECT_EQ(Left, 0u);
    }
    // An invalid target is still the timeline that is waited on.
    Timeline.Loaded = 0;
    Env->SetInvalidTarget(A.GetPtr());
    EXPECT_EQ(RunFirst(after(wait(2, 2)), {}), start + 1 + 5);
    Env->SetTarget(A.GetPtr());
}

TEST_F(TimelineOpsTest, StartDragPopsThreeOrSevenAndStartsTheRootsDrag)
{
    auto& host = Host;
    B->Matrix.M[0][2] = 100;
    B->Matrix.M[1][2] = 40;
    Root->Mouse = GPoint<float>(30, 10);

    // Below the three operands: a marker the drag must leave alone.
    const GASValue marker(S("marker"));
    RunFirst(ActionBytes().Op(GASAction::StartDrag), {marker, GASValue(false), GASValue(false), GASValue(S("b"))});
    EXPECT_EQ(Left, 1u);
    ASSERT_EQ(host.Drags.size(), 1u);
    EXPECT_EQ(host.Drags[0].pCharacter, B.GetPtr());
    EXPECT_FALSE(host.Drags[0].LockCenter);
    EXPECT_FALSE(host.Drags[0].Bounded);
    EXPECT_FLOAT_EQ(host.Drags[0].CenterDelta.x, 70);
    EXPECT_FLOAT_EQ(host.Drags[0].CenterDelta.y, 30);

    // Constrained: x1, y1, x2, y2 in pixels below the flag.
    RunFirst(ActionBytes().Op(GASAction::StartDrag), {marker, GASValue(1.0), GASValue(2.0), GASValue(30.0), GASValue(40.0),
                                      GASValue(true), GASValue(true), GASValue(B.GetPtr())});
    EXPECT_EQ(Left, 1u);
    ASSERT_EQ(host.Drags.size(), 2u);
    EXPECT_TRUE(host.Drags[1].LockCenter);
    EXPECT_TRUE(host.Drags[1].Bounded);
    EXPECT_FLOAT_EQ(host.Drags[1].CenterDelta.x, 0);
    EXPECT_FLOAT_EQ(host.Drags[1].Bounds.Left, 20);
    EXPECT_FLOAT_EQ(host.Drags[1].Bounds.Top, 40);
    EXPECT_FLOAT_EQ(host.Drags[1].Bounds.Right, 600);
    EXPECT_FLOAT_EQ(host.Drags[1].Bounds.Bottom, 800);

    // No such clip: the operands still go, the drag stays as it was.
    Log->Lines.clear();
    RunFirst(ActionBytes().Op(GASAction::StartDrag), {marker, GASValue(false), GASValue(false), GASValue(3.0)});
    EXPECT_EQ(Left, 1u);
    EXPECT_EQ(host.Drags.size(), 2u);
    ASSERT_EQ(Log->Lines.size(), 1u);
    EXPECT_EQ(Log->Lines[0].Text, "Error: Invalid movie clip path; neither string nor object\n");
}

TEST_F(TimelineOpsTest, PropertyCodesReadAndWriteStandardMembersByIndex)
{
    B->Matrix.M[0][2] = 100;  // _x 5
    struct Case {
        const char* Name;
        std::vector<GASValue> Operands;  // target, index, as pushed
        std::string Result;
        std::vector<std::string> Errors;
    };
    const Case cases[] = {
        {"_x by child name", {GASValue(S("b")), GASValue(0.0)}, "5", {}},
        {"_name by path", {GASValue(S("_root.a.b")), GASValue(13.0)}, "b", {}},
        {"_target of a character value", {GASValue(B.GetPtr()), GASValue(11.0)}, "/a/b", {}},
        {"index from a string", {GASValue(S("b")), GASValue(S("7"))}, "true", {}},
        {"no such clip", {GASValue(S("nobody")), GASValue(0.0)}, "undefined", {}},
        {"negative index", {GASValue(S("b")), GASValue(-1.0)}, "undefined", {}},
        {"index past the codes' members",
         {GASValue(S("b")), GASValue(22.0)},
         "undefined",
         {"Invalid GetProperty query, property number 22\n"}},
        {"index past every member",
         {GASValue(S("b")), GASValue(5000.0)},
         "undefined",
         {"Invalid GetProperty query, property number 5000\n"}},
        {"neither string nor character",
         {GASValue(true), GASValue(0.0)},
         "undefined",
         {"Error: Invalid movie clip path; neither string nor object\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log->Lines.clear();
        GPtr<GASActionBuffer> buffer = Buffer(ActionBytes().Op(GASAction::GetProperty));
        GASExecutionContext ctx(Env, buffer.GetPtr(), nullptr, GASActionBuffer::Exec_Block);
        ctx.Push(GASValue(S("marker")));
        for (const GASValue& v : c.Operands) ctx.Push(v);
        ctx.EndPc = 1;
        RunRecords(ctx);
        ASSERT_EQ(ctx.GetOwnValueCount(), 2u);
        EXPECT_EQ(Bytes(ctx.Top(0).ToString(Env)), c.Result);
        EXPECT_EQ(Bytes(ctx.Top(1).ToString(Env)), "marker");
        ctx.Pop(2);
        EXPECT_EQ(Errors(), c.Errors);
    }

    // SetProperty: _x in pixels, _visible, a read-only member and a bad
    // index leave the clip as it was; all three operands go.
    const GASValue marker(S("marker"));
    RunFirst(ActionBytes().Op(GASAction::SetProperty), {marker, GASValue(S("b")), GASValue(0.0), GASValue(12.0)});
    EXPECT_EQ(Left, 1u);
    EXPECT_FLOAT_EQ(B->Matrix.M[0][2], 240);
    RunFirst(ActionBytes().Op(GASAction::SetProperty), {marker, GASValue(B.GetPtr()), GASValue(7.0), GASValue(false)});
    EXPECT_EQ(Left, 1u);
    EXPECT_FALSE(B->GetVisible());
    Log->Lines.clear();
    for (double index : {5.0, 30.0, -3.0}) {
        RunFirst(ActionBytes().Op(GASAction::SetProperty), {marker, GASValue(S("b")), GASValue(index), GASValue(99.0)});
        EXPECT_EQ(Left, 1u);
    }
    EXPECT_FLOAT_EQ(B->Matrix.M[0][2], 240);
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Attempt to write read-only property b._totalframes, ignored\n",
                                                  "Invalid SetProperty request, property number 30\n"}));
}

TEST_F(TimelineOpsTest, RemoveSpriteTakesOnlyScriptDepths)
{
    GPtr<LookupClip> made = Clip(A.GetPtr(), "made", 16384 + 3);
    const GASValue marker(S("marker"));
    Log->Lines.clear();
    // A timeline child stays, with a warning; an unknown name does nothing.
    RunFirst(ActionBytes().Op(GASAction::RemoveSprite), {marker, GASValue(S("b"))});
    EXPECT_EQ(Left, 1u);
    EXPECT_EQ(A->GetCharacterAtDepth(1), B.GetPtr());
    RunFirst(ActionBytes().Op(GASAction::RemoveSprite), {marker, GASValue(S("nobody"))});
    EXPECT_EQ(Left, 1u);
    ASSERT_EQ(Log->Lines.size(), 1u);
    EXPECT_EQ(Log->Lines[0].Text, "removeMovieClip(\"b\") failed - depth must be >= 0\n");
    // A child at script depth 3 leaves the display list.
    RunFirst(ActionBytes().Op(GASAction::RemoveSprite), {marker, GASValue(made.GetPtr())});
    EXPECT_EQ(Left, 1u);
    EXPECT_EQ(A->GetCharacterAtDepth(16384 + 3), nullptr);
    EXPECT_EQ(A->GetCharacterAtDepth(1), B.GetPtr());
    // CloneSprite of a clip that names nothing still takes its three.
    RunFirst(ActionBytes().Op(GASAction::CloneSprite), {marker, GASValue(S("nobody")), GASValue(S("copy")), GASValue(16390.0)});
    EXPECT_EQ(Left, 1u);
}

TEST_F(TimelineOpsTest, EventIdsNameTheirHandlers)
{
    struct Case {
        uint32_t Id;
        const char* Name;
    };
    const Case cases[] = {
        {0x1, "onLoad"},          {0x2, "onEnterFrame"},     {0x4, "onUnload"},        {0x8, "onMouseMove"},
        {0x10, "onMouseDown"},    {0x20, "onMouseUp"},       {0x40, "onKeyDown"},      {0x80, "onKeyUp"},
        {0x100, "onData"},        {0x200, "@initialize@"},   {0x400, "onPress"},       {0x800, "onRelease"},
        {0x1000, "onReleaseOutside"}, {0x2000, "onRollOver"}, {0x4000, "onRollOut"},   {0x8000, "onDragOver"},
        {0x10000, "onDragOut"},   {0x20000, "@keyPress@"},   {0x40000, "onConstruct"}, {0x80000, "onLoadStart"},
        {0x80001, "onLoadError"}, {0x80002, "onLoadProgress"}, {0x80003, "onLoadInit"}, {0x80004, "onSockClose"},
        {0x80005, "onSockConnect"}, {0x80006, "onSockData"}, {0x80007, "onSockXML"},   {0x80008, "onXMLLoad"},
        {0x80009, "onXMLData"},
        // The highest bit decides up to the last bit; nothing, codes between
        // the bits and the list, and codes past the list are unknown.
        {0x3, "onEnterFrame"},    {0x0, "<unknown>"},        {0x8000A, "<unknown>"},   {0x40001, "<unknown>"},
        {0xFFFFFFFF, "<unknown>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const GMvEventId id(c.Id);
        EXPECT_EQ(Bytes(GASEventHandlerName(Env->GetSC(), id)), c.Name);
        // The text that handler lookups use is the same built-in name.
        EXPECT_STREQ(GASEventHandlerNameText(id), c.Name);
    }
}

}  // namespace
