// The built-in members of script characters: which names are members in
// which letter case, their units (twips, percent, degrees) checked against
// double-precision references, clamping of huge and non-finite values,
// read-only members, tri-state flags and the per-class masks.
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>
#include <strings.h>

#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/character/sprite.h"
#include "tests/movieplayer/script/fake_character_root.h"
#include "tests/movieplayer/script/string_fixture.h"

namespace {

// A root that answers a fixed character under the mouse and a movie URL.
class MembersRoot : public FakeCharacterRoot {
public:
    using FakeCharacterRoot::FakeCharacterRoot;
    GMvASCharacter* GetTopMostEntity(const GPoint<float>&, bool, const GMvASCharacter* ignore) override
    {
        IgnoredLast = ignore;
        return Under;
    }
    const char* GetCharacterMovieURL(const GMvASCharacter*) const override { return Url; }
    GMvASCharacter* Under = nullptr;
    const GMvASCharacter* IgnoredLast = nullptr;
    const char* Url = nullptr;
};

// A clip with content of a fixed rectangle (twips, own space) that runs in
// the test's environment.
class MemberClip : public GMvSprite {
public:
    MemberClip(GMvCharacterRoot* root, GMvSprite* parent, GASEnvironment* env)
        : GMvSprite(nullptr, nullptr, root, parent, 0x40001), pEnv(env)
    {
    }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GRect<float> GetBounds(const GMatrix2D& m) const override
    {
        GRect<float> r;
        m.EncloseTransform(&r, Content);
        return r;
    }
    GRect<float> Content{0, 0, 0, 0};
    GASEnvironment* pEnv;
};

// A character of another class: its own mask, its own script object.
class MaskedCharacter : public GMvASCharacter {
public:
    MaskedCharacter(GMvCharacterRoot* root, GMvASCharacter* parent, uint32_t mask, GASEnvironment* env)
        : GMvASCharacter(nullptr, root, parent, Object_Unknown), Mask(mask), pEnv(env),
          pObject(GPtr<GASObject>::Adopt(new GASObject))
    {
    }
    uint32_t GetStandardMemberBitMask() const override { return Mask; }
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GASObject* GetASObject() override { return pObject.GetPtr(); }
    const GASObject* GetASObject() const override { return pObject.GetPtr(); }
    uint32_t Mask;
    GASEnvironment* pEnv;
    GPtr<GASObject> pObject;
};

class MembersTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        GC = std::make_unique<GASGlobalContext>(Heap);
        Root = std::make_unique<MembersRoot>(GC->GetStringManager());
        Env = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, Log.GetPtr(), 8);
        Level = Clip(nullptr, nullptr);
        Level->SetLevel(0);
    }
    void TearDown() override
    {
        Level = nullptr;
        Env.reset();
        Root.reset();
        GC.reset();
        Log = nullptr;
        StringTest::TearDown();
    }
    GASString S(const char* text) { return GC->GetStringManager()->CreateString(text); }
    GPtr<MemberClip> Clip(GMvSprite* parent, const char* name)
    {
        auto clip = GPtr<MemberClip>::Adopt(new MemberClip(Root.get(), parent, Env.get()));
        if (name) clip->SetName(S(name));
        return clip;
    }
    bool Set(GMvASCharacter* c, GMvASCharacter::StandardMember m, const GASValue& v)
    {
        return c->SetStandardMember(m, v, false);
    }
    double Num(GMvASCharacter* c, GMvASCharacter::StandardMember m)
    {
        GASValue v;
        EXPECT_TRUE(c->GetStandardMember(m, &v, false)) << GMvASCharacter::GetStandardMemberName(m);
        return v.ToNumber(Env.get());
    }
    std::string Str(GMvASCharacter* c, GMvASCharacter::StandardMember m)
    {
        GASValue v;
        EXPECT_TRUE(c->GetStandardMember(m, &v, false)) << GMvASCharacter::GetStandardMemberName(m);
        return Bytes(v.ToString(Env.get()));
    }

    GPtr<RecordingLog> Log;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<MembersRoot> Root;
    std::unique_ptr<GASEnvironment> Env;
    GPtr<MemberClip> Level;
};

using M = GMvASCharacter;

