#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/command_line.h"

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { CommandLineParser::Shutdown(); }
    void TearDown() override { CommandLineParser::Shutdown(); }
};

struct ParseCase {
    const char* text;
    std::vector<std::pair<std::string, std::string>> present;
    std::vector<std::string> absent;
};

TEST_F(CommandLineTest, ParsesSwitchesAndValues)
{
    const ParseCase cases[] = {
        {"-windowed", {{"windowed", ""}}, {"WINDOWED", "Windowed", "windowe"}},
        {"-name  x", {{"name", " x"}}, {}},
        {"-title \"A B\"", {{"title", "\"A B"}}, {}},
        {"-a 1 -a 2", {{"a", "2"}}, {}},
        {"game -nosound -level intro", {{"nosound", ""}, {"level", "intro"}}, {"game"}},
        {"--x", {{"-x", ""}}, {"x"}},
        {"-a-b", {{"a-b", ""}}, {"a", "b"}},
        // A dash always starts the next switch.
        {"-level a-b", {{"level", "a"}, {"b", ""}}, {}},
        {"-x -1", {{"x", ""}, {"1", ""}}, {}},
        {"-a 1 2 -b", {{"a", "1 2"}, {"b", ""}}, {}},
        // Only a space ends a key; a tab belongs to it.
        {"-k\tv", {{"k\tv", ""}}, {"k"}},
        {"- ", {{"", ""}}, {}},
        {"-k v -", {{"k", "v"}, {"", ""}}, {}},
        {"-k ", {{"k", ""}}, {}},
        // Trailing blanks and quotes go, leading ones stay.
        {"-k v \t\r\n\f\v\"", {{"k", "v"}}, {}},
        {"-k \" \"", {{"k", ""}}, {}},
        {"-k \t v", {{"k", "\t v"}}, {}},
        {"no switches here", {}, {"no", "switches", ""}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        CommandLineParser::Shutdown();
        CommandLineParser::Init(c.text);
        EXPECT_STREQ(CommandLineParser::GetArgs(), c.text);
        for (const auto& [key, value] : c.present) {
            EXPECT_TRUE(CommandLineParser::KeyExists(key.c_str())) << key;
            const char* got = CommandLineParser::GetArg(key.c_str());
            ASSERT_NE(got, nullptr) << key;
            EXPECT_EQ(std::string(got), value) << key;
            EXPECT_EQ(CommandLineParser::GetStringArg(key.c_str()), value) << key;
        }
        for (const std::string& key : c.absent) {
            EXPECT_FALSE(CommandLineParser::KeyExists(key.c_str())) << key;
            EXPECT_EQ(CommandLineParser::GetArg(key.c_str()), nullptr) << key;
        }
    }
}

TEST_F(CommandLineTest, EmptyTextStoresNothing)
{
    EXPECT_STREQ(CommandLineParser::GetArgs(), "");
    CommandLineParser::Init("");
    EXPECT_STREQ(CommandLineParser::GetArgs(), "");
    EXPECT_FALSE(CommandLineParser::KeyExists(""));
}

// No text at all changes nothing: neither the stored text nor the switches.
TEST_F(CommandLineTest, NullTextIsIgnored)
{
    CommandLineParser::Init("-windowed");
    CommandLineParser::Init(nullptr);
    EXPECT_STREQ(CommandLineParser::GetArgs(), "-windowed");
    EXPECT_TRUE(CommandLineParser::KeyExists("windowed"));
}

TEST_F(CommandLineTest, NumericGetters)
{
    CommandLineParser::Init("-windowed -n 12abc -s abc -f 2.5 -e 1e3");
    CommandLineParser::AddKey("neg", "-7");
    struct IntCase {
        const char* key;
        int expected;
    };
    for (const IntCase& c :
         {IntCase{"windowed", 0}, IntCase{"n", 12}, IntCase{"s", 0}, IntCase{"f", 2}, IntCase{"neg", -7}}) {
        int out = 99;
        EXPECT_TRUE(CommandLineParser::GetArg(c.key, out)) << c.key;
        EXPECT_EQ(out, c.expected) << c.key;
    }
    float f = 0.0f;
    EXPECT_TRUE(CommandLineParser::GetArg("f", f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(CommandLineParser::GetArg("e", f));
    EXPECT_EQ(f, 1000.0f);
    EXPECT_TRUE(CommandLineParser::GetArg("s", f));
    EXPECT_EQ(f, 0.0f);

    // Absent keys answer false and leave the output alone.
    int i = 99;
    f = 9.0f;
    EXPECT_FALSE(CommandLineParser::GetArg("missing", i));
    EXPECT_FALSE(CommandLineParser::GetArg("missing", f));
    EXPECT_EQ(i, 99);
    EXPECT_EQ(f, 9.0f);
    EXPECT_EQ(CommandLineParser::GetStringArg("missing"), "");
}

TEST_F(CommandLineTest, InitAddsToExistingEntriesAndAddKeyOverwrites)
{
    CommandLineParser::AddKey("keep", "1");
    CommandLineParser::AddKey("over", "old");
    const char* kept = CommandLineParser::GetArg("keep");
    CommandLineParser::Init("-over new -extra");
    EXPECT_STREQ(CommandLineParser::GetArg("over"), "new");
    EXPECT_TRUE(CommandLineParser::KeyExists("extra"));
    // A value's text stays valid while other entries come and go.
    for (int i = 0; i < 100; ++i) CommandLineParser::AddKey(std::to_string(i).c_str(), "v");
    EXPECT_STREQ(kept, "1");
    CommandLineParser::AddKey("keep", "");
    EXPECT_STREQ(CommandLineParser::GetArg("keep"), "");
}

TEST_F(CommandLineTest, ShutdownEmptiesEverything)
{
    CommandLineParser::Init("-windowed -level intro");
    CommandLineParser::Shutdown();
    int i = 5;
    EXPECT_FALSE(CommandLineParser::KeyExists("windowed"));
    EXPECT_EQ(CommandLineParser::GetArg("level"), nullptr);
    EXPECT_FALSE(CommandLineParser::GetArg("level", i));
    EXPECT_STREQ(CommandLineParser::GetArgs(), "");
}

TEST(AppVersion, FixedTexts)
{
    EXPECT_STREQ(AppVersion::GetRevision(), "Debug");
    EXPECT_STREQ(AppVersion::GetRevisionRange(), "Debug");
    EXPECT_STREQ(AppVersion::GetModified(), "Modified");
    EXPECT_STREQ(AppVersion::GetMixedStatus(), "Mixed revision WC");
    EXPECT_STREQ(AppVersion::GetDateBuilt(), "JUST NOW");
    EXPECT_STREQ(AppVersion::GetConfiguration(), "Production");
    EXPECT_STREQ(AppVersion::GetSourceURL(), "local");
}

}  // namespace
