// The host working on the objects its values refer to: members and method
// calls of objects and clips, array elements, a clip's placement, colour and
// timeline, new child clips, values that outlive their clip or movie, and
// the script timer read off the root's clock.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/loader/log.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

class HostObjLog : public GMvLog {
public:
    void LogMessageVarg(unsigned type, const char* format, va_list args) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        if (type != Log_ScriptMessage) Lines.push_back(buffer);
    }
    std::vector<std::string> Lines;
};

class HostObjClock : public GMvMovieRoot::Clock {
public:
    uint64_t GetTicks() override { return Micros; }
    uint64_t GetProfileTicks() override { return Micros; }
    uint64_t Micros = 0;
};

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

// Clip 1 ("menu"): five frames, "open" on the third. Clip 2: one frame,
// exported as "Row". Frame 1 of the movie makes obj (tag "o", who() answers
// this.tag), arr = [1, 2, 3, 4, 5], empty = [], clock() answers getTimer(),
// places "menu" and stops.
std::vector<uint8_t> HostObjMovie()
{
    moviewriter::Writer menu;
    for (int i = 0; i < 5; ++i) {
        if (i == 2) menu.FrameLabel("open");
        menu.ShowFrame();
    }
    menu.End();
    moviewriter::Writer row;
    row.ShowFrame();
    row.End();
    moviewriter::Writer w;
    w.DefineSprite(1, 5, menu.Take());
    w.DefineSprite(2, 1, row.Take());
    w.ExportAssets({{2, "Row"}});
    ActionWriter a;
    a.Push({PushItem::String("obj"), PushItem::Int(0), PushItem::String("Object")});
    a.Op(GASAction::NewObject);
    a.Op(GASAction::SetVariable);
    a.Push({PushItem::String("obj")});
    a.Op(GASAction::GetVariable);
    a.Push({PushItem::String("tag"), PushItem::String("o")});
    a.Op(GASAction::SetMember);
    a.Push({PushItem::String("obj")});
    a.Op(GASAction::GetVariable);
    a.PushString("who");
    const auto whoEnd = a.NewLabel();
    a.DefineFunction("", {}, whoEnd);
    a.PushString("this");
    a.Op(GASAction::GetVariable);
    a.PushString("tag");
    a.Op(GASAction::GetMember);
    a.Op(GASAction::Return);
    a.Bind(whoEnd);
    a.Op(GASAction::SetMember);
    a.Push({PushItem::String("arr"), PushItem::Int(5), PushItem::Int(4), PushItem::Int(3), PushItem::Int(2),
            PushItem::Int(1), PushItem::Int(5), PushItem::String("Array")});
    a.Op(GASAction::NewObject);
    a.Op(GASAction::SetVariable);
    a.Push({PushItem::String("empty"), PushItem::Int(0), PushItem::String("Array")});
    a.Op(GASAction::NewObject);
    a.Op(GASAction::SetVariable);
    const auto clockEnd = a.NewLabel();
    a.DefineFunction("clock", {}, clockEnd);
    a.Op(GASAction::GetTime);  // getTimer
    a.Op(GASAction::Return);
    a.Bind(clockEnd);
    a.Op(GASAction::Stop);
    a.Op(GASAction::End);
    w.DoAction(a.Finish());
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 1;
    p.hasName = true;
    p.name = "menu";
    w.PlaceObject2(p);
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    h.frameCount = 1;
    h.frameRate = 0x0A00;
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take());
}

}  // namespace

class HostValueObjects : public MovieRunnerTest<HostObjLog> {
protected:
    void SetUp() override
    {
        OpenRunner();
        ASSERT_TRUE(PlayMovie("ui/objects.gmv", HostObjMovie()));
        Log->Lines.clear();
    }
    GMvValue Get(const char* path)
    {
        GMvValue v;
        EXPECT_TRUE(Root->GetVariable(&v, path)) << path;
        return v;
    }
    GMvSprite* Menu()
    {
        GMvValue v = Get("menu");
        auto* handle = static_cast<GMvCharacterHandle*>(v.GetObjectPtr());
        GMvASCharacter* ch = handle ? handle->ResolveCharacter() : nullptr;
        return ch ? ch->ToSprite() : nullptr;
    }
    int StackTop() { return Root->GetLevel0Environment()->GetTopIndex(); }
};

