// The host's values of text fields: the display record places a field by
// its text rectangle's corner, as scripts' _x and _y do, and the text
// getters and setters reach the field's text and HTML text directly; a clip
// answers them through its "text" and "htmlText" members.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "movieplayer/loader/log.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_writer.h"

class HostFieldLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof buffer, format, args);
        Text += buffer;
    }
    std::string Text;
};

namespace {

// Field 1 "plain" with its rectangle at (5, 10) px, placed at (40, 20) px;
// field 2 "rich", an HTML field; clip 3 "menu", empty.
std::vector<uint8_t> HostFieldMovie()
{
    moviewriter::Writer w;
    moviewriter::EditText plain;
    plain.id = 1;
    plain.xMin = 100;
    plain.yMin = 200;
    plain.xMax = 2100;
    plain.yMax = 600;
    plain.hasText = true;
    plain.text = "start";
    moviewriter::DefineEditText(w, plain);
    moviewriter::EditText rich = plain;
    rich.id = 2;
    rich.html = true;
    rich.text = "";
    rich.hasText = false;
    moviewriter::DefineEditText(w, rich);
    moviewriter::Writer menu;
    menu.ShowFrame();
    menu.End();
    w.DefineSprite(3, 1, menu.Take());
    struct Placement {
        uint16_t id, depth;
        const char* name;
        int32_t x, y;
    };
    for (const Placement& pl : {Placement{1, 1, "plain", 800, 400}, Placement{2, 2, "rich", 0, 0},
                                Placement{3, 3, "menu", 0, 0}}) {
        moviewriter::Place p;
        p.depth = pl.depth;
        p.hasId = true;
        p.id = pl.id;
        p.hasName = true;
        p.name = pl.name;
        p.hasMatrix = true;
        p.matrix.translateX = pl.x;
        p.matrix.translateY = pl.y;
        w.PlaceObject2(p);
    }
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    h.frameCount = 1;
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take());
}

}  // namespace

class HostTextFields : public MovieRunnerTest<HostFieldLog> {
protected:
    void SetUp() override
    {
        OpenRunner();
        // The first frame waits for the field factory.
        ASSERT_TRUE(PlayMovie("ui/fields.gmv", HostFieldMovie(), false)) << Log->Text;
        Root->SetCharacterFactory(&Factory);
        Root->Advance(0.0f);
    }
    GMvValue Get(const char* path)
    {
        GMvValue v;
        EXPECT_TRUE(Root->GetVariable(&v, path)) << path;
        return v;
    }
    GMvEditTextCharacter* Field(const GMvValue& v)
    {
        auto* handle = static_cast<GMvCharacterHandle*>(v.GetObjectPtr());
        GMvASCharacter* ch = handle ? handle->ResolveCharacter() : nullptr;
        return dynamic_cast<GMvEditTextCharacter*>(ch);
    }
    double Number(GMvValue& v, const char* member)
    {
        GMvValue out;
        EXPECT_TRUE(v.GetMember(member, &out)) << member;
        return out.GetNumber();
    }

    GMvEditTextFactory Factory;
};