TEST_F(MembersTest, NamesAreMembersInTheirOwnLetterCaseRules)
{
    struct Case {
        const char* Name;
        int Member;
    };
    const Case cases[] = {
        // The property-action members answer in any case, in every version.
        {"_x", 0}, {"_X", 0}, {"_XSCALE", 2}, {"_Alpha", 6}, {"_yMouse", 21}, {"_QUALITY", 19},
        // The rest only exactly.
        {"_parent", 22}, {"_Parent", -1}, {"blendMode", 23}, {"BlendMode", -1}, {"_lockroot", 28},
        {"_LOCKROOT", -1}, {"tabIndex", 30}, {"tabindex", -1}, {"useHandCursor", 31}, {"menu", 32},
        {"topmostLevel", 87}, {"noAdvance", 88}, {"$version", 106}, {"$Version", -1},
        // Not members at all, also beside members of the same length and
        // past the longest name.
        {"", -1}, {"_", -1}, {"x", -1}, {"_xx", -1}, {"__proto__", -1}, {"_z", -1}, {"_Y", 1}, {"text2", -1},
        {"inactiveSelectionTextColor", 84}, {"inactiveSelectionTextColorX", -1},
        {"inactiveSelectionTextColorInactiveSelectionTextColor", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(int(M::GetStandardMemberConstant(Env->GetSC(), S(c.Name))), c.Member);
        if (c.Member >= 0) {
            EXPECT_EQ(strcasecmp(M::GetStandardMemberName(M::StandardMember(c.Member)), c.Name), 0);
        }
    }
    // Every name of the table is its own member, whatever members share its
    // length; in upper case only the property-action ones.
    for (int m = 0; m < M::M_StandardMemberCount; ++m) {
        const std::string name = M::GetStandardMemberName(M::StandardMember(m));
        SCOPED_TRACE(name);
        EXPECT_EQ(int(M::GetStandardMemberConstant(Env->GetSC(), S(name.c_str()))), m);
        std::string upper = name;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (upper == name) continue;
        EXPECT_EQ(int(M::GetStandardMemberConstant(Env->GetSC(), S(upper.c_str()))),
                  m <= M::M_LastPropertyActionMember ? m : -1);
    }
    // A name is read up to its first zero byte.
    struct ZeroCase {
        std::string Text;
        int Member;
    };
    const ZeroCase withZero[] = {
        {std::string("_x\0y", 4), 0},
        {std::string("_ALPHA\0", 7), 6},
        {std::string("menu\0menu", 9), 32},
        {std::string("\0_x", 3), -1},
        {std::string("_q\0", 3), -1},
    };
    for (const ZeroCase& b : withZero) {
        SCOPED_TRACE(b.Text.c_str());
        const GASString name = GC->GetStringManager()->CreateString(b.Text.data(), unsigned(b.Text.size()));
        ASSERT_EQ(name.GetSize(), b.Text.size());
        EXPECT_EQ(int(M::GetStandardMemberConstant(Env->GetSC(), name)), b.Member);
    }
}

TEST_F(MembersTest, PositionsAreWholeTwipsWrappedToTheirField)
{
    struct Case {
        double Set;
        double ReadBack;  // pixels
    };
    const double maxPx = double(std::numeric_limits<int32_t>::max()) / 20.0;
    const double minPx = double(std::numeric_limits<int32_t>::min()) / 20.0;
    const Case cases[] = {
        {10.07, 10.05},   // 201.4 twips floor to 201
        {-0.01, -0.05},   // floor, not truncation
        {3.0, 3.0},
        {2147483648.0 / 20.0, minPx},   // 2^31 twips wrap to -2^31
        {-2147483649.0 / 20.0, maxPx},  // and -2^31 - 1 to 2^31 - 1
        {4294967297.0 / 20.0, 0.05},
        {1e300, 0.0},  // a multiple of 2^32 twips
        {-1e300, 0.0},
        // Either infinity is the lowest position.
        {std::numeric_limits<double>::infinity(), minPx},
        {-std::numeric_limits<double>::infinity(), minPx},
    };
    for (M::StandardMember m : {M::M_x, M::M_y}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.Set));
            auto clip = Clip(Level.GetPtr(), "a");
            EXPECT_TRUE(Set(clip.GetPtr(), m, GASValue(c.Set)));
            EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), m), c.ReadBack);
            const double twips = std::floor(c.ReadBack * 20.0 + 0.5);
            EXPECT_FLOAT_EQ(m == M::M_x ? clip->Matrix.M[0][2] : clip->Matrix.M[1][2], float(twips));
            EXPECT_FALSE(clip->GetAcceptAnimMoves());
        }
        // NaN and undefined change nothing, and say they were handled.
        auto clip = Clip(Level.GetPtr(), "b");
        Set(clip.GetPtr(), m, GASValue(4.0));
        EXPECT_TRUE(Set(clip.GetPtr(), m, GASValue(std::nan(""))));
        EXPECT_TRUE(Set(clip.GetPtr(), m, GASValue()));
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), m), 4.0);
    }
}