TEST_F(HostValueObjects, MembersOfObjectsAndClips)
{
    GMvValue obj = Get("obj");
    ASSERT_EQ(obj.GetType(), GMvValue::VT_Object);
    GMvValue out;
    EXPECT_TRUE(obj.GetMember("tag", &out));
    EXPECT_EQ(out.ToString(), "o");
    EXPECT_TRUE(obj.HasMember("who"));
    EXPECT_TRUE(obj.HasMember("toString"));  // inherited
    out.SetNumber(3);
    EXPECT_FALSE(obj.GetMember("nosuch", &out));
    EXPECT_TRUE(out.IsUndefined());
    EXPECT_TRUE(obj.SetMember("n", GMvValue(7.0)));
    EXPECT_EQ(Get("obj.n").GetNumber(), 7.0);
    EXPECT_TRUE(obj.DeleteMember("n"));
    EXPECT_FALSE(obj.HasMember("n"));

    // A clip's standard members work as a script's do.
    GMvValue menu = Get("menu");
    ASSERT_EQ(menu.GetType(), GMvValue::VT_DisplayObject);
    EXPECT_TRUE(menu.SetMember("_alpha", GMvValue(50.0)));
    EXPECT_TRUE(menu.GetMember("_alpha", &out));
    EXPECT_NEAR(out.GetNumber(), 50.0, 0.5);
    EXPECT_TRUE(menu.GetMember("_name", &out));
    EXPECT_EQ(out.ToString(), "menu");
    // Plain values have no members.
    GMvValue plain(1.0);
    EXPECT_FALSE(plain.GetMember("x", &out));
    EXPECT_TRUE(out.IsUndefined());
}

TEST_F(HostValueObjects, InvokeCallsMethodsAndLeavesTheStackAsItWas)
{
    GMvValue obj = Get("obj");
    const int top = StackTop();
    GMvValue result;
    EXPECT_TRUE(obj.Invoke("who", &result));
    EXPECT_EQ(result.ToString(), "o");
    // No such member: false, result untouched.
    result.SetNumber(9);
    const GMvValue args[] = {GMvValue(1.0), GMvValue("two")};
    EXPECT_FALSE(obj.Invoke("nosuch", &result, args, 2));
    EXPECT_EQ(result.GetNumber(), 9.0);
    // A member that is no function: false, result undefined.
    EXPECT_FALSE(obj.Invoke("tag", &result, args, 2));
    EXPECT_TRUE(result.IsUndefined());
    // A MovieClip method on a clip value.
    GMvValue menu = Get("menu");
    const GMvValue frame[] = {GMvValue(3.0)};
    EXPECT_TRUE(menu.Invoke("gotoAndStop", nullptr, frame, 1));
    EXPECT_EQ(Menu()->GetCurrentFrame(), 2u);
    EXPECT_EQ(StackTop(), top);

    // A class that cannot be made leaves the value undefined and the stack as it was.
    GMvValue made(1.0);
    Root->CreateObject(&made, "nosuch.Thing", args, 2);
    EXPECT_TRUE(made.IsUndefined());
    EXPECT_EQ(StackTop(), top);
}

