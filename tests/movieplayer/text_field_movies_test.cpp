// Text fields, text formats and the focus as movies use them: each movie is
// written in the tests' own assembler (tests/support/swf_asm.h) and played by
// the game's own player set-up through the headless runner (CreateMovie,
// then Advance frame by frame); its whole trace is compared.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/movie/headless_run.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/static_text_tags.h"
#include "support/swf_asm.h"

namespace {

using Lines = std::vector<std::string>;

struct Row {
    unsigned version;
    std::string program;
    Lines trace;
};

class TextFieldMovies : public GameHeapTest {
protected:
    void TearDown() override
    {
        Loader.reset();
        GameHeapTest::TearDown();
    }
    Lines Play(const swfasm::Movie& movie, unsigned frames = 1)
    {
        EXPECT_EQ(movie.AsmError, "");
        GPtr<moviefixture::MemOpener> opener = GPtr<moviefixture::MemOpener>::Adopt(new moviefixture::MemOpener);
        opener->Files["m.swf"] = movie.Finish();
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>(opener.GetPtr());
        Loader = GMvCreatePlayerLoader(config);
        Lines traces;
        EXPECT_TRUE(Loader);
        if (!Loader) return traces;
        GMvHeadlessRunParams params;
        params.Frames = frames;
        params.OnTrace = [&traces](const char* line) { traces.push_back(line); };
        EXPECT_TRUE(GMvRunHeadless(Loader.get(), "m.swf", params));
        Loader.reset();
        return traces;
    }
    Lines Run(unsigned version, const std::string& program)
    {
        swfasm::Movie m(version);
        m.Actions(program).ShowFrame();
        return Play(m);
    }
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
            EXPECT_EQ(Run(row.version, row.program), row.trace) << "version " << row.version << ":\n" << row.program;
    }

    std::unique_ptr<GMvPlayerLoader> Loader;
};

// Code that pushes the value of a variable.
std::string Var(const std::string& name) { return "push '" + name + "'; getvariable"; }

// A 100 x 20 pixel field made by script on the root, at depth 1.
std::string MakeField(const std::string& name)
{
    return "push 20, 100, 0, 0, 1, '" + name + "', 6, '_root'; getvariable; push 'createTextField'; callmethod; pop\n";
}

// object.member = value; object is code that pushes it, value push operands.
std::string Set(const std::string& object, const std::string& member, const std::string& value)
{
    return object + "; push '" + member + "', " + value + "; setmember\n";
}

std::string Trace(const std::string& object, const std::string& member)
{
    return object + "; push '" + member + "'; getmember; trace\n";
}

// A method call with no arguments, its result in register 1.
std::string CallInto1(const std::string& object, const std::string& method)
{
    return "push 0; " + object + "; push '" + method + "'; callmethod; storeregister 1; pop\n";
}

const std::string NewFormat = "push 0, 'TextFormat'; newobject; storeregister 1; pop\n";
const std::string R1 = "push r1";

// A TextFormat member assigned one value after construction, read back.
Row Assigned(unsigned version, const std::string& member, const std::string& value, const std::string& read)
{
    return {version, NewFormat + Set(R1, member, value) + Trace(R1, member), {read}};
}

TEST_F(TextFieldMovies, TextFormatAssignmentsNormaliseByVersion)
{
    Check({
        // From version 8 lengths round half to even; what does not fit 32
        // bits reads as the lowest integer.
        Assigned(8, "size", "d:-3.5", "-4"),
        Assigned(8, "size", "d:2.5", "2"),
        Assigned(8, "size", "d:1e10", "-2147483648"),
        Assigned(8, "size", "d:-1e300", "-2147483648"),
        Assigned(8, "indent", "d:-3.5", "-4"),
        Assigned(8, "blockIndent", "d:2.6", "3"),
        Assigned(8, "leading", "d:-0.4", "0"),
        // Margins never read negative.
        Assigned(8, "leftMargin", "d:-3.5", "0"),
        Assigned(8, "rightMargin", "d:2.5", "2"),
        // Before version 8 they are cut toward zero, and only size may be
        // negative.
        Assigned(7, "size", "d:-2.7", "-2"),
        Assigned(7, "indent", "d:-3", "0"),
        Assigned(6, "blockIndent", "d:-1", "0"),
        Assigned(7, "leading", "d:2.9", "2"),
        Assigned(7, "leftMargin", "d:-9", "0"),
        // A target given nothing reads null; anything else as given.
        Assigned(8, "target", "undefined", "null"),
        Assigned(7, "target", "d:1.5", "1.5"),
        // Only the four words change the alignment.
        {8,
         NewFormat + Set(R1, "align", "'center'") + Set(R1, "align", "'middle'") + Trace(R1, "align") +
             Set(R1, "align", "undefined") + Trace(R1, "align") + Set(R1, "align", "'justify'") + Trace(R1, "align"),
         {"center", "center", "justify"}},
        // The constructor keeps its numbers as given, cut toward zero:
        // new TextFormat("f", -2.7, ..., align "left", leftMargin -5.5).
        {8,
         "push d:-5.5, 'left', undefined, undefined, undefined, undefined, undefined, undefined, d:-2.7, 'f', 10, "
         "'TextFormat'; newobject; storeregister 1; pop\n" +
             Trace(R1, "size") + Trace(R1, "leftMargin") + Trace(R1, "align") + Trace(R1, "target"),
         {"-2", "-5", "left", "null"}},
    });
}

