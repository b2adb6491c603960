#include "movieplayer/kernel/msg_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/num_format.h"

namespace {

class GMsgFormatTest : public GameHeapTest {};

template <class... Args>
std::string Fmt(const char* format, const Args&... args)
{
    GString out;
    G_Format(GMsgFormat::Sink(out), format, args...);
    return out.ToCStr();
}

TEST_F(GMsgFormatTest, EscapesAndPlaceholders)
{
    const struct {
        const char* Format;
        const char* Result;
    } rows[] = {
        {"%{0%}", "{0}"},
        {"100%%", "100%"},
        {"50%", "50%"},
        {"%%%%", "%%"},
        {"a%bc", "abc"},
        {"[{0}]", "[x]"},
        {"{0} and {0}", "x and x"},
        {"{1} {0}", "y x"},
        {"{}", ""},
        {"{  }", ""},
        {"{ 1}", "y"},
        {"{2}", ""},     // no such argument
        {"{300}", ""},   // beyond the argument numbers
        {"{name}", ""},  // unnumbered, and no resource provider
        {"start {0", "start "},
        {"{0}{", "x"},
        {"{0:ignored options}", "x"},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(Fmt(r.Format, "x", "y"), r.Result) << r.Format;
    GString out("keep");
    GMsgFormat f{GMsgFormat::Sink(out)};
    f.Parse(nullptr);
    f.FinishFormatD();
    EXPECT_EQ(f.GetResultSize(), 0u);
    EXPECT_STREQ(out.ToCStr(), "");
}

// A placeholder that got no formatter (allocation failed) stays empty and is
// not offered again, so binding loops end.
TEST_F(GMsgFormatTest, MissingFormatterLeavesThePlaceholderEmpty)
{
    GString out;
    GMsgFormat f{GMsgFormat::Sink(out)};
    f.Parse("[{0}|{0}]");
    ASSERT_TRUE(f.NextFormatter());
    f.Bind(nullptr, true);
    ASSERT_TRUE(f.NextFormatter());
    f.Bind(f.MakeFormatter<GStrFormatter>(f, "x"), true);
    EXPECT_FALSE(f.NextFormatter());
    f.FinishFormatD();
    EXPECT_STREQ(out.ToCStr(), "[|x]");
}

TEST_F(GMsgFormatTest, SwitchesAndBooleans)
{
    EXPECT_EQ(Fmt("{0}/{1}", true, false), "true/false");
    EXPECT_EQ(Fmt("{0:sw:1:0}/{1:sw:1:0}", true, false), "1/0");
    EXPECT_EQ(Fmt("{0:sw:yes}|{1:sw:yes}", true, false), "yes|");
    EXPECT_EQ(Fmt("{0:sw:1:one:2:two:many}", 2), "two");
    EXPECT_EQ(Fmt("{0:sw:1:one:2:two:many}", 7), "many");
    EXPECT_EQ(Fmt("{0:sw:1:one:2:two}", 7), "");
    // A key that does not start with a digit is the default text; reading stops there.
    EXPECT_EQ(Fmt("{0:sw:10:ten:-1:neg}", -1), "-1");
    EXPECT_EQ(Fmt("{0:sw:1:one:2:two:many}", 2.4), "two");
    EXPECT_EQ(Fmt("{0:sw:2:two:3:three:x}", 2.5), "three");  // halves away from zero
    EXPECT_EQ(Fmt("{0:sw:0:zero:n}", -0.4), "zero");
    EXPECT_EQ(Fmt("{0:sw:0:zero:n}", 1e300), "n");
}

TEST_F(GMsgFormatTest, Sinks)
{
    char small[4];
    const unsigned size = G_Format(GMsgFormat::Sink(small, sizeof small), "{0}", "abcdef");
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(small, "abc");
    char exact[7];
    G_Format(GMsgFormat::Sink(exact, sizeof exact), "{0}", "abcdef");
    EXPECT_STREQ(exact, "abcdef");
    char none[1] = {'#'};
    G_Format(GMsgFormat::Sink(none, 0), "{0}", "abcdef");
    EXPECT_EQ(none[0], '#');

    GStringBuffer buf;
    buf.AppendString("log: ");
    G_Format(GMsgFormat::Sink(buf), "{0} : {1}\n", "movie", 3);
    EXPECT_STREQ(buf.ToCStr(), "log: movie : 3\n");

    GStringDH child(Global, "old");
    G_Format(GMsgFormat::Sink(child), "instance{0}", 12);
    EXPECT_STREQ(child.ToCStr(), "instance12");
    EXPECT_EQ(child.GetData()->GetSize(), 10u);
}

TEST_F(GMsgFormatTest, ManyRecordsSpillToTheOverflowArray)
{
    const char* format = "{0}-{1}-{2}-{3}-{4}-{5}-{6}-{7}-{8}.";  // 9 placeholders and 9 texts
    GString out;
    GMsgFormat f{GMsgFormat::Sink(out)};
    f.Parse(format);
    EXPECT_EQ(f.GetRecordCount(), 18u);
    for (int i = 0; i < 9; ++i) {
        while (f.NextFormatter()) f.Bind(f.MakeFormatter<GLongFormatter>(f, i * 11), true);
        f.NextArgument();
    }
    f.FinishFormatD();
    EXPECT_STREQ(out.ToCStr(), "0-11-22-33-44-55-66-77-88.");

    std::string longFormat, expected;
    for (int i = 0; i < 40; ++i) {
        longFormat += "<{" + std::to_string(i % 3) + "}>";
        expected += "<" + std::string(1, char('a' + i % 3)) + ">";
    }
    EXPECT_EQ(Fmt(longFormat.c_str(), "a", "b", "c"), expected);
}

TEST_F(GMsgFormatTest, LongTextsAndOptionsSplitIntoRecords)
{
    const std::string run(600, 'r');
    GString out;
    {
        const std::string format = run + "{0}" + run;  // records point into the format
        GMsgFormat f{GMsgFormat::Sink(out)};
        f.Parse(format.c_str());
        EXPECT_EQ(f.GetRecordCount(), 7u);  // 255 + 255 + 90, the placeholder, again
        while (f.NextFormatter()) f.Bind(f.MakeFormatter<GStrFormatter>(f, "|"), true);
        f.FinishFormatD();
    }
    EXPECT_EQ(std::string(out.ToCStr()), run + "|" + run);

    const std::string text(300, 't');
    EXPECT_EQ(Fmt(("{0:sw:1:" + text + ":other}").c_str(), 1), text);
    EXPECT_EQ(Fmt(("{0:sw:1:" + text + ":other}").c_str(), 2), "other");
}

TEST_F(GMsgFormatTest, ArenaThenHeap)
{
    GMemoryHeap* child = Global->CreateHeap("Formatters", Desc(0, 16, 0x1000, 0));
    {
        GString out;
        GMsgFormat f{GMsgFormat::Sink(out)};
        f.SetFormatterHeap(child);
        GDoubleFormatter* first = f.MakeFormatter<GDoubleFormatter>(f, 1.5);
        EXPECT_TRUE(f.InArena(first));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % alignof(GDoubleFormatter), 0u);
        GLongFormatter* second = f.MakeFormatter<GLongFormatter>(f, 7);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % alignof(GLongFormatter), 0u);
        GDoubleFormatter* spilled = f.MakeFormatter<GDoubleFormatter>(f, 2.5);
        EXPECT_FALSE(f.InArena(spilled));
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(spilled), child);
        f.Parse("{0} {1} {2}");
        GFormatter* all[] = {first, second, spilled};
        for (GFormatter* g : all) {
            ASSERT_TRUE(f.NextFormatter());
            f.Bind(g, true);
            f.NextArgument();
        }
        f.FinishFormatD();
        EXPECT_STREQ(out.ToCStr(), "1.500000 7 2.500000");
    }
    EXPECT_EQ(child->GetUsedSpace(), 0u);  // the spilled formatter went back
    child->Release();

    // Through the helper: four doubles do not fit the arena and all print.
    EXPECT_EQ(Fmt("{0:.1} {1:.1} {2:.1} {3:.1}", 1.0, 2.0, 3.0, 4.0), "1.0 2.0 3.0 4.0");
}