TEST_F(HostValueObjects, ArrayOperations)
{
    struct RemoveCase {
        unsigned Index;
        int Count;
        bool Ok;
        std::vector<double> Left;
    };
    const RemoveCase removes[] = {
        {2, -1, true, {1, 2}},        {0, 2, true, {3, 4, 5}}, {3, 10, true, {1, 2, 3}},
        {4, 0, true, {1, 2, 3, 4, 5}}, {5, 1, false, {1, 2, 3, 4, 5}},
    };
    for (const RemoveCase& c : removes) {
        GMvValue fresh;
        Root->CreateArray(&fresh);
        for (double d : {1.0, 2.0, 3.0, 4.0, 5.0}) ASSERT_TRUE(fresh.PushBack(GMvValue(d)));
        EXPECT_EQ(fresh.RemoveElements(c.Index, c.Count), c.Ok) << c.Index << "," << c.Count;
        std::vector<double> left;
        for (unsigned i = 0; i < fresh.GetArraySize(); ++i) {
            GMvValue e;
            fresh.GetElement(i, &e);
            left.push_back(e.GetNumber());
        }
        EXPECT_EQ(left, c.Left) << c.Index << "," << c.Count;
    }

    GMvValue arr = Get("arr");
    ASSERT_EQ(arr.GetType(), GMvValue::VT_Array);
    EXPECT_EQ(arr.GetArraySize(), 5u);
    GMvValue e;
    EXPECT_TRUE(arr.GetElement(4, &e));
    EXPECT_EQ(e.GetNumber(), 5.0);
    EXPECT_FALSE(arr.GetElement(5, &e));
    EXPECT_TRUE(e.IsUndefined());
    // Setting past the end grows the array; the gap reads as missing.
    EXPECT_TRUE(arr.SetElement(7, GMvValue("x")));
    EXPECT_EQ(Root->GetVariableArraySize("arr"), 8u);
    EXPECT_FALSE(arr.GetElement(6, &e));
    struct Seen : GMvValue::ObjectInterface::ArrVisitor {
        void Visit(unsigned index, const GMvValue& value) override { Items.push_back(std::to_string(index) + "=" + value.ToString()); }
        std::vector<std::string> Items;
    } seen;
    arr.VisitElements(&seen, 4, -1);
    EXPECT_EQ(seen.Items, (std::vector<std::string>{"4=5", "5=undefined", "6=undefined", "7=x"}));
    EXPECT_TRUE(arr.PopBack(&e));
    EXPECT_EQ(e.ToString(), "x");
    EXPECT_TRUE(arr.SetArraySize(2));
    EXPECT_EQ(Root->GetVariableArraySize("arr"), 2u);

    GMvValue empty = Get("empty");
    e.SetNumber(1);
    EXPECT_FALSE(empty.PopBack(&e));
    EXPECT_TRUE(e.IsUndefined());
    // An object is no array.
    EXPECT_FALSE(Get("obj").PushBack(GMvValue(1.0)));
}

TEST_F(HostValueObjects, DisplayInfoWritesOnlyWhatIsFlagged)
{
    GMvValue menu = Get("menu");
    using DI = GMvValue::DisplayInfo;
    struct RotationCase {
        double In;
        double Stored;
    };
    const RotationCase rotations[] = {{270, -90}, {540, 180}, {-200, 160}, {45, 45}, {NAN, 45}};
    for (const RotationCase& c : rotations) {
        DI in;
        in.Rotation = c.In;
        in.SetFlags = DI::V_Rotation;
        ASSERT_TRUE(menu.SetDisplayInfo(in));
        DI out;
        ASSERT_TRUE(menu.GetDisplayInfo(&out));
        EXPECT_EQ(out.SetFlags, DI::V_All);
        EXPECT_NEAR(out.Rotation, c.Stored, 1e-9) << c.In;
    }

    struct PositionCase {
        double In;
        double Out;
    };
    const PositionCase positions[] = {{10.33, 10.3}, {-0.01, -0.05}, {INFINITY, 0}, {1e30, 2147483647.0 / 20}};
    for (const PositionCase& c : positions) {
        DI in;
        in.X = c.In;
        in.Y = c.In;
        in.SetFlags = DI::V_X | DI::V_Y;
        ASSERT_TRUE(menu.SetDisplayInfo(in));
        DI out;
        ASSERT_TRUE(menu.GetDisplayInfo(&out));
        EXPECT_DOUBLE_EQ(out.X, c.Out) << c.In;
        EXPECT_DOUBLE_EQ(out.Y, c.Out) << c.In;
    }
    EXPECT_FALSE(Menu()->GetAcceptAnimMoves());
}

TEST_F(HostValueObjects, VisibilityAloneLeavesThePlacementToTheTimeline)
{
    GMvValue menu = Get("menu");
    GMvSprite* clip = Menu();
    ASSERT_NE(clip, nullptr);
    const GMatrix2D before = clip->Matrix;
    GMvValue::DisplayInfo in;
    in.Visible = false;
    in.SetFlags = GMvValue::DisplayInfo::V_Visible;
    ASSERT_TRUE(menu.SetDisplayInfo(in));
    EXPECT_FALSE(clip->GetVisible());
    EXPECT_TRUE(clip->GetAcceptAnimMoves());
    EXPECT_EQ(std::memcmp(&before, &clip->Matrix, sizeof before), 0);

    // Scale: the same value changes nothing; a new one scales the matrix.
    in = GMvValue::DisplayInfo();
    in.XScale = 100;
    in.SetFlags = GMvValue::DisplayInfo::V_XScale;
    ASSERT_TRUE(menu.SetDisplayInfo(in));
    EXPECT_FLOAT_EQ(clip->Matrix.M[0][0], 1.0f);
    in.XScale = 250;
    ASSERT_TRUE(menu.SetDisplayInfo(in));
    EXPECT_FLOAT_EQ(clip->Matrix.M[0][0], 2.5f);
    in.XScale = 0;
    ASSERT_TRUE(menu.SetDisplayInfo(in));
    in.XScale = 50;
    ASSERT_TRUE(menu.SetDisplayInfo(in));
    EXPECT_TRUE(clip->Matrix.IsValid());
}