TEST_F(TextFieldMovies, FontNamesAreCutTo64Characters)
{
    std::string longName, cut;
    for (int i = 0; i < 70; ++i) longName += "\xC3\xA9";  // two bytes a character
    for (int i = 0; i < 64; ++i) cut += "\xC3\xA9";
    Check({
        {8, "push '" + longName + "', 1, 'TextFormat'; newobject; storeregister 1; pop\n" + Trace(R1, "font"), {cut}},
        {8, NewFormat + Set(R1, "font", "'" + longName + "'") + Trace(R1, "font"), {cut}},
        {8, NewFormat + Set(R1, "font", "'Body, Serif'") + Trace(R1, "font"), {"Body, Serif"}},
    });
}

// DefineEditText of a 100 x 20 pixel field with no font, text or variable;
// an HTML field laid out with the tag's alignment code when html is set.
swfasm::Bytes FontlessFieldTag(uint16_t id, bool html = false, uint8_t align = 0)
{
    swfasm::Bytes b;
    swfasm::U16(b, id);
    const swfasm::Bytes bounds = swfasm::Rect(0, 2000, 0, 400);
    b.insert(b.end(), bounds.begin(), bounds.end());
    swfasm::U8(b, html ? 0x20 : 0);     // multiline
    swfasm::U8(b, html ? 0x22 : 0);     // layout, HTML
    if (html) {
        swfasm::U8(b, align);
        for (int i = 0; i < 4; ++i) swfasm::U16(b, 0);  // margins, indent, leading
    }
    swfasm::Str(b, "");
    return b;
}

TEST_F(TextFieldMovies, AFieldsFormatsCarryEveryDefaultValue)
{
    const std::string members[] = {"size", "font", "align", "indent", "blockIndent", "leading", "leftMargin",
                                   "rightMargin", "bullet", "url", "target", "letterSpacing", "bold"};
    std::string readAll;
    for (const std::string& m : members) readAll += Trace(R1, m);
    readAll += R1 + "; push 'tabStops'; getmember; push 'length'; getmember; trace\n";
    const Lines defaults = {"12", "Times New Roman", "left", "0", "0", "0", "0", "0", "false", "", "", "0", "false",
                            "0"};
    // A field of the timeline without a font of its own, and one made by
    // script: the new text format, then the format of text put in.
    for (bool timeline : {true, false}) {
        SCOPED_TRACE(timeline ? "timeline field" : "script field");
        swfasm::Movie m(8);
        if (timeline) {
            m.Tag(37, FontlessFieldTag(1));
            m.Place(1, 1, "f");
        }
        m.Actions((timeline ? "" : MakeField("f")) + CallInto1(Var("f"), "getNewTextFormat") + readAll +
                  // No text: no value is common to it.
                  CallInto1(Var("f"), "getTextFormat") + Trace(R1, "size") + Trace(R1, "indent") +
                  Trace(R1, "url") + Set(Var("f"), "text", "'x'") + CallInto1(Var("f"), "getTextFormat") + readAll)
            .ShowFrame();
        Lines expected = defaults;
        expected.insert(expected.end(), {"null", "null", "null"});
        expected.insert(expected.end(), defaults.begin(), defaults.end());
        EXPECT_EQ(Play(m), expected);
    }
}

// f.htmlText = html, then f.text traced with its line ends escaped.
std::string HtmlText(const std::string& html)
{
    return Set(Var("f"), "htmlText", "'" + html + "'") + Var("f") +
           "; push 'text'; getmember; push 1, 'escape'; callfunction; trace\n";
}