TEST_F(HostTextFields, DisplayRecordPlacesAFieldByItsCorner)
{
    using DI = GMvValue::DisplayInfo;
    GMvValue plain = Get("plain");
    ASSERT_EQ(plain.GetType(), GMvValue::VT_DisplayObject);
    GMvEditTextCharacter* field = Field(plain);
    ASSERT_NE(field, nullptr) << Log->Text;

    // Read: the corner, (40 + 5, 20 + 10) px, as scripts read _x and _y.
    DI in;
    ASSERT_TRUE(plain.GetDisplayInfo(&in));
    EXPECT_EQ(in.SetFlags, DI::V_All);
    EXPECT_DOUBLE_EQ(in.X, 45.0);
    EXPECT_DOUBLE_EQ(in.Y, 30.0);
    EXPECT_DOUBLE_EQ(in.X, Number(plain, "_x"));
    EXPECT_DOUBLE_EQ(in.Y, Number(plain, "_y"));
    EXPECT_DOUBLE_EQ(in.XScale, 100.0);
    EXPECT_DOUBLE_EQ(in.Alpha, 100.0);
    EXPECT_TRUE(in.Visible);

    // Written: the corner lands where asked; the registration point sits the
    // rectangle's offset before it. Only the flagged coordinate moves.
    struct Case {
        uint8_t flags;
        double x, y;
        double wantX, wantY;  // pixels, read back
        float matrixX, matrixY;  // twips
    };
    const Case cases[] = {
        {DI::V_X | DI::V_Y, 60, 50, 60, 50, 1100, 800},
        {DI::V_X, 7.5, 99, 7.5, 50, 50, 800},
        {DI::V_Y, 99, -3, 7.5, -3, 50, -260},
        {DI::V_X | DI::V_Y, NAN, NAN, 7.5, -3, 50, -260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        DI set;
        set.X = c.x;
        set.Y = c.y;
        set.SetFlags = c.flags;
        ASSERT_TRUE(plain.SetDisplayInfo(set));
        EXPECT_FLOAT_EQ(field->Matrix.M[0][2], c.matrixX);
        EXPECT_FLOAT_EQ(field->Matrix.M[1][2], c.matrixY);
        DI out;
        ASSERT_TRUE(plain.GetDisplayInfo(&out));
        EXPECT_DOUBLE_EQ(out.X, c.wantX);
        EXPECT_DOUBLE_EQ(out.Y, c.wantY);
    }
    EXPECT_FALSE(field->GetAcceptAnimMoves());

    // Scale and rotation go through the field's own record as for clips.
    DI turn;
    turn.Rotation = 270;
    turn.XScale = 200;
    turn.SetFlags = DI::V_Rotation | DI::V_XScale;
    ASSERT_TRUE(plain.SetDisplayInfo(turn));
    DI out;
    ASSERT_TRUE(plain.GetDisplayInfo(&out));
    EXPECT_NEAR(out.Rotation, -90.0, 1e-6);
    EXPECT_NEAR(out.XScale, 200.0, 1e-6);
    EXPECT_DOUBLE_EQ(out.Rotation, Number(plain, "_rotation"));
}

TEST_F(HostTextFields, TextAndHtmlTextOfFieldsAndClips)
{
    GMvValue plain = Get("plain");
    GMvValue rich = Get("rich");
    GMvValue menu = Get("menu");
    ASSERT_NE(Field(plain), nullptr) << Log->Text;
    ASSERT_NE(Field(rich), nullptr) << Log->Text;
    GMvValue out;
    ASSERT_TRUE(plain.GetText(&out));
    EXPECT_EQ(out.ToString(), "start");

    // Text set by the host, read back both ways. HTML is markup only in an
    // HTML field; wide text arrives as UTF-8.
    struct Case {
        const char* name;
        GMvValue* field;
        std::string set;
        std::wstring setWide;
        bool html;
        std::string text;      // read back as text
        std::string htmlHas;   // found in the HTML text read back
    };
    const Case cases[] = {
        {"plain text", &plain, "one", L"", false, "one", "one"},
        {"markup into a plain field", &plain, "<b>two</b>", L"", true, "<b>two</b>", "<b>two</b>"},
        {"markup into an HTML field", &rich, "<b>three</b>", L"", true, "three", "<B>three</B>"},
        {"plain text into an HTML field", &rich, "<i>four</i>", L"", false, "<i>four</i>", "&lt;i&gt;"},
        {"wide text", &plain, "", L"gr\u00FC\u00DFe \u4E2D", false, "gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.setWide.empty())
            ASSERT_TRUE(c.field->SetText(c.setWide.c_str(), c.html));
        else
            ASSERT_TRUE(c.field->SetText(c.set.c_str(), c.html));
        GMvValue text, html;
        ASSERT_TRUE(c.field->GetText(&text, false));
        ASSERT_TRUE(c.field->GetText(&html, true));
        EXPECT_EQ(text.GetType(), GMvValue::VT_String);
        EXPECT_EQ(text.ToString(), c.text);
        if (!c.htmlHas.empty()) {
            EXPECT_NE(html.ToString().find(c.htmlHas), std::string::npos) << html.ToString();
        }
        // Scripts read the same.
        GMvValue member;
        ASSERT_TRUE(c.field->GetMember("text", &member));
        EXPECT_EQ(member.ToString(), c.text);
    }

    // A clip has no text of its own: the members of those names stand in.
    EXPECT_FALSE(menu.GetText(&out, false));
    EXPECT_TRUE(out.IsUndefined());
    ASSERT_TRUE(menu.SetText("label", false));
    ASSERT_TRUE(menu.SetText(L"<p>wide</p>", true));
    ASSERT_TRUE(menu.GetText(&out, false));
    EXPECT_EQ(out.ToString(), "label");
    ASSERT_TRUE(menu.GetText(&out, true));
    EXPECT_EQ(out.ToString(), "<p>wide</p>");

    // A field that is gone answers nothing.
    GMvSprite* level = Root->GetLevelMovie(0);
    ASSERT_NE(level, nullptr);
    level->RemoveDisplayObject(1, 1);
    out.SetNumber(3);
    EXPECT_FALSE(plain.GetText(&out, false));
    EXPECT_FALSE(plain.SetText("x", false));
    GMvValue::DisplayInfo info;
    EXPECT_FALSE(plain.GetDisplayInfo(&info));
}