TEST_F(HostValueObjects, MatrixAndColourTransform)
{
    GMvValue menu = Get("menu");
    GMatrix2D m;
    m.M[0][0] = 2;
    m.M[1][1] = 0.5f;
    m.M[0][2] = 12.5f;
    m.M[1][2] = -3;
    ASSERT_TRUE(menu.SetDisplayMatrix(m));
    EXPECT_FLOAT_EQ(Menu()->Matrix.M[0][2], 250.0f);
    GMatrix2D back;
    ASSERT_TRUE(menu.GetDisplayMatrix(&back));
    EXPECT_FLOAT_EQ(back.M[0][2], 12.5f);
    EXPECT_FLOAT_EQ(back.M[1][2], -3.0f);
    GMvValue::DisplayInfo info;
    ASSERT_TRUE(menu.GetDisplayInfo(&info));
    EXPECT_DOUBLE_EQ(info.X, 12.5);
    EXPECT_DOUBLE_EQ(info.Y, -3);
    EXPECT_NEAR(info.XScale, 200, 1e-3);
    EXPECT_NEAR(info.YScale, 50, 1e-3);
    // An invalid matrix is not stored.
    GMatrix2D bad = m;
    bad.M[0][0] = NAN;
    EXPECT_FALSE(menu.SetDisplayMatrix(bad));
    EXPECT_FLOAT_EQ(Menu()->Matrix.M[0][0], 2.0f);

    GRenderer::Cxform cx;
    cx.M[GRenderer::Cxform::A][0] = 0.25f;
    cx.M[GRenderer::Cxform::R][1] = 10;
    ASSERT_TRUE(menu.SetColorTransform(cx));
    GRenderer::Cxform got;
    ASSERT_TRUE(menu.GetColorTransform(&got));
    EXPECT_TRUE(got == cx);
    ASSERT_TRUE(menu.GetDisplayInfo(&info));
    EXPECT_DOUBLE_EQ(info.Alpha, 25);
}

TEST_F(HostValueObjects, GotoAndPlayByNumberOrLabel)
{
    GMvValue menu = Get("menu");
    GMvSprite* clip = Menu();
    struct Case {
        const char* Label;  // null: by number
        unsigned Number;
        bool Stop;
        bool Ok;
        unsigned Frame;
    };
    const Case cases[] = {
        {"open", 0, true, true, 2}, {"5", 0, false, true, 4}, {nullptr, 1, true, true, 0},
        {nullptr, 4, false, true, 3}, {"nosuch", 0, true, false, 3},
    };
    for (const Case& c : cases) {
        const bool ok = c.Label ? (c.Stop ? menu.GotoAndStop(c.Label) : menu.GotoAndPlay(c.Label))
                                : (c.Stop ? menu.GotoAndStop(c.Number) : menu.GotoAndPlay(c.Number));
        EXPECT_EQ(ok, c.Ok) << (c.Label ? c.Label : "#");
        EXPECT_EQ(clip->GetCurrentFrame(), c.Frame) << (c.Label ? c.Label : "#");
        if (ok) {
            EXPECT_EQ(clip->GetPlayState(), c.Stop ? GMvSprite::Stopped : GMvSprite::Playing);
        }
    }
    // Only clips have a timeline.
    EXPECT_FALSE(Get("obj").GotoAndPlay(1u));
}