TEST_F(MembersTest, ScalesAndRotationMatchADoubleReference)
{
    struct Case {
        double XScale, YScale, Rotation;  // set in this order
        double ReadRotation;
    };
    const Case cases[] = {
        {200, 50, 30, 30}, {100, 100, 270, -90}, {100, 100, -190, 170}, {-150, 80, 45, 45},
        {100, 100, 540, 180}, {100, 100, 720, 0}, {25, 400, -180, -180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.XScale) + " " + std::to_string(c.YScale) + " " + std::to_string(c.Rotation));
        auto clip = Clip(Level.GetPtr(), "a");
        clip->Matrix = GMatrix2D(1, 0, 60, 0, 1, -40);
        Set(clip.GetPtr(), M::M_xscale, GASValue(c.XScale));
        Set(clip.GetPtr(), M::M_yscale, GASValue(c.YScale));
        Set(clip.GetPtr(), M::M_rotation, GASValue(c.Rotation));
        EXPECT_NEAR(Num(clip.GetPtr(), M::M_rotation), c.ReadRotation, 1e-9);
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_xscale), c.XScale);
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_yscale), c.YScale);
        // Columns scaled, then turned, from the identity reference. The
        // column lengths carry no sign: a negative x scale mirrors by a half
        // turn of the column.
        const double r = c.ReadRotation * std::numbers::pi / 180.0;
        const double sx = std::fabs(c.XScale) / 100.0 * (c.XScale < 0 ? -1 : 1), sy = c.YScale / 100.0;
        const double want[2][2] = {{sx * std::cos(r), -sy * std::sin(r)}, {sx * std::sin(r), sy * std::cos(r)}};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(clip->Matrix.M[i][j], want[i][j], 1e-5) << i << j;
        // The position stays.
        EXPECT_FLOAT_EQ(clip->Matrix.M[0][2], 60.0f);
        EXPECT_FLOAT_EQ(clip->Matrix.M[1][2], -40.0f);
    }
}

TEST_F(MembersTest, ScaleOddValuesKeepTheShapeOfTheTransform)
{
    auto clip = Clip(Level.GetPtr(), "a");
    clip->Content = GRect<float>(0, 0, 200, 100);  // 10 x 5 pixels
    clip->Matrix = GMatrix2D(1.5f, 0, 0, 0, 1, 0);
    EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_width), 15.0);

    // Scale 0 flattens the clip; the reference keeps its shape, so 150
    // brings the width back.
    Set(clip.GetPtr(), M::M_xscale, GASValue(0.0));
    EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_width), 0.0);
    Set(clip.GetPtr(), M::M_xscale, GASValue(150.0));
    EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_width), 15.0);

    // Infinite scales read back as set and leave the transform; NaN changes
    // nothing.
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Set(clip.GetPtr(), M::M_xscale, GASValue(150.0));
        EXPECT_TRUE(Set(clip.GetPtr(), M::M_xscale, GASValue(v)));
        EXPECT_EQ(Num(clip.GetPtr(), M::M_xscale), v);
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_width), 15.0);
    }
    Set(clip.GetPtr(), M::M_xscale, GASValue(150.0));
    EXPECT_TRUE(Set(clip.GetPtr(), M::M_xscale, GASValue(std::nan(""))));
    EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_xscale), 150.0);
    // A scale past 1e16 flattens rather than overflowing the matrix.
    Set(clip.GetPtr(), M::M_xscale, GASValue(1e17));
    EXPECT_TRUE(clip->Matrix.IsValid());
    EXPECT_FLOAT_EQ(clip->Matrix.M[0][0], 0.0f);
}