// Records what the message asks of its locale.
class RecordingLocale : public GLocaleProvider, public GResouceProvider {
public:
    // Upper-cases its text; made for the option "upper".
    class UpperFormatter : public GFormatter {
    public:
        UpperFormatter(GMsgFormat& f, const GStringDataPtr& v, std::vector<std::string>* log)
            : GFormatter(f), Text(v.pStr, v.Size), Log(log)
        {
        }
        void Parse(const GStringDataPtr& options) override
        {
            Log->push_back("parse " + std::string(options.pStr, options.Size));
        }
        void Convert() override
        {
            for (char& c : Text) c = char(toupper(static_cast<unsigned char>(c)));
            Converted = true;
        }
        GStringDataPtr GetResult() const override { return GStringDataPtr(Text.data(), Text.size()); }

    private:
        std::string Text;
        std::vector<std::string>* Log;
    };

    GFormatter* Named(GMsgFormat& f, const GStringDataPtr& name, const GStringDataPtr* text)
    {
        Log.push_back("make " + std::string(name.pStr, name.Size));
        if (text && name.Equals("upper")) return f.MakeFormatter<UpperFormatter>(f, *text, &Log);
        return nullptr;
    }
    GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& n, long long) override
    {
        return Named(f, n, nullptr);
    }
    GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& n, unsigned long long) override
    {
        return Named(f, n, nullptr);
    }
    GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& n, double) override { return Named(f, n, nullptr); }
    GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& n, bool) override { return Named(f, n, nullptr); }
    GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& n, const GStringDataPtr& v) override
    {
        return Named(f, n, &v);
    }
    GFormatter* MakeFormatter(GMsgFormat& f, const GStringDataPtr& n, const GResourceFormatter::ValueType&) override
    {
        return Named(f, n, nullptr);
    }
    char GetPlusSign() const override { return 'P'; }
    char GetMinusSign() const override { return 'M'; }
    GResouceProvider* GetResourceProvider() const override { return const_cast<RecordingLocale*>(this); }
    GString MakeString(const GResourceFormatter::ValueType& v, const GFmtResource::TAttrs*) const override
    {
        return GString(v.IsString ? v.Str : (v.UValue == 0 ? "resource0" : "resource"));
    }

    std::vector<std::string> Log;
};

TEST_F(GMsgFormatTest, LocaleProviderReplacesFormatters)
{
    RecordingLocale locale;
    GString out;
    {
        GMsgFormat f(GMsgFormat::Sink(out), &locale);
        f.Parse("{0:upper:more:opts} {1:+} {2} [{res}] {0:plain}");
        const char* word = "word";
        while (f.NextFormatter()) f.Bind(f.MakeFormatter<GStrFormatter>(f, word), true);
        f.NextArgument();
        while (f.NextFormatter()) f.Bind(f.MakeFormatter<GLongFormatter>(f, 5), true);
        f.NextArgument();
        while (f.NextFormatter()) f.Bind(f.MakeFormatter<GLongFormatter>(f, -5), true);
        f.NextArgument();
        f.FinishFormatD();
    }
    EXPECT_STREQ(out.ToCStr(), "WORD P5 M5 [resource0] word");
    const std::vector<std::string> expected = {"make upper", "parse more:opts", "make plain", "make res"};
    EXPECT_EQ(locale.Log, expected);
}

}  // namespace