TEST_F(HostValueObjects, NewChildClipsTakeTheNextFreeDepth)
{
    GMvValue menu = Get("menu");
    GMvValue made;
    ASSERT_TRUE(menu.CreateEmptyMovieClip(&made, "a", -1));
    ASSERT_EQ(made.GetType(), GMvValue::VT_DisplayObject);
    GMvValue depth;
    ASSERT_TRUE(made.Invoke("getDepth", &depth));
    EXPECT_EQ(depth.GetNumber(), 0.0);
    ASSERT_TRUE(menu.CreateEmptyMovieClip(&made, "b", 3));
    ASSERT_TRUE(Root->GetVariable(&made, "menu.b"));
    // Above the topmost child at script depth 3.
    ASSERT_TRUE(menu.AttachMovie(&made, "Row", "row", -1));
    ASSERT_EQ(made.GetType(), GMvValue::VT_DisplayObject);
    ASSERT_TRUE(made.Invoke("getDepth", &depth));
    EXPECT_EQ(depth.GetNumber(), 4.0);
    EXPECT_TRUE(Root->GetVariable(&made, "menu.row"));
    // Too deep: nothing placed and false.
    GMvValue untouched(1.0);
    EXPECT_FALSE(menu.CreateEmptyMovieClip(&untouched, "deep", 2130706429));
    EXPECT_EQ(untouched.GetNumber(), 1.0);
    Log->Lines.clear();
    EXPECT_FALSE(menu.AttachMovie(&made, "Column", "c", 1));
    EXPECT_EQ(Log->Lines,
              (std::vector<std::string>{"Error: _level0.menu.attachMovie() failed - export name \"Column\" is not found.\n"}));
    EXPECT_FALSE(Get("obj").CreateEmptyMovieClip(&made, "x", 1));
}

TEST_F(HostValueObjects, EmptyClipsTheHostMakesFollowTheMoviesVersion)
{
    // From version 10 a clip made empty has no frame and no bytes, as one
    // a script makes.
    for (uint8_t version : {9, 11}) {
        SCOPED_TRACE(int(version));
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.frameCount = 1;
        h.frameRate = 0x0A00;
        std::vector<uint8_t> body = moviewriter::BodyStart(h);
        const std::vector<uint8_t> tags = w.Take();
        body.insert(body.end(), tags.begin(), tags.end());
        ASSERT_TRUE(PlayMovie("ui/blank" + std::to_string(version) + ".gmv",
                              moviewriter::MovieFile(moviewriter::Signature::FWS, version, body)));
        GMvValue root = Get("_root");
        GMvValue made;
        ASSERT_TRUE(root.CreateEmptyMovieClip(&made, "blank", 6));
        GMvValue out;
        ASSERT_TRUE(made.GetMember("_currentframe", &out));
        EXPECT_EQ(out.GetNumber(), version >= 10 ? 0.0 : 1.0);
        for (const char* method : {"getBytesLoaded", "getBytesTotal"}) {
            ASSERT_TRUE(made.Invoke(method, &out)) << method;
            EXPECT_EQ(out.GetNumber() == 0.0, version >= 10) << method;
        }
    }
}

TEST_F(HostValueObjects, ValuesOutliveTheirClipAndTheirMovie)
{
    GMvValue menu = Get("menu");
    GMvValue obj = Get("obj");
    GMvValue out(1.0);
    GMvSprite* clip = Menu();
    ASSERT_NE(clip, nullptr);
    clip->GetParent()->ToSprite()->RemoveDisplayObject(clip->GetDepth(), clip->GetId());
    GMvValue::DisplayInfo info;
    EXPECT_FALSE(menu.GetDisplayInfo(&info));
    EXPECT_FALSE(menu.GetMember("_x", &out));
    EXPECT_TRUE(out.IsUndefined());
    EXPECT_FALSE(menu.GotoAndPlay(1u));
    out.SetNumber(2);
    EXPECT_FALSE(menu.Invoke("play", &out));
    EXPECT_EQ(out.GetNumber(), 2.0);

    Root = nullptr;
    EXPECT_TRUE(obj.IsUndefined());
    EXPECT_FALSE(obj.GetMember("tag", &out));
    EXPECT_FALSE(obj.SetMember("tag", GMvValue(1.0)));
}

TEST_F(HostValueObjects, GetTimerReadsTheRootsClock)
{
    HostObjClock clock;
    clock.Micros = 5000000;
    Root->SetClock(&clock);
    struct Case {
        uint64_t Micros;
        double Ms;
    };
    for (const Case& c : {Case{5000000, 0}, Case{7500000, 2500}, Case{9000999, 4000}}) {
        clock.Micros = c.Micros;
        GMvValue ms;
        ASSERT_TRUE(Root->Invoke("clock", &ms, nullptr, 0));
        EXPECT_EQ(ms.GetNumber(), c.Ms) << c.Micros;
    }
    Root->SetClock(nullptr);
}