TEST_F(MembersTest, WidthAndHeightSetTheScaleThatGivesThem)
{
    struct Case {
        M::StandardMember Member;
        double Set;
        double Width, Height;  // pixels after the set
        double XScale, YScale;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {M::M_width, 20, 20, 5, 200, 100},
        {M::M_height, 2.5, 10, 2.5, 100, 50},
        {M::M_width, -20, 20, 5, 200, 100},  // the size is taken without its sign
        {M::M_width, inf, 0, 5, 0, 100},     // plus infinity counts as 0
        {M::M_width, -inf, 10, 5, 100, 100}, // minus infinity is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(M::GetStandardMemberName(c.Member)) + " " + std::to_string(c.Set));
        auto clip = Clip(Level.GetPtr(), "a");
        clip->Content = GRect<float>(0, 0, 200, 100);
        EXPECT_TRUE(Set(clip.GetPtr(), c.Member, GASValue(c.Set)));
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_width), c.Width);
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_height), c.Height);
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_xscale), c.XScale);
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_yscale), c.YScale);
    }
    // An empty clip cannot be stretched to a width: its x scale becomes 0.
    auto empty = Clip(Level.GetPtr(), "e");
    Set(empty.GetPtr(), M::M_width, GASValue(50.0));
    EXPECT_DOUBLE_EQ(Num(empty.GetPtr(), M::M_xscale), 0.0);
    EXPECT_DOUBLE_EQ(Num(empty.GetPtr(), M::M_width), 0.0);
}

TEST_F(MembersTest, AlphaVisibilityAndTheFixedAnswers)
{
    auto clip = Clip(Level.GetPtr(), "a");
    // No clamping; kept in 8.8 fixed point, truncated toward zero.
    const std::pair<double, double> alphas[] = {{50.0, 50.0}, {250.0, 250.0}, {-30.0, -29.6875}, {33.0, 32.8125}};
    for (const auto& [set, read] : alphas) {
        Set(clip.GetPtr(), M::M_alpha, GASValue(set));
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_alpha), read) << set;
    }
    Set(clip.GetPtr(), M::M_alpha, GASValue(0.0));
    EXPECT_TRUE(clip->CharFlags & M::Flag_Transparent);
    Set(clip.GetPtr(), M::M_visible, GASValue(false));
    EXPECT_FALSE(clip->GetVisible());

    // The player-wide settings are kept, for every clip to read back.
    auto other = Clip(Level.GetPtr(), "b");
    EXPECT_TRUE(Set(clip.GetPtr(), M::M_quality, GASValue(S("MEDIUM"))));
    EXPECT_EQ(Str(other.GetPtr(), M::M_quality), "MEDIUM");
    EXPECT_TRUE(Set(clip.GetPtr(), M::M_soundbuftime, GASValue(12.0)));
    EXPECT_DOUBLE_EQ(Num(other.GetPtr(), M::M_soundbuftime), 12.0);
    EXPECT_TRUE(Set(clip.GetPtr(), M::M_highquality, GASValue(0.0)));
    EXPECT_EQ(Str(other.GetPtr(), M::M_highquality), "0");

    Set(clip.GetPtr(), M::M_name, GASValue(S("renamed")));
    EXPECT_EQ(Str(clip.GetPtr(), M::M_name), "renamed");
}

