// Byte code that reaches a clip placed by the timeline: the clip's built-in
// methods read through a member access, the timeline codes that take a
// target (GetProperty, SetProperty, CloneSprite, RemoveSprite), and a
// function stored on the clip and called by name from the clip's own frame.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;
using ClipLines = std::vector<std::string>;

enum ClipOp : uint8_t {
    ClipOp_GetProperty = 0x22,
    ClipOp_SetProperty = 0x23,
    ClipOp_CloneSprite = 0x24,
    ClipOp_RemoveSprite = 0x25,
    ClipOp_TypeOf = 0x44,
};

void ClipPushVar(ActionWriter& a, const char* name)
{
    a.PushString(name);
    a.Op(GASAction::GetVariable);
}
// trace(typeof object.member)
void ClipTraceTypeOf(ActionWriter& a, const char* object, const char* member)
{
    ClipPushVar(a, object);
    a.PushString(member);
    a.Op(GASAction::GetMember);
    a.Op(ClipOp_TypeOf);
    a.Op(GASAction::Trace);
}
// object.method(args...), its result dropped.
void ClipCallMethod(ActionWriter& a, const char* object, const char* method, const std::vector<PushItem>& args)
{
    for (size_t i = args.size(); i-- > 0;) a.Push({args[i]});
    a.Push({PushItem::Int(int32_t(args.size()))});
    ClipPushVar(a, object);
    a.PushString(method);
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::Pop);
}
// trace(getProperty(target, index))
void ClipTraceProperty(ActionWriter& a, const char* target, int index)
{
    a.Push({PushItem::String(target), PushItem::Int(index)});
    a.Op(ClipOp_GetProperty);
    a.Op(GASAction::Trace);
}
// The function body traces this._name; the caller binds bodyEnd.
void ClipTraceThisName(ActionWriter& a)
{
    ClipPushVar(a, "this");
    a.PushString("_name");
    a.Op(GASAction::GetMember);
    a.Op(GASAction::Trace);
}

std::vector<uint8_t> ClipCode(const std::function<void(ActionWriter&)>& body)
{
    ActionWriter a;
    a.Op(GASAction::Stop);
    body(a);
    a.Op(GASAction::End);
    std::vector<uint8_t> code = a.Finish();
    EXPECT_TRUE(a.Error().empty()) << a.Error();
    return code;
}

class ClipMethodMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }
    // A movie of one frame: a two-frame clip "box" at depth 5 whose first
    // frame runs boxCode, then the main frame's code; played for `frames`
    // advances. The trace lines.
    ClipLines Run(const std::vector<uint8_t>& boxCode, const std::vector<uint8_t>& mainCode, uint8_t version = 8,
                  int frames = 1)
    {
        moviewriter::Writer inner;
        if (!boxCode.empty()) inner.DoAction(boxCode);
        inner.ShowFrame();
        inner.ShowFrame();
        inner.End();
        moviewriter::Writer w;
        w.DefineSprite(1, 2, inner.Take());
        moviewriter::Place p;
        p.depth = 5;
        p.hasId = true;
        p.id = 1;
        p.hasName = true;
        p.name = "box";
        w.PlaceObject2(p);
        w.DoAction(mainCode);
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.frameRate = 0x0A00;
        std::vector<uint8_t> body = moviewriter::BodyStart(h);
        const std::vector<uint8_t> tags = w.Take();
        body.insert(body.end(), tags.begin(), tags.end());
        Log->Traces.clear();
        Log->Others.clear();
        if (!PlayMovie("ui/clip" + std::to_string(++Movies) + ".gmv",
                       moviewriter::MovieFile(moviewriter::Signature::FWS, version, body)))
            return {};
        for (int i = 0; i < frames; ++i) Root->Advance(0.1f, 0);
        return Log->Traces;
    }
    GMvSprite* SpriteAtDepth(int depth) const
    {
        GMvCharacter* ch = Root->GetLevelMovie(0)->GetCharacterAtDepth(depth);
        return ch && ch->IsScriptCharacter() ? static_cast<GMvASCharacter*>(ch)->ToSprite() : nullptr;
    }

    unsigned Movies = 0;
};