TEST_F(TextFieldMovies, HtmlIsReadAndWrittenAsMoviesExpect)
{
    const std::string field = MakeField("f") + Set(Var("f"), "html", "true") + Set(Var("f"), "multiline", "true");
    Check({
        // A P inside an open one goes on in its paragraph; empty paragraphs
        // still make their lines.
        {8, field + HtmlText("<p>a<i></i><p>b</p></p>") + HtmlText("<p>a</p><p></p><p>b</p>"),
         {"ab%0D", "a%0D%0Db%0D"}},
        // Only what differs from the defaults is written: no TEXTFORMAT for
        // a plain paragraph, a bullet without its alignment.
        {8,
         field + Set(Var("f"), "htmlText", "'<li>x</li>'") + Trace(Var("f"), "htmlText") +
             Set(Var("f"), "htmlText", "'<textformat leading=\"2\"><p align=\"right\">y</p></textformat>'") +
             Trace(Var("f"), "htmlText"),
         {"<LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
          "KERNING=\"0\">x</FONT></LI>",
          "<TEXTFORMAT LEADING=\"2\"><P ALIGN=\"RIGHT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" "
          "COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">y</FONT></P></TEXTFORMAT>"}},
        // A run that changes only its colour nests a FONT with just that.
        {8,
         field + Set(Var("f"), "htmlText", "'<p>a<font color=\"#ff0000\">b</font>c</p>'") +
             Trace(Var("f"), "htmlText"),
         {"<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
          "KERNING=\"0\">a<FONT COLOR=\"#FF0000\">b</FONT>c</FONT></P>"}},
    });
    // Blank text between tags adds nothing before version 8; from then on
    // it is a paragraph like any other.
    const std::string lineEnds =
        field + HtmlText("\\n") + HtmlText("<p>a</p>\\n<p>b</p>") + HtmlText("a\\nb");
    Check({
        {6, lineEnds, {"", "a%0Db%0D", "a%0Db"}},
        {7, lineEnds, {"", "a%0Db%0D", "a%0Db"}},
        {8, lineEnds, {"%0D", "a%0D%0Db%0D", "a%0Db"}},
    });
    // An HTML field of the timeline starts at the left whatever its tag
    // says, and stays there as plain text.
    swfasm::Movie m(8);
    m.Tag(37, FontlessFieldTag(1, true, 1));  // right
    m.Place(1, 1, "f");
    m.Actions(CallInto1(Var("f"), "getNewTextFormat") + Trace(R1, "align") + Set(Var("f"), "html", "false") +
              Set(Var("f"), "text", "'x'") + CallInto1(Var("f"), "getTextFormat") + Trace(R1, "align"))
        .ShowFrame();
    EXPECT_EQ(Play(m), (Lines{"left", "left"}));
}

TEST_F(TextFieldMovies, AStyledFieldsHtmlTextIsWhatWasAssigned)
{
    // With a style sheet, htmlText gives back the whole HTML as assigned,
    // tags it does not know included, while the field shows it styled;
    // without one the field writes its own form.
    const std::string html = "<p class=\"x\">a</p><q>b</q>";
    const std::string colourOfB =
        "push 2, 1, 'f'; getvariable; push 'getTextFormat'; callmethod; push 'color'; getmember; trace\n";
    const std::string styled =
        MakeField("f") + Set(Var("f"), "multiline", "true") +
        "push 0, 'TextField'; getvariable; push 'StyleSheet'; newmethod; storeregister 1; pop\n"
        "push '.x {color: #FF0000;} q {color: #00FF00;}', 1, r1, 'parseCSS'; callmethod; pop\n" +
        Set(Var("f"), "styleSheet", "r1") + Set(Var("f"), "htmlText", "'" + html + "'") + Trace(Var("f"), "htmlText") +
        colourOfB + Set(Var("f"), "styleSheet", "undefined") + Set(Var("f"), "html", "true") +
        Set(Var("f"), "htmlText", "'" + html + "'") + Trace(Var("f"), "htmlText");
    EXPECT_EQ(Run(8, styled),
              (Lines{html, "65280",
                     "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" "
                     "LETTERSPACING=\"0\" KERNING=\"0\">a</FONT></P><P ALIGN=\"LEFT\"><FONT FACE=\"Times New "
                     "Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">b</FONT></P>"}));
}

TEST_F(TextFieldMovies, AutoSizeTakesItsWordsInAnyCase)
{
    std::string program = MakeField("f");
    Lines expected;
    const std::pair<const char*, const char*> rows[] = {
        {"true", "left"},     {"false", "none"},  {"'CENTER'", "center"}, {"'Right'", "right"},
        {"'true'", "none"},   {"'left'", "left"}, {"'text'", "none"},     {"'lefty'", "none"},
        {"'right'", "right"}, {"null", "none"},   {"'center'", "center"}, {"undefined", "none"},
    };
    for (const auto& [value, read] : rows) {
        program += Set(Var("f"), "autoSize", value) + Trace(Var("f"), "autoSize");
        expected.push_back(read);
    }
    Check({{7, program, expected}});
}

TEST_F(TextFieldMovies, TabPropertiesKeepWhatIsStored)
{
    Check({
        // Nothing until set; a field's index reads unsigned, a clip's signed.
        {8,
         MakeField("f") + Trace(Var("f"), "tabIndex") + Trace(Var("f"), "tabEnabled") +
             Set(Var("f"), "tabIndex", "-1") + Trace(Var("f"), "tabIndex") + Set(Var("f"), "tabIndex", "'q'") +
             Trace(Var("f"), "tabIndex") + Set(Var("f"), "tabIndex", "d:4294967297") + Trace(Var("f"), "tabIndex") +
             Set(Var("f"), "tabEnabled", "'yes'") + Trace(Var("f"), "tabEnabled") +
             Set(Var("f"), "tabEnabled", "undefined") + Trace(Var("f"), "tabEnabled"),
         {"undefined", "undefined", "4294967295", "0", "1", "yes", "undefined"}},
        {8,
         Trace(Var("_root"), "tabIndex") + Trace(Var("_root"), "tabChildren") + Set(Var("_root"), "tabIndex", "-7") +
             Trace(Var("_root"), "tabIndex") + Set(Var("_root"), "tabIndex", "d:2147483648") +
             Trace(Var("_root"), "tabIndex") + Set(Var("_root"), "tabChildren", "0") +
             Trace(Var("_root"), "tabChildren") + Set(Var("_root"), "tabEnabled", "d:2.5") +
             Trace(Var("_root"), "tabEnabled"),
         {"undefined", "undefined", "-7", "-2147483648", "0", "2.5"}},
    });
}

// f.replaceSel(text), then f.text traced.
std::string ReplaceSel(const std::string& text)
{
    return "push '" + text + "', 1; " + Var("f") + "; push 'replaceSel'; callmethod; pop\n" + Trace(Var("f"), "text");
}

TEST_F(TextFieldMovies, TheCaretStartsAtZeroAndSettingTextKeepsIt)
{
    // After text and each replacement the caret stays put unless the new
    // text ends before it.
    const std::string steps = Set(Var("f"), "text", "'abc'") + ReplaceSel("<") + Set(Var("f"), "text", "'wxyz'") +
                              ReplaceSel("|") + Set(Var("f"), "text", "'a'") + ReplaceSel("|");
    const Lines trace = {"<abc", "w|xyz", "a|"};
    Check({
        {7, MakeField("f") + steps, trace},
        {7, MakeField("f") + Set(Var("f"), "type", "'input'") + steps, trace},
        // Nothing typed yet: the text goes in at the start.
        {8, MakeField("f") + ReplaceSel("ab"), {"ab"}},
    });
}

const std::string SelectionListener =
    "push 'l', 0; initobject; setvariable\n"
    "push 'l'; getvariable; push 'onSetFocus'; function - from to { push 'focus ', 'from'; getvariable; add2; "
    "push ' -> '; add2; push 'to'; getvariable; add2; trace }; setmember\n"
    "push 'l'; getvariable; push 1, 'Selection'; getvariable; push 'addListener'; callmethod; pop\n";

std::string SetFocus(const std::string& object)
{
    return object + "; push 1, 'Selection'; getvariable; push 'setFocus'; callmethod; pop\n";
}

std::string TraceFocus() { return "push 0, 'Selection'; getvariable; push 'getFocus'; callmethod; trace\n"; }

TEST_F(TextFieldMovies, SetFocusOnTheFocusedFieldSelectsAllAgainAndSendsNothing)
{
    // Neither the field's own handlers nor the listeners hear of the second
    // setFocus; the field still selects its whole text again.
    const std::string handlers =
        "push 'f'; getvariable; push 'onSetFocus'; function - o { push 'f set ', 'o'; getvariable; add2; trace }; "
        "setmember\n"
        "push 'f'; getvariable; push 'onKillFocus'; function - n { push 'f kill ', 'n'; getvariable; add2; trace }; "
        "setmember\n";
    for (unsigned version : {7u, 9u})
        Check({{version,
                MakeField("f") + Set(Var("f"), "type", "'input'") + Set(Var("f"), "text", "'abc'") + handlers +
                    SelectionListener + SetFocus(Var("f")) + ReplaceSel("1") + SetFocus(Var("f")) + ReplaceSel("2") +
                    SetFocus(Var("f")) + TraceFocus(),
                {"f set null", "focus null -> _level0.f", "1", "2", "_level0.f"}}});
}

TEST_F(TextFieldMovies, HidingWhatHasTheFocusTakesItAway)
{
    const std::string clip = "push 'c', 4, 'c', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; "
                             "setvariable\n" +
                             Set(Var("c"), "focusEnabled", "true");
    // Hidden by a member store or by SetProperty (7 is _visible); showing
    // it again brings nothing back.
    const std::string bySetProperty = "push 'c', 7, 0; setproperty\n";
    const Lines lost = {"focus null -> _level0.c", "focus _level0.c -> null", "null", "null"};
    Check({
        {8, SelectionListener + clip + SetFocus(Var("c")) + Set(Var("c"), "_visible", "0") + TraceFocus() +
                Set(Var("c"), "_visible", "true") + TraceFocus(),
         lost},
        {6, SelectionListener + clip + SetFocus(Var("c")) + bySetProperty + TraceFocus() +
                Set(Var("c"), "_visible", "1") + TraceFocus(),
         lost},
        // A text field too.
        {7, MakeField("f") + Set(Var("f"), "type", "'input'") + SelectionListener + SetFocus(Var("f")) +
                Set(Var("f"), "_visible", "false") + TraceFocus(),
         {"focus null -> _level0.f", "focus _level0.f -> null", "null"}},
        // Values that hide nothing keep the focus; hiding another clip too.
        {8, SelectionListener + clip + "push 'd', 5, 'd', 2, '_root'; getvariable; push 'createEmptyMovieClip'; "
                                       "callmethod; setvariable\n" +
                SetFocus(Var("c")) + Set(Var("c"), "_visible", "undefined") + Set(Var("c"), "_visible", "'x'") +
                Set(Var("d"), "_visible", "false") + TraceFocus(),
         {"focus null -> _level0.c", "_level0.c"}},
    });
}

TEST_F(TextFieldMovies, RemovingWhatHoldsTheFocusedFieldClearsTheFocus)
{
    const std::string clip = "push 'c', 2, 'c', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; "
                             "setvariable\n"
                             "push 20, 100, 0, 0, 1, 'f', 6, 'c'; getvariable; push 'createTextField'; callmethod; "
                             "pop\n" +
                             Set("push 'c.f'; getvariable", "type", "'input'");
    const std::string other = "push 'o', 3, 'o', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; "
                              "setvariable\n";
    auto remove = [](const std::string& name) {
        return "push 0, '" + name + "'; getvariable; push 'removeMovieClip'; callmethod; pop\n";
    };
    Check({{8,
            SelectionListener + clip + other + SetFocus("push 'c.f'; getvariable") + remove("o") + TraceFocus() +
                remove("c") + TraceFocus(),
            {"focus null -> _level0.c.f", "_level0.c.f", "focus _level0.c.f -> null", "null"}}});
}

TEST_F(TextFieldMovies, ABoundVariableShowsAtOnce)
{
    Check({{8,
            MakeField("f") + Set(Var("f"), "variable", "'v'") + "push 'v', 'now'; setvariable\n" +
                Trace(Var("f"), "text") + "push 'v', 'later'; setvariable\n" + Trace(Var("f"), "htmlText"),
            {"now", "later"}}});
}

TEST_F(TextFieldMovies, HtmlFontColoursReadTheirLeadingHexDigits)
{
    // The colour of the inner run, in hexadecimal, inside an outer green.
    auto colour = [](const std::string& value) {
        return Set(Var("f"), "htmlText",
                   "'<font color=\"#00ff00\">a<font color=\"" + value + "\">b</font></font>'") +
               "push 16, 1, 2, 1, 2; " + Var("f") +
               "; push 'getTextFormat'; callmethod; push 'color'; getmember; push 'toString'; callmethod; trace\n";
    };
    const std::pair<const char*, const char*> rows[] = {
        {"#12ab34", "12ab34"}, {"#  fe", "fe"},          {"#7q8", "7"},
        {"#q1", "ff00"},       {"#1234567", "234567"},   {"12ab34", "ff00"},
    };
    std::string program = MakeField("f") + Set(Var("f"), "html", "true");
    Lines expected;
    for (const auto& [value, read] : rows) {
        program += colour(value);
        expected.push_back(read);
    }
    Check({{8, program, expected}});
}

TEST_F(TextFieldMovies, FieldPropertiesReadAsMoviesExpect)
{
    const std::string lines = Set(Var("f"), "multiline", "true") + Set(Var("f"), "text", "'a\\rb\\rc\\rd\\re'");
    Check({
        // A scroll past the end stops at the last position (the value is a
        // 32-bit integer: 4294967296 would be 0, the first line).
        {8,
         MakeField("f") + lines + Set(Var("f"), "scroll", "d:2147483647") + Var("f") + "; push 'scroll'; getmember; " +
             Var("f") + "; push 'maxscroll'; getmember; equals2; trace\n" + Set(Var("f"), "scroll", "d:-5") +
             Trace(Var("f"), "scroll"),
         {"true", "1"}},
        // Device fonts draw without the readability option.
        {8,
         MakeField("f") + Trace(Var("f"), "antiAliasType") + Set(Var("f"), "embedFonts", "true") +
             Trace(Var("f"), "antiAliasType"),
         {"normal", "advanced"}},
        {8, MakeField("f") + Var("f") + "; push 'filters'; getmember; push 'length'; getmember; trace\n", {"0"}},
    });
}

TEST_F(TextFieldMovies, GeneratedNamesFollowPlacementOrder)
{
    swfasm::Movie m(8);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner);
    m.Place(5, 1);
    m.Place(3, 1);
    // The second placed is asked first; timeline depths read 16384 lower.
    m.Actions("push 0, 'instance2'; getvariable; push 'getDepth'; callmethod; trace\n"
              "push 0, 'instance1'; getvariable; push 'getDepth'; callmethod; trace")
        .ShowFrame();
    EXPECT_EQ(Play(m), (Lines{"-16381", "-16379"}));
}

// A field of the font fontId at 12 pixels with 2 pixels of leading, its
// text and the tag's alignment code.
swfasm::Bytes FontFieldTag(uint16_t id, uint16_t fontId, const std::string& text, uint8_t align = 0)
{
    swfasm::Bytes b;
    swfasm::U16(b, id);
    const swfasm::Bytes bounds = swfasm::Rect(0, 4000, 0, 400);
    b.insert(b.end(), bounds.begin(), bounds.end());
    swfasm::U8(b, 0x89);  // text, read-only, font
    swfasm::U8(b, 0x21);  // layout, the font's own glyphs
    swfasm::U16(b, fontId);
    swfasm::U16(b, 240);
    swfasm::U8(b, align);
    for (int i = 0; i < 3; ++i) swfasm::U16(b, 0);  // margins, indent
    swfasm::U16(b, 40);                             // leading
    swfasm::Str(b, "");
    swfasm::Str(b, text);
    return b;
}

// Advances count in whole twips cut toward zero (an 'a' of 319.92 twips is
// 319), and the text's height counts its last line's leading.
TEST_F(TextFieldMovies, TextMetricsCutGlyphAdvancesAndCountTheLastLeading)
{
    statictext::FontLayout layout;
    layout.Ascent = 1095;
    layout.Descent = 300;
    layout.Advances = {1365};  // 319.92 twips at 12 pixels
    swfasm::Movie m(8);
    m.Tag(48, statictext::Font2Tag(1, "a", &layout));
    m.Tag(37, FontFieldTag(2, 1, "aaaaa"));
    m.Place(1, 2, "f");
    m.Actions(Trace(Var("f"), "textWidth") + Trace(Var("f"), "textHeight") + Set(Var("f"), "autoSize", "'left'") +
              Trace(Var("f"), "_height"))
        .ShowFrame();
    // 5 x 319 twips; a line of 326 twips and 40 of leading, 80 of gutters.
    EXPECT_EQ(Play(m), (Lines{"79", "18", "22.3"}));
}

// From version 8 right- and centre-aligned lines leave their trailing
// spaces out of the text's width.
TEST_F(TextFieldMovies, AlignedTrailingSpacesLeaveTheWidthFromVersion8)
{
    statictext::FontLayout layout;
    layout.Ascent = 1095;
    layout.Descent = 300;
    layout.Advances = {1024};  // 12 pixels
    struct Row {
        unsigned version;
        uint8_t align;
        Lines trace;
    } rows[] = {{8, 1, {"0", "4"}}, {8, 2, {"0", "4"}}, {7, 1, {"12", "16"}}, {8, 0, {"12", "16"}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.version) + " align " + std::to_string(r.align));
        swfasm::Movie m(r.version);
        m.Tag(48, statictext::Font2Tag(1, " ", &layout));
        m.Tag(37, FontFieldTag(2, 1, " ", r.align));
        m.Place(1, 2, "f");
        m.Actions(Trace(Var("f"), "textWidth") + Set(Var("f"), "autoSize", "true") + Trace(Var("f"), "_width"))
            .ShowFrame();
        EXPECT_EQ(Play(m), r.trace);
    }
}

// Static text whose font comes after it: in the same frame, or in a later
// one, before the text is read.
TEST_F(TextFieldMovies, StaticTextFindsAFontDefinedAfterIt)
{
    const std::string readText = "push 0, '_root'; getvariable; push 'getTextSnapshot'; callmethod; "
                                 "storeregister 1; pop\npush 3, 0, 2, r1, 'getText'; callmethod; trace";
    for (bool laterFrame : {false, true}) {
        SCOPED_TRACE(laterFrame ? "later frame" : "same frame");
        swfasm::Movie m(8);
        m.Tag(11, statictext::TextTag(2, 1, 3));
        if (laterFrame) {
            m.Place(1, 2).ShowFrame();
            m.Tag(48, statictext::Font2Tag(1, "abc"));
        } else {
            m.Tag(48, statictext::Font2Tag(1, "abc"));
            m.Place(1, 2);
        }
        m.Actions(readText).ShowFrame();
        EXPECT_EQ(Play(m, laterFrame ? 2 : 1), (Lines{"abc"}));
    }
}

TEST_F(TextFieldMovies, TextFormatMembersConvertWhenStored)
{
    const std::string format = "push 0, 'TextFormat'; newobject; storeregister 1; pop;";
    const auto set = [](const std::string& member, const std::string& value) {
        return "push r1, '" + member + "', " + value + "; setmember; push r1, '" + member + "'; getmember; trace;";
    };
    Check({
        {8, format + set("color", "d:-1.9") + set("color", "d:4294967301.0") + set("color", "'Infinity'"),
         {"4294967295", "5", "0"}},
        {8, format + set("rightMargin", "d:-2.5") + set("rightMargin", "d:8589934592.0") + set("rightMargin", "d:6.5"),
         {"0", "-2147483648", "6"}},
        {8, format + set("letterSpacing", "d:0.25") + set("letterSpacing", "'-7'"), {"0.25", "-7"}},
        {8, format + "push 'toString'; function { push 'once'; trace; push 'frame'; return }; push 1; initobject;"
                     "storeregister 2; pop;" +
                set("target", "r2") + "push r1, 'target'; getmember; typeof; trace",
         {"once", "frame", "string"}},
        // A list of any kind becomes a new array of whole numbers.
        {8, format + "push d:1.5, d:0.5, 2; initarray; storeregister 2; pop;" + set("tabStops", "r2") +
                "push r1, 'tabStops'; getmember; push r2; equals2; trace",
         {"0,2", "false"}},
        {8, format + "push 'length', 2, 1; initobject; storeregister 2; pop; push r2, 1, d:9.5; setmember;" +
                set("tabStops", "r2"),
         {"-2147483648,10"}},
    });
}

// The HTML a field writes back, in the recorded form, for inputs of each
// family: links, relative sizes, nested FONT runs, list items, TEXTFORMAT,
// blank text by version and condensed white space.
TEST_F(TextFieldMovies, HtmlFormsAsRecorded)
{
    const std::string font =
        "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
        "KERNING=\"0\">";
    const std::string p = "<P ALIGN=\"LEFT\">";
    auto html = [](const std::string& in, bool multiline) {
        return Set(Var("f"), "multiline", multiline ? "true" : "false") + Set(Var("f"), "htmlText", "'" + in + "'") +
               Trace(Var("f"), "htmlText");
    };
    const std::string field = MakeField("f") + Set(Var("f"), "html", "true");
    Check({
        {8,
         field + html("<a href=\"page.html\">go</a> on", true) +
             html("<font size=\"+5\">a<font size=\"-30\">b</font></font><font size=\"400\">c</font>", false) +
             html("<font size=\"9pt\">a</font><font size=\"-\">b</font>", false),
         {p + font + "<A HREF=\"page.html\" TARGET=\"\">go</A> on</FONT></P>",
          p + "<FONT FACE=\"Times New Roman\" SIZE=\"17\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">a"
              "<FONT SIZE=\"1\">b<FONT SIZE=\"127\">c</FONT></FONT></FONT></P>",
          p + "<FONT FACE=\"Times New Roman\" SIZE=\"9\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">a"
              "<FONT SIZE=\"12\">b</FONT></FONT></P>"}},
        // A run like an outer one closes back to it; any other nests.
        {8,
         field + html("<font color=\"#102030\">a</font><font color=\"#405060\">b</font>"
                      "<font color=\"#102030\">c</font><font size=\"20\">d</font>",
                      false),
         {p + "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#102030\" LETTERSPACING=\"0\" KERNING=\"0\">a"
              "<FONT COLOR=\"#405060\">b</FONT>c<FONT SIZE=\"20\" COLOR=\"#000000\">d</FONT></FONT></P>"}},
        // List items, multiline and single line; margins first; an empty
        // paragraph keeps its TEXTFORMAT.
        {8,
         field + html("<li>x\\ny</li><li></li>", true) + html("a<li>b</li>", false) +
             html("<textformat indent=\"3\" leading=\"6\" leftmargin=\"4\" rightmargin=\"5\"><p>a</p></textformat>",
                  true) +
             html("<textformat leftmargin=\"9\"><p></p></textformat><p>b</p>", true),
         {"<LI>" + font + "x</FONT></LI><LI>" + font + "y</FONT></LI><LI>" + font + "</FONT></LI>",
          p + font + "ab</FONT></P>",
          "<TEXTFORMAT LEFTMARGIN=\"4\" RIGHTMARGIN=\"5\" INDENT=\"3\" LEADING=\"6\">" + p + font +
              "a</FONT></P></TEXTFORMAT>",
          "<TEXTFORMAT LEFTMARGIN=\"9\">" + p + font + "</FONT></P></TEXTFORMAT>" + p + font + "b</FONT></P>"}},
    });
    // Blank text between tags adds nothing before version 8; condensed
    // white space loses its leading blanks and the blank text after a
    // paragraph.
    const std::string blanks = field + HtmlText("<b>x</b> \\t<i>y</i>");
    const std::string condensed = field + Set(Var("f"), "condenseWhite", "true") + Set(Var("f"), "multiline", "true") +
                                  HtmlText("  <p>  a   b </p>  <p>c</p>");
    Check({
        {6, blanks, {"xy"}},
        {7, blanks, {"xy"}},
        {8, blanks, {"x%20%09y"}},
        {8, condensed, {"a%20b%20%0Dc%0D"}},
    });
}

// Text outside a P takes the field's defined alignment from version 8 on,
// also in an HTML field; before, it is at the left.
TEST_F(TextFieldMovies, HtmlWithoutParagraphsTakesTheDefinedAlignmentFromVersion8)
{
    for (unsigned version : {7u, 8u}) {
        swfasm::Movie m(version);
        m.Tag(37, FontlessFieldTag(1, true, 2));  // center
        m.Place(1, 1, "f");
        m.Actions(Set(Var("f"), "htmlText", "'x<br>y'") + CallInto1(Var("f"), "getNewTextFormat") + Trace(R1, "align") +
                  "push 1, 0, 2; " + Var("f") + "; push 'getTextFormat'; callmethod; push 'align'; getmember; trace\n")
            .ShowFrame();
        const char* align = version >= 8 ? "center" : "left";
        EXPECT_EQ(Play(m), (Lines{align, align})) << "version " << version;
    }
}

// Random HTML read, written, read again and written again gives the same
// text: the writer's form reads back as itself.
TEST_F(TextFieldMovies, HtmlRoundTripsAreFixedPoints)
{
    std::mt19937 random(20261217u);
    auto pick = [&random](unsigned n) { return unsigned(random() % n); };
    const char* const words[] = {"a", "bc", " ", "d e", "&amp;", "&lt;x", "fg  h"};
    std::function<std::string(int)> content = [&](int depth) {
        std::string out;
        const unsigned parts = 1 + pick(3);
        for (unsigned i = 0; i < parts; ++i) {
            const unsigned kind = depth > 3 ? 0 : pick(9);
            const std::string inner = kind == 0 ? "" : content(depth + 1);
            switch (kind) {
                case 0:
                    out += words[pick(7)];
                    break;
                case 1:
                    out += "<b>" + inner + "</b>";
                    break;
                case 2:
                    out += "<i>" + inner + "</i><u>" + words[pick(7)] + "</u>";
                    break;
                case 3: {
                    const char* const sizes[] = {"8", "+2", "-3", "30"};
                    out += "<font size=\"" + std::string(sizes[pick(4)]) + "\">" + inner + "</font>";
                    break;
                }
                case 4: {
                    const char* const colours[] = {"#FF0000", "#00ff00", "#000000"};
                    out += "<font color=\"" + std::string(colours[pick(3)]) + "\">" + inner + "</font>";
                    break;
                }
                case 5:
                    out += "<a href=\"u" + std::to_string(pick(3)) + "\">" + inner + "</a>";
                    break;
                case 6: {
                    const char* const aligns[] = {"left", "right", "center"};
                    out += "<p align=\"" + std::string(aligns[pick(3)]) + "\">" + inner + "</p>";
                    break;
                }
                case 7:
                    out += "<li>" + inner + "</li>";
                    break;
                default:
                    out += "<textformat leftmargin=\"" + std::to_string(pick(20)) + "\" indent=\"" +
                           std::to_string(int(pick(10)) - 5) + "\" leading=\"" + std::to_string(pick(4)) + "\">" +
                           inner + (pick(2) ? "<br>" : "") + "</textformat>";
                    break;
            }
        }
        return out;
    };
    const std::string again = Var("f") + "; push 'htmlText'; " + Var("f") + "; push 'htmlText'; getmember; setmember\n";
    for (unsigned version : {7u, 8u}) {
        std::string program = MakeField("f") + Set(Var("f"), "html", "true");
        for (int i = 0; i < 40; ++i) {
            const bool multiline = i % 2 == 0;
            program += Set(Var("f"), "multiline", multiline ? "true" : "false") +
                       Set(Var("f"), "htmlText", "'" + content(0) + "'") + Trace(Var("f"), "htmlText") + again +
                       Trace(Var("f"), "htmlText") + again + Trace(Var("f"), "htmlText");
        }
        const Lines lines = Run(version, program);
        ASSERT_EQ(lines.size(), 120u) << "version " << version;
        for (size_t k = 0; k < lines.size(); k += 3) {
            EXPECT_EQ(lines[k + 1], lines[k + 2]) << "version " << version << ", text " << k / 3;
            EXPECT_FALSE(lines[k].empty());
        }
    }
}

// Script members of fields as movies use them: scroll as a wrapping 32-bit
// integer, type in any case, a definition's auto-size flag.
TEST_F(TextFieldMovies, ScrollAndTypeTakeTheirValuesAsRecorded)
{
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "line\\n";
    const std::string field =
        MakeField("f") + Set(Var("f"), "multiline", "true") + Set(Var("f"), "text", "'" + lines + "'");
    auto scroll = [](const std::string& value) { return Set(Var("f"), "scroll", value) + Trace(Var("f"), "scroll"); };
    Check({
        // 4294967298 is 2, 4294967296 is 0 (offset -1: the first line),
        // -4294967294 is 2; NaN is 0.
        {7,
         field + scroll("3") + scroll("d:4294967298") + scroll("d:4294967296") + scroll("d:-4294967294") +
             scroll("'x'") + scroll("-9"),
         {"3", "2", "1", "2", "1", "1"}},
        {6,
         MakeField("f") + Set(Var("f"), "type", "'Input'") + Trace(Var("f"), "type") +
             Set(Var("f"), "type", "'static'") + Trace(Var("f"), "type") + Set(Var("f"), "type", "'dYnAmIc'") +
             Trace(Var("f"), "type") + Set(Var("f"), "type", "'INPUT'") + Trace(Var("f"), "type"),
         {"input", "input", "dynamic", "input"}},
    });
    // The definition's auto-size flag reads "left"; a copy starts from it.
    swfasm::Bytes tag = FontlessFieldTag(1);
    tag[tag.size() - 2] |= 0x40;  // auto-size
    swfasm::Movie m(8);
    m.Tag(37, tag);
    m.Place(1, 1, "f");
    m.Actions(Trace(Var("f"), "autoSize") + Set(Var("f"), "autoSize", "'center'") + Var("f") +
              "; push 'g', 5; clonesprite\n" + Trace(Var("f"), "autoSize") + Trace(Var("g"), "autoSize"))
        .ShowFrame();
    EXPECT_EQ(Play(m), (Lines{"left", "center", "left"}));
}

// Fields bound to variables: a clip's variable shows when the text is read,
// a plain object's member at the next frame; a missing variable leaves the
// text, and binding anew to one takes the definition's text.
TEST_F(TextFieldMovies, BoundFieldsFollowTheirVariablesAsRecorded)
{
    swfasm::Movie m(7);
    swfasm::Bytes tag;
    swfasm::U16(tag, 1);
    const swfasm::Bytes bounds = swfasm::Rect(0, 2000, 0, 400);
    tag.insert(tag.end(), bounds.begin(), bounds.end());
    swfasm::U8(tag, 0x80);  // has text
    swfasm::U8(tag, 0);
    swfasm::Str(tag, "box.v");
    swfasm::Str(tag, "Start");
    m.Tag(37, tag);
    m.Actions("push 'box', 'v', 'first', 1; initobject; setvariable\n").ShowFrame();
    m.Place(1, 1, "f")
        .Actions(Trace(Var("f"), "text") + Set(Var("box"), "v", "'second'") + Trace(Var("f"), "text") +
                 Set(Var("f"), "variable", "'nothing.here'") + Trace(Var("f"), "text") +
                 Set(Var("f"), "variable", "'w'") + Trace(Var("f"), "text") + Trace(Var("_root"), "w") +
                 Set(Var("_root"), "w", "'third'") + Trace(Var("f"), "text") + "push 'w'; delete; pop\n" +
                 Trace(Var("f"), "text"))
        .ShowFrame();
    EXPECT_EQ(Play(m, 2), (Lines{"first", "first", "Start", "Start", "Start", "third", "third"}));
}

// TextSnapshot ranges are clamped into the text, a line feed stands
// between two static texts, and one argument too many is no call.
TEST_F(TextFieldMovies, TextSnapshotRangesClampAndBreakBetweenTexts)
{
    swfasm::Movie m(8);
    m.Tag(48, statictext::Font2Tag(1, "wxyz"));
    m.Tag(11, statictext::TextTag(2, 1, 4));
    m.Tag(11, statictext::TextTag(3, 1, 2));
    m.Place(1, 2).Place(2, 3);
    // Arguments pushed last first.
    auto get = [](const std::string& args) {
        return "push " + args + "; push r1, 'getText'; callmethod; push 1, 'escape'; callfunction; trace\n";
    };
    m.Actions("push 0, '_root'; getvariable; push 'getTextSnapshot'; callmethod; storeregister 1; pop\n" +
              get("2, -4, 2") + get("99, 70, 2") + get("true, 5, 3, 3") + get("true, 4, 3, 3") + get("false, 9, 0, 3") +
              get("-1, 3, 2") + get("0, true, 2, 0, 4") +
              "push 9, true, 'w', 0, 4; push r1, 'findText'; callmethod; trace\n")
        .ShowFrame();
    EXPECT_EQ(Play(m), (Lines{"wx", "x", "z%0Aw", "z", "wxyzwx", "z", "undefined", "undefined"}));
}

// _focusrect: before version 6 one setting for the whole movie, kept on the
// root, which null and undefined leave; from then on a clip's own, which
// null and undefined clear.
TEST_F(TextFieldMovies, FocusRectIsTheMoviesBeforeVersion6)
{
    for (unsigned version : {5u, 7u}) {
        swfasm::Movie m(version);
        swfasm::Timeline inner;
        inner.ShowFrame();
        m.Sprite(2, inner).Place(1, 2, "c");
        m.Actions(Set(Var("c"), "_focusrect", "0") + Trace(Var("_root"), "_focusrect") + Trace(Var("c"), "_focusrect") +
                  Set(Var("c"), "_focusrect", "null") + Trace(Var("c"), "_focusrect") +
                  Set(Var("c"), "_focusrect", "undefined") + Trace(Var("c"), "_focusrect"))
            .ShowFrame();
        const Lines expected = version <= 5 ? Lines{"0", "0", "0", "0"} : Lines{"true", "false", "null", "null"};
        EXPECT_EQ(Play(m), expected) << "version " << version;
    }
}

}  // namespace