TEST_F(MembersTest, BlendModeByExactNameOrClampedNumber)
{
    struct Case {
        GASValue Value;
        const char* Reads;
    };
    auto clip = Clip(Level.GetPtr(), "a");
    const Case cases[] = {
        {GASValue(S("Multiply")), "normal"},  // capitalised: no change
        {GASValue(S("multiply")), "multiply"},
        {GASValue(S("nonsense")), "multiply"},
        {GASValue(20.0), "hardlight"},
        {GASValue(0.0), "normal"},
        {GASValue(3.9), "multiply"},
        {GASValue(-7.0), "normal"},
        {GASValue(S("erase")), "erase"},
        {GASValue(std::nan("")), "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reads);
        EXPECT_TRUE(Set(clip.GetPtr(), M::M_blendMode, c.Value));
        EXPECT_EQ(Str(clip.GetPtr(), M::M_blendMode), c.Reads);
    }
    Set(clip.GetPtr(), M::M_blendMode, GASValue(0.0));
    EXPECT_EQ(int(clip->GetBlendMode()), 1);
}

TEST_F(MembersTest, TabIndexAndTriStateFlags)
{
    auto clip = Clip(Level.GetPtr(), "a");
    struct IndexCase {
        double Set;
        int Stored;
    };
    // Undefined until set, then a 32-bit integer as the script's integer
    // conversion gives it.
    GASValue unset;
    EXPECT_TRUE(clip->GetStandardMember(M::M_tabIndex, &unset, false));
    EXPECT_TRUE(unset.IsUndefined());
    for (const IndexCase& c : {IndexCase{3.9, 3}, IndexCase{-2.5, -2}, IndexCase{1e9, 1000000000},
                               IndexCase{-1e9, -1000000000}, IndexCase{2147483648.0, -2147483647 - 1},
                               IndexCase{4294967297.0, 1}, IndexCase{std::nan(""), 0}}) {
        Set(clip.GetPtr(), M::M_tabIndex, GASValue(c.Set));
        EXPECT_EQ(clip->TabIndex, c.Stored) << c.Set;
        EXPECT_DOUBLE_EQ(Num(clip.GetPtr(), M::M_tabIndex), double(c.Stored));
    }

    GASValue v;
    // Not set: _focusrect reads null, tabEnabled undefined, useHandCursor
    // goes on to the script object.
    EXPECT_TRUE(clip->GetStandardMember(M::M_focusrect, &v, false));
    EXPECT_TRUE(v.IsNull());
    EXPECT_TRUE(clip->GetStandardMember(M::M_tabEnabled, &v, false));
    EXPECT_TRUE(v.IsUndefined());
    EXPECT_FALSE(clip->GetStandardMember(M::M_useHandCursor, &v, false));

    for (M::StandardMember m : {M::M_focusrect, M::M_tabEnabled, M::M_useHandCursor}) {
        SCOPED_TRACE(M::GetStandardMemberName(m));
        Set(clip.GetPtr(), m, GASValue(false));
        ASSERT_TRUE(clip->GetStandardMember(m, &v, false));
        EXPECT_TRUE(v.GetType() == GASValue::BOOLEAN && !v.ToBool(Env.get()));
        Set(clip.GetPtr(), m, GASValue(1.0));
        ASSERT_TRUE(clip->GetStandardMember(m, &v, false));
        EXPECT_TRUE(v.ToBool(Env.get()));
        Set(clip.GetPtr(), m, GASValue());  // undefined: back to not set
        EXPECT_EQ(clip->GetStandardMember(m, &v, false), m != M::M_useHandCursor);
    }
    // Deleting useHandCursor reads through again.
    Set(clip.GetPtr(), M::M_useHandCursor, GASValue(false));
    EXPECT_TRUE(clip->DeleteMember(Env->GetSC(), S("useHandCursor")));
    EXPECT_FALSE(clip->GetStandardMember(M::M_useHandCursor, &v, false));

    for (auto [m, flag] : {std::pair{M::M_enabled, uint32_t(M::Flag_Enabled)},
                           std::pair{M::M_trackAsMenu, uint32_t(M::Flag_TrackAsMenu)}}) {
        Set(clip.GetPtr(), m, GASValue(false));
        EXPECT_FALSE(clip->CharFlags & flag);
        Set(clip.GetPtr(), m, GASValue(true));
        EXPECT_TRUE(clip->CharFlags & flag);
    }
}

TEST_F(MembersTest, PathsParentAndMouse)
{
    auto a = Clip(Level.GetPtr(), "a");
    auto b = Clip(a.GetPtr(), "b");
    EXPECT_EQ(Str(b.GetPtr(), M::M_target), "/a/b");
    // The root is "/" itself, so paths built on it stay slash paths.
    EXPECT_EQ(Str(Level.GetPtr(), M::M_target), "/");

    EXPECT_EQ(Str(b.GetPtr(), M::M_droptarget), "");
    Root->Under = a.GetPtr();
    EXPECT_EQ(Str(b.GetPtr(), M::M_droptarget), "/_level0/a");
    EXPECT_EQ(Root->IgnoredLast, b.GetPtr());

    // The movie's URL with slashes, path-escaped.
    const std::pair<const char*, const char*> urls[] = {
        {"C:\\movies\\menu.swf", "C:/movies/menu.swf"},
        {"ui/my menu_2.swf", "ui/my%20menu%5F2.swf"},
        {"ui/\xC3\xA4?a=1&b#c", "ui/%C3%A4%3Fa%3D1%26b%23c"},
        {"", ""},
    };
    for (const auto& [url, expected] : urls) {
        Root->Url = url;
        EXPECT_EQ(Str(b.GetPtr(), M::M_url), expected) << url;
    }

    GASValue v;
    ASSERT_TRUE(b->GetStandardMember(M::M_parent, &v, false));
    EXPECT_EQ(v.ToASCharacter(Env.get()), a.GetPtr());
    ASSERT_TRUE(Level->GetStandardMember(M::M_parent, &v, false));
    EXPECT_TRUE(v.IsUndefined());

    // The mouse at (210, 95) twips; a sits at 100 twips right and is scaled
    // by 2: (55, 47.5) twips in a, rounded to whole twips: 2.75 and 2.4.
    a->Matrix = GMatrix2D(2, 0, 100, 0, 2, 0);
    Root->Mouse = GPoint<float>(210, 95);
    EXPECT_DOUBLE_EQ(Num(a.GetPtr(), M::M_xmouse), 2.75);
    EXPECT_DOUBLE_EQ(Num(a.GetPtr(), M::M_ymouse), std::floor(47.5 + 0.5) / 20.0);
}

TEST_F(MembersTest, ReadOnlyMembersWarnAndStay)
{
    auto a = Clip(Level.GetPtr(), "a");
    for (M::StandardMember m : {M::M_currentframe, M::M_totalframes, M::M_target, M::M_framesloaded,
                                M::M_droptarget, M::M_url, M::M_xmouse, M::M_ymouse, M::M_parent}) {
        SCOPED_TRACE(M::GetStandardMemberName(m));
        Log->Lines.clear();
        EXPECT_TRUE(Set(a.GetPtr(), m, GASValue(5.0)));
        ASSERT_EQ(Log->Lines.size(), 1u);
        EXPECT_EQ(Log->Lines[0].Text,
                  std::string("Attempt to write read-only property a.") + M::GetStandardMemberName(m) + ", ignored\n");
    }
    EXPECT_EQ(Str(a.GetPtr(), M::M_target), "/a");
}

TEST_F(MembersTest, PropertyActionsReachOnlyTheFirst22AndClassesTheirMask)
{
    auto a = Clip(Level.GetPtr(), "a");
    GASValue v;
    Log->Lines.clear();
    EXPECT_FALSE(a->GetStandardMember(M::M_parent, &v, true));
    EXPECT_FALSE(a->SetStandardMember(M::M_tabIndex, GASValue(1.0), true));
    ASSERT_EQ(Log->Lines.size(), 2u);
    EXPECT_EQ(Log->Lines[0].Text, "Invalid GetProperty query, property number 22\n");
    EXPECT_EQ(Log->Lines[1].Text, "Invalid SetProperty request, property number 30\n");
    EXPECT_EQ(a->TabIndex, 0);
    EXPECT_TRUE(a->GetStandardMember(M::M_ymouse, &v, true));
    EXPECT_FALSE(a->GetStandardMember(M::M_InvalidMember, &v, false));

    // A class without _droptarget and enabled in its mask leaves them to
    // its script object, where they are ordinary members.
    const uint32_t textMask = 0x627DAFCF;
    MaskedCharacter text(Root.get(), Level.GetPtr(), textMask, Env.get());
    EXPECT_FALSE(text.GetStandardMember(M::M_droptarget, &v, false));
    EXPECT_FALSE(text.SetStandardMember(M::M_enabled, GASValue(false), false));
    EXPECT_TRUE(text.SetMember(Env.get(), S("enabled"), GASValue(false)));
    EXPECT_TRUE(text.pObject->HasMember(Env->GetSC(), S("enabled"), false));
    EXPECT_TRUE(text.CharFlags & M::Flag_Enabled);
    EXPECT_TRUE(text.SetStandardMember(M::M_x, GASValue(2.0), false));
    // The base class answers nothing.
    MaskedCharacter plain(Root.get(), Level.GetPtr(), 0, Env.get());
    EXPECT_FALSE(plain.GetStandardMember(M::M_x, &v, false));
    EXPECT_FALSE(plain.SetStandardMember(M::M_x, GASValue(2.0), false));
}

}  // namespace