TEST_F(ClipMethodMovies, MethodsOfATimelineClipAreReachableAndWork)
{
    const std::vector<uint8_t> code = ClipCode([](ActionWriter& a) {
        for (const char* m : {"play", "stop", "gotoAndStop", "loadMovie", "duplicateMovieClip"})
            ClipTraceTypeOf(a, "box", m);
        ClipCallMethod(a, "box", "gotoAndStop", {PushItem::Int(2)});
        ClipTraceProperty(a, "box", 4);  // _currentframe
        ClipCallMethod(a, "box", "play", {});
        ClipTraceProperty(a, "box", 4);
    });
    for (uint8_t version : {6, 7, 8}) {
        SCOPED_TRACE(int(version));
        EXPECT_EQ(Run({}, code, version),
                  (ClipLines{"function", "function", "function", "function", "function", "2", "2"}));
        EXPECT_EQ(Log->Others, ClipLines{});
        // play() took effect: within a few frames the clip wraps to its first.
        GMvSprite* box = SpriteAtDepth(5);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetPlayState(), GMvSprite::Playing);
        bool wrapped = false;
        for (int i = 0; i < 3 && !wrapped; ++i) {
            Root->Advance(0.1f, 0);
            wrapped = box->GetCurrentFrame() == 0;
        }
        EXPECT_TRUE(wrapped);
    }
}

TEST_F(ClipMethodMovies, FunctionCalledByNameFromTheClipsFrameGetsTheClipAsThis)
{
    // this.m = function () { trace(this._name); }; m();
    // function n() { trace(this._name); } n();
    const std::vector<uint8_t> boxCode = ClipCode([](ActionWriter& a) {
        ClipPushVar(a, "this");
        a.PushString("m");
        const auto endM = a.NewLabel();
        a.DefineFunction("", {}, endM);
        ClipTraceThisName(a);
        a.Bind(endM);
        a.Op(GASAction::SetMember);
        a.Push({PushItem::Int(0), PushItem::String("m")});
        a.Op(GASAction::CallFunction);
        a.Op(GASAction::Pop);
        const auto endN = a.NewLabel();
        a.DefineFunction("n", {}, endN);
        ClipTraceThisName(a);
        a.Bind(endN);
        a.Push({PushItem::Int(0), PushItem::String("n")});
        a.Op(GASAction::CallFunction);
        a.Op(GASAction::Pop);
    });
    // From the main timeline the clip's function is reached by path.
    const ClipLines lines = Run(boxCode, ClipCode([](ActionWriter& a) {
        ClipCallMethod(a, "box", "m", {});
    }));
    EXPECT_EQ(lines, (ClipLines{"box", "box", "box"}));
}

TEST_F(ClipMethodMovies, CloneSpriteAndRemoveSpriteWorkOnTimelineClips)
{
    // duplicateMovieClip("box", "copy", 2); setProperty("copy", _x, 30);
    // trace(getProperty("copy", _name)); trace(getProperty("copy", _x));
    // removeMovieClip("copy"); trace(getProperty("copy", _name));
    // removeMovieClip("box"); trace(getProperty("box", _name));
    const ClipLines lines = Run({}, ClipCode([](ActionWriter& a) {
        a.Push({PushItem::String("box"), PushItem::String("copy"), PushItem::Int(16384 + 2)});
        a.Op(ClipOp_CloneSprite);
        a.Push({PushItem::String("copy"), PushItem::Int(0), PushItem::Int(30)});
        a.Op(ClipOp_SetProperty);
        ClipTraceProperty(a, "copy", 13);
        ClipTraceProperty(a, "copy", 0);
        a.PushString("copy");
        a.Op(ClipOp_RemoveSprite);
        ClipTraceProperty(a, "copy", 13);
        a.PushString("box");
        a.Op(ClipOp_RemoveSprite);
        ClipTraceProperty(a, "box", 13);
    }));
    EXPECT_EQ(lines, (ClipLines{"copy", "30", "undefined", "box"}));
    EXPECT_EQ(SpriteAtDepth(16384 + 2), nullptr);
    EXPECT_NE(SpriteAtDepth(5), nullptr);
    EXPECT_EQ(Log->Others, (ClipLines{"removeMovieClip(\"box\") failed - depth must be >= 0"}));
}

}  // namespace
