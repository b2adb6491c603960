// Action codes as movies of each version rely on them: the legacy numeric
// codes, unsigned shifts, the array and object initialisers' counts, text of
// the 8-bit movie versions and the property-index codes.
#include "movieplayer/asm_program_fixture.h"

namespace {

using ActionCodeMovies = AsmProgramTest;

TEST_F(ActionCodeMovies, LegacyCodesAreNumericAndVersionFourAnswersInNumbers)
{
    Check({
        {5, "push 'ab', 'cd'; add; trace", {"NaN"}},
        // A text that is no number reads 0 in version 4.
        {4, "push 'ab', 'cd'; add; trace", {"0"}},
        {4, "push '300', '150'; add; trace", {"450"}},
        {5, "push '300', '150'; add; trace", {"450"}},
        {8, "push '300', '150'; add; trace; push '300', '150'; add2; trace", {"450", "300150"}},
        {4, "push 1, 1; equals; trace; push 1, 2; equals; trace; push 1, 2; less; trace; push 2, 1; less; trace",
         {"1", "0", "1", "0"}},
        {5, "push 1, 1; equals; trace; push 1, 2; equals; trace; push 1, 2; less; trace; push 2, 1; less; trace",
         {"true", "false", "true", "false"}},
        // Texts compare as the numbers they hold, unlike the newer codes.
        {6, "push '1.0', '1'; equals; trace; push '1.0', '1'; equals2; trace", {"true", "false"}},
        {6, "push '10', '9'; less; trace; push '10', '9'; less2; trace", {"false", "true"}},
        {4, "push 'ab', 'ab'; stringequals; trace; push 'a', 'b'; stringless; trace; push 1, 0; and; trace;"
            "push 0, 1; or; trace; push 0; not; trace",
         {"1", "1", "0", "1", "1"}},
        {4, "push 1, 0; divide; trace; push 0, 0; divide; trace; push 6, 3; divide; trace", {"#ERROR#", "#ERROR#", "2"}},
        // A divisor that gives no number counts as zero; a NaN number divides.
        {4, "push 7; push 0; initobject; divide; trace; push 7, undefined; divide; trace; push 7, d:NaN; divide; trace",
         {"#ERROR#", "#ERROR#", "NaN"}},
        {5, "push 1, 0; divide; trace", {"Infinity"}},
    });
}

TEST_F(ActionCodeMovies, UnsignedShiftReadsBackAsASignedInteger)
{
    Check({
        {8, "push 4294967295, 0; biturshift; trace; push -3, 0; biturshift; trace; push -1, 28; biturshift; trace;"
            "push -8, 1; biturshift; trace; push 1, 33; biturshift; trace",
         {"-1", "-3", "15", "2147483644", "0"}},
    });
}

TEST_F(ActionCodeMovies, InitialisersWithoutAUsableCountTakeNothing)
{
    Check({
        {8, "push 'below', 2, 1, 2; initarray; trace; trace", {"1,2", "below"}},
        {8, "push 'below', 1, 2, -1; initarray; trace; trace; trace; trace", {"undefined", "2", "1", "below"}},
        {8, "push 'below', 1, 2, 4294967297; initarray; trace; trace; trace; trace", {"undefined", "2", "1", "below"}},
        {8, "push 'below', 'k', 2, 1; initobject; push 'k'; getmember; trace; trace", {"2", "below"}},
        {8, "push 'below', 'k', 2, -1; initobject; trace; trace; trace; trace", {"undefined", "2", "k", "below"}},
        {8, "push 'below', 'k', 2, 4294967297; initobject; trace; trace; trace; trace",
         {"undefined", "2", "k", "below"}},
    });
}

TEST_F(ActionCodeMovies, EightBitMovieTextIsLatinOneWhereItIsNoUtf8)
{
    Check({
        {5, R"(push '\xC5'; trace; push '\xC5'; stringlength; trace)", {"\xC3\x85", "1"}},
        {5, R"(constantpool '\xC5x'; push c0; trace; push c0; stringlength; trace)", {"\xC3\x85x", "2"}},
        // Text that is UTF-8 already stays as it is.
        {5, R"(push '\xC3\x85'; stringlength; trace)", {"1"}},
        {6, R"(push '\xC3\x85'; trace)", {"\xC3\x85"}},
    });
}

// A movie with a clip "box" at x 5 (100 twips): the program reads and sets
// its members by number.
class PropertyIndexMovies : public AsmProgramTest {
protected:
    Lines RunWithBox(unsigned version, const std::string& program)
    {
        swfasm::Movie m(version);
        swfasm::Timeline inner;
        inner.ShowFrame();
        m.Sprite(1, inner);
        swfasm::Place p;
        p.id = 1;
        p.name = "box";
        p.hasMatrix = true;
        p.x = 100;
        m.PlaceObject2(p);
        m.Actions(program).ShowFrame();
        return RunMovie(m);
    }
};

TEST_F(PropertyIndexMovies, TextIndicesReadByVersion)
{
    const char* reads = "push 'box', '11ABC'; getproperty; trace; push 'box', '0x13'; getproperty; trace;"
                        "push 'box', 'ABC'; getproperty; trace; push 'box', '013'; getproperty; trace;"
                        "push 'box', '-1'; getproperty; trace; push 'box', -1; getproperty; trace;"
                        "push 'box', 1; getproperty; trace";
    EXPECT_EQ(RunWithBox(4, reads), (Lines{"/box", "5", "5", "box", "undefined", "undefined", "0"}));
    for (unsigned version : {5u, 7u})
        EXPECT_EQ(RunWithBox(version, reads), (Lines{"undefined", "undefined", "undefined", "box", "undefined",
                                                     "undefined", "0"}))
            << version;
}

TEST_F(PropertyIndexMovies, TextIndicesSetByVersion)
{
    const char* sets = "push 'box', 'ABC', 50; setproperty; push 'box', 0; getproperty; trace;"
                       "push 'box', '1', 7; setproperty; push 'box', 1; getproperty; trace;"
                       "push 'box', -1, 9; setproperty; push 'box', 0; getproperty; trace";
    EXPECT_EQ(RunWithBox(4, sets), (Lines{"50", "7", "50"}));
    EXPECT_EQ(RunWithBox(6, sets), (Lines{"5", "7", "5"}));
}

}  // namespace