namespace {

// What the geometry package's Rectangle is to the clip: an object of its type.
class MembersRectangle : public GASObject {
public:
    explicit MembersRectangle(GASEnvironment* env) : GASObject(env) {}
    ObjectType GetObjectType() const override { return Object_Rectangle; }
};

TEST_F(MembersTest, ClipScale9GridFromVersion8AndTransformThroughItsClass)
{
    auto clip = Clip(Level.GetPtr(), "c");
    GASValue v;
    ASSERT_TRUE(clip->GetStandardMember(M::M_scale9Grid, &v, false));
    EXPECT_TRUE(v.IsUndefined());

    auto rect = GPtr<MembersRectangle>::Adopt(new MembersRectangle(Env.get()));
    const std::pair<const char*, double> fields[] = {{"x", 1}, {"y", 2.5}, {"width", 30}, {"height", 40}};
    for (const auto& [name, n] : fields) rect->SetMember(Env.get(), S(name), GASValue(n));
    EXPECT_TRUE(Set(clip.GetPtr(), M::M_scale9Grid, GASValue(static_cast<GASObject*>(rect.GetPtr()))));
    const GMvScale9Grid* grid = clip->GetScale9Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->x, 20.0f);
    EXPECT_EQ(grid->y, 50.0f);
    EXPECT_EQ(grid->Width, 600.0f);
    EXPECT_EQ(grid->Height, 800.0f);
    ASSERT_TRUE(clip->GetStandardMember(M::M_scale9Grid, &v, false));
    GASObject* back = v.ToObject(Env.get());
    ASSERT_NE(back, nullptr);
    for (const auto& [name, n] : fields) {
        GASValue m;
        ASSERT_TRUE(back->GetMember(Env.get(), S(name), &m)) << name;
        EXPECT_EQ(m.ToNumber(Env.get()), n) << name;
    }