TEST_F(HostValueObjects, InvokeOnAClipLooksUpInItsEnvironment)
{
    GMvSprite* clip = Menu();
    ASSERT_NE(clip, nullptr);
    clip->SetPlayState(GMvSprite::Stopped);
    // A plain name found on the clip runs with the clip as this.
    EXPECT_TRUE(Root->Invoke(clip, "play", nullptr, nullptr, 0));
    EXPECT_EQ(clip->GetPlayState(), GMvSprite::Playing);
    // A path reaches the movie's functions; one string argument as a link passes it.
    const GMvValue arg("x");
    GMvValue result;
    EXPECT_TRUE(Root->Invoke(clip, "_root.obj.who", &result, &arg, 1));
    EXPECT_EQ(result.ToString(), "o");
    result.SetNumber(4);
    EXPECT_FALSE(Root->Invoke(clip, "nosuch", &result, &arg, 1));
    EXPECT_EQ(result.GetNumber(), 4.0);
    EXPECT_FALSE(Root->Invoke(nullptr, "play", nullptr, nullptr, 0));
}

namespace {

// Each visit as "name=text", in order.
class HostObjVisitLog : public GMvValue::ObjectInterface::ObjVisitor {
public:
    void Visit(const char* name, const GMvValue& value) override
    {
        Seen.push_back(std::string(name) + "=" + (value.GetType() == GMvValue::VT_Object ? "[object]" : value.ToString()));
    }
    bool Has(const std::string& entry) const { return std::find(Seen.begin(), Seen.end(), entry) != Seen.end(); }
    size_t Count(const std::string& prefix) const
    {
        return size_t(std::count_if(Seen.begin(), Seen.end(),
                                    [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; }));
    }
    std::vector<std::string> Seen;
};

}  // namespace

TEST_F(HostValueObjects, VisitMembersWalksThePrototypeChainAndChildClips)
{
    GMvValue obj = Get("obj");
    HostObjVisitLog own;
    obj.VisitMembers(&own);
    // Own members only: the built-in methods up the chain are not enumerable.
    EXPECT_EQ(own.Seen.size(), 2u);
    EXPECT_TRUE(own.Has("tag=o"));
    EXPECT_EQ(own.Count("who="), 1u);
    EXPECT_EQ(own.Count("toString="), 0u);

    // An enumerable member on the prototype is visited as well, once per
    // object that holds the name.
    GMvValue proto = Get("Object.prototype");
    ASSERT_EQ(proto.GetType(), GMvValue::VT_Object);
    ASSERT_TRUE(proto.SetMember("tag", GMvValue("p")));
    HostObjVisitLog chain;
    obj.VisitMembers(&chain);
    EXPECT_TRUE(chain.Has("tag=o"));
    EXPECT_TRUE(chain.Has("tag=p"));
    EXPECT_EQ(chain.Count("tag="), 2u);

    // A clip: its variables, its named children and the prototype's
    // enumerable member; never the clip methods.
    GMvValue root = Get("_root");
    ASSERT_EQ(root.GetType(), GMvValue::VT_DisplayObject);
    HostObjVisitLog clip;
    root.VisitMembers(&clip);
    EXPECT_EQ(clip.Count("menu="), 1u);
    EXPECT_EQ(clip.Count("obj="), 1u);
    EXPECT_EQ(clip.Count("arr="), 1u);
    EXPECT_TRUE(clip.Has("tag=p"));
    EXPECT_EQ(clip.Count("play="), 0u);
    EXPECT_EQ(clip.Count("gotoAndPlay="), 0u);
    ASSERT_TRUE(proto.DeleteMember("tag"));

    // A value whose clip is gone visits nothing.
    GMvValue menu = Get("menu");
    GMvSprite* removed = Menu();
    ASSERT_NE(removed, nullptr);
    removed->GetParent()->ToSprite()->RemoveDisplayObject(removed->GetDepth(), removed->GetId());
    HostObjVisitLog gone;
    menu.VisitMembers(&gone);
    EXPECT_TRUE(gone.Seen.empty());
}