    // A version 7 script does not see it.
    GASEnvironment env7(GC.get(), nullptr, nullptr, Log.GetPtr(), 7);
    auto old = GPtr<MemberClip>::Adopt(new MemberClip(Root.get(), Level.GetPtr(), &env7));
    GMvScale9Grid g;
    g.Width = g.Height = 20;
    old->SetScale9Grid(&g);
    EXPECT_FALSE(old->GetStandardMember(M::M_scale9Grid, &v, false));
    EXPECT_FALSE(Set(old.GetPtr(), M::M_scale9Grid, GASValue(1.0)));
    EXPECT_NE(old->GetScale9Grid(), nullptr);

    // Anything but a Rectangle removes the grid.
    EXPECT_TRUE(Set(clip.GetPtr(), M::M_scale9Grid, GASValue(1.0)));
    EXPECT_EQ(clip->GetScale9Grid(), nullptr);

    // "transform": a fresh object of the Transform class, bound to the clip.
    static GMvASCharacter* boundTo = nullptr;
    GASScriptClassTable classes;
    classes.CreateTransform = [](GASEnvironment* env, GMvASCharacter* character) -> GASObject* {
        boundTo = character;
        return new GASObject(env);
    };
    GASGlobalContext gc(Heap, nullptr, &classes);
    GASEnvironment env(&gc, nullptr, nullptr, Log.GetPtr(), 8);
    auto bound = GPtr<MemberClip>::Adopt(new MemberClip(Root.get(), nullptr, &env));
    GASValue t1, t2;
    ASSERT_TRUE(bound->GetMember(&env, env.CreateString("transform"), &t1));
    ASSERT_TRUE(bound->GetMember(&env, env.CreateString("transform"), &t2));
    EXPECT_EQ(boundTo, bound.GetPtr());
    ASSERT_TRUE(t1.IsObject());
    EXPECT_NE(t1.ToObject(&env), t2.ToObject(&env));
    t1.SetUndefined();
    t2.SetUndefined();
}

}  // namespace
