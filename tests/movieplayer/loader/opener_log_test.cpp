#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "foundation/log.h"
#include "movieplayer/loader/load_fixture.h"

namespace {

std::string Url(const char* name, const char* base, GMvURLBuilder::FileUse use = GMvURLBuilder::File_Regular)
{
    GString result;
    GMvURLBuilder::DefaultBuildURL(&result, GMvURLBuilder::LocationInfo(use, GString(name), GString(base)));
    return result.ToCStr();
}

}  // namespace

class OpenerTest : public LoadTest {};

TEST_F(OpenerTest, DefaultUrlRule)
{
    const struct {
        const char *name, *base, *url;
    } cases[] = {
        {"a.swf", "ui", "ui/a.swf"},      {"a.swf", "ui/", "ui/a.swf"},      {"a.swf", "ui\\", "ui\\a.swf"},
        {"a.swf", "", "a.swf"},           {"/x/a.swf", "ui", "/x/a.swf"},    {"C:\\x.gmv", "ui", "C:\\x.gmv"},
        {"res:/a.swf", "ui", "res:/a.swf"}, {"a:b/c", "menus", "menus/a:b/c"},
    };
    for (const auto& c : cases) EXPECT_EQ(Url(c.name, c.base), c.url) << c.name << " in " << c.base;

    const struct {
        const char* path;
        bool absolute;
    } paths[] = {{"", true},        {"/a", true},     {"\\a", true},   {"C:\\x", true}, {"res:/a", true},
                 {"a:b/c", false},  {"a/b:/c", false}, {"a.swf", false}, {"a::/b", false}, {"x:", false}};
    for (const auto& p : paths) EXPECT_EQ(GMvURLBuilder::IsPathAbsolute(p.path), p.absolute) << p.path;
    EXPECT_TRUE(GMvURLBuilder::IsPathAbsolute(nullptr));

    GString path("ui/menus/a.gmv");
    EXPECT_TRUE(GMvURLBuilder::ExtractFilePath(&path));
    EXPECT_STREQ(path.ToCStr(), "ui/menus/");
    GString bare("a.gmv");
    EXPECT_FALSE(GMvURLBuilder::ExtractFilePath(&bare));
    EXPECT_STREQ(bare.ToCStr(), "a.gmv");
}

// Names from movie data (imports, image files) stay below the movie.
TEST_F(OpenerTest, NamesFromMovieDataMustStayBelowTheMovie)
{
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
    const struct {
        const char* name;
        const char* url;  // null: refused
    } cases[] = {
        {"lib.gmv", "ui/lib.gmv"},  {"img/a.png", "ui/img/a.png"}, {"..x/a.png", "ui/..x/a.png"},
        {"/etc/passwd", nullptr},   {"\\x.png", nullptr},          {"C:\\x.gmv", nullptr},
        {"c:x.gmv", nullptr},       {"res:/a.swf", nullptr},       {"../a.gmv", nullptr},
        {"img/../../a.gmv", nullptr}, {"img\\..\\a.gmv", nullptr}, {"a/..", nullptr},
        {"", nullptr},
    };
    for (GMvURLBuilder::FileUse use : {GMvURLBuilder::File_Import, GMvURLBuilder::File_ImageImport}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Log->Entries.clear();
            GString url("stale");
            const bool ok = states->BuildURL(&url, GMvURLBuilder::LocationInfo(use, GString(c.name), GString("ui")));
            EXPECT_EQ(ok, c.url != nullptr);
            EXPECT_STREQ(url.ToCStr(), c.url ? c.url : "");
            ASSERT_EQ(Log->Entries.size(), c.url ? 0u : 1u);
            if (!c.url) {
                EXPECT_EQ(Log->Entries[0].Text.rfind("Error: ", 0), 0u);
            }
        }
    }
    // The host's own request keeps the plain rule.
    GString url;
    EXPECT_TRUE(states->BuildURL(&url, GMvURLBuilder::LocationInfo(GMvURLBuilder::File_Regular, GString("/abs/a.gmv"),
                                                                   GString("ui"))));
    EXPECT_STREQ(url.ToCStr(), "/abs/a.gmv");
}

TEST_F(OpenerTest, OpeningLogsOnceAndReportsNone)
{
    char dir[] = "/tmp/mpload_openXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string present = std::string(dir) + "/a.gmv";
    { std::ofstream(present) << "GMV"; }
    const std::string missing = std::string(dir) + "/missing.gmv";

    GMvFileOpener opener;
    GFile* file = opener.OpenFileEx(present.c_str(), Log.GetPtr(), 0x21, 0666);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GMvLoaderImpl::DetectFileFormat(file), GMvFileConstants::File_GMV);
    file->Release();
    EXPECT_GT(opener.GetFileModifyTime(present.c_str()), 0);
    EXPECT_EQ(opener.GetFileModifyTime(missing.c_str()), -1);

    EXPECT_EQ(opener.OpenFileEx(missing.c_str(), Log.GetPtr(), 0x21, 0666), nullptr);
    ASSERT_EQ(Log->Entries.size(), 1u);
    EXPECT_EQ(Log->Entries[0].Text, "Error: GMvLoader failed to open '" + missing + "'\n");

    // Through the load states: silent opening logs nothing; no opener says so.
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Impl.GetPtr()));
    Log->Entries.clear();
    EXPECT_EQ(states->OpenFile(missing.c_str(), 0x200000), nullptr);
    EXPECT_TRUE(Log->Entries.empty());
    EXPECT_EQ(states->OpenFile(missing.c_str(), 0), nullptr);
    ASSERT_EQ(Log->Entries.size(), 1u);
    EXPECT_EQ(Log->Entries[0].Text, "Error: GMvLoader failed to open '" + missing +
                                        "', GMvFileOpener not installed\n");
    Log->Entries.clear();
    EXPECT_EQ(Impl->OpenFile(missing.c_str()), nullptr);
    EXPECT_EQ(Log->Entries.size(), 1u);

    std::remove(present.c_str());
    rmdir(dir);
}

TEST_F(OpenerTest, DefaultLogCutsLongMessages)
{
    fflush(stdout);
    char name[] = "/tmp/mpload_logXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const int saved = dup(1);
    dup2(fd, 1);
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(new GMvLog);
    const std::string longText(3000, 'x');
    log->LogError("%s", longText.c_str());
    log->LogMessage("short %d\n", 7);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(name);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    EXPECT_EQ(all, std::string(2047, 'x').append("short 7\n"));
}

// A failed load's one line passes a limiter whose window its other lines
// have spent, from a reserve of its own: loads that fail over and over are
// held back all the same, tracked texts or not.
TEST_F(OpenerTest, RepeatLimitLogKeepsRoomForAFailedLoadsLine)
{
    GPtr<RecordingLog> target = GPtr<RecordingLog>::Adopt(new RecordingLog);
    GPtr<GMvRepeatLimitLog> limited = GPtr<GMvRepeatLimitLog>::Adopt(new GMvRepeatLimitLog);
    limited->SetTarget(target.GetPtr());
    auto bytes = [&] {
        size_t n = 0;
        for (const auto& e : target->Entries) n += e.Text.size();
        return n;
    };
    const std::string pad(90, 'x');
    for (int i = 0; i < 300; ++i) limited->LogError("Error: tag %d %s\n", i, pad.c_str());
    const size_t passed = target->Entries.size();
    EXPECT_LT(passed, 300u);
    EXPECT_LE(bytes(), GMvRepeatLimitLog::FirstWindowBytes);
    limited->LogError("Error: one more\n");
    EXPECT_EQ(target->Entries.size(), passed);

    limited->LogLoadFailure("Error: GMvLoader - \"a.gmv\" %s\n", "did not load");
    ASSERT_EQ(target->Entries.size(), passed + 1);
    EXPECT_EQ(target->Entries.back().Type, unsigned(GMvLog::Log_Error));
    EXPECT_EQ(target->Entries.back().Text, "Error: GMvLoader - \"a.gmv\" did not load\n");

    for (int i = 0; i < 300; ++i) limited->LogLoadFailure("Error: GMvLoader - \"%d.gmv\" %s\n", i, pad.c_str());
    EXPECT_LT(target->Entries.size(), passed + 300);
    EXPECT_LE(bytes(), GMvRepeatLimitLog::FirstWindowBytes + GMvRepeatLimitLog::FailureReserveBytes);

    // A log that limits nothing takes the line as any error.
    GPtr<RecordingLog> plain = GPtr<RecordingLog>::Adopt(new RecordingLog);
    plain->LogLoadFailure("Error: GMvLoader - \"b.gmv\" did not load\n");
    ASSERT_EQ(plain->Entries.size(), 1u);
    EXPECT_EQ(plain->Entries[0].Type, unsigned(GMvLog::Log_Error));
}

namespace {

class RecordingLogger : public db::Logger {
public:
    std::vector<std::string> Lines;
    void HandleInput(const char* line) override { Lines.push_back(line); }
};

}  // namespace

// The game's log keeps errors and warnings on the "_UI_" channel.
TEST_F(OpenerTest, UiChannelLogKeepsErrorsAndWarnings)
{
    db::LogSystem system;
    db::LogSystem::s_instance = &system;
    RecordingLogger* logger = new RecordingLogger;
    system.CreateLog(db::_UI__ID, logger, false);
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(new GMvUIChannelLog);
    log->LogError("Error: bad %s\n", "tag");
    log->LogWarning("Warning: late\n");
    log->LogMessage("note\n");
    log->LogMessageByType(GMvLogConstants::Log_Parse, "parse\n");
    log->LogScriptError("script failed\n");
    ASSERT_EQ(logger->Lines.size(), 3u);
    EXPECT_NE(logger->Lines[0].find("Error: bad tag"), std::string::npos);
    EXPECT_NE(logger->Lines[1].find("Warning: late"), std::string::npos);
    EXPECT_NE(logger->Lines[2].find("script failed"), std::string::npos);
    db::LogSystem::s_instance = nullptr;
}

TEST(Translator, WordWrappingRules)
{
    const std::wstring text = L"strength";
    float widths[8];
    for (int i = 0; i < 8; ++i) widths[i] = float(10 * (i + 1));
    auto desc = [&](unsigned wrapPos, float available) {
        GMvTranslator::LineFormatDesc d;
        d.Paragraph = text.c_str();
        d.ParagraphLength = unsigned(text.size());
        d.CharWidths = widths;
        d.LineCharCount = unsigned(text.size());
        d.AvailableWidth = available;
        d.HyphenWidth = 5;
        d.WrapPos = wrapPos;
        return d;
    };
    // Mode 0: nothing, ever.
    GMvTranslator plain(0);
    GMvTranslator::LineFormatDesc d = desc(6, 100);
    EXPECT_FALSE(plain.OnWordWrapping(&d));
    EXPECT_EQ(d.WrapPos, 6u);
    EXPECT_FALSE(d.Hyphenate);

    GMvTranslator hyphen(GMvTranslator::WWT_Hyphenation);
    d = desc(6, 50);  // 'e' ends at 40; 40 + 5 < 50
    EXPECT_TRUE(hyphen.OnWordWrapping(&d));
    EXPECT_EQ(d.WrapPos, 4u);
    EXPECT_TRUE(d.Hyphenate);
    d = desc(6, 45);  // the hyphen no longer fits after the 'e'
    EXPECT_FALSE(hyphen.OnWordWrapping(&d));
    d = desc(0, 50);
    EXPECT_FALSE(hyphen.OnWordWrapping(&d));
    EXPECT_EQ(d.WrapPos, 0u);

    // The search stops at a break after a space.
    const std::wstring spaced = L"area stop";
    d = desc(5, 1000);
    d.Paragraph = spaced.c_str();
    d.LineCharCount = unsigned(spaced.size());
    float w2[9];
    for (int i = 0; i < 9; ++i) w2[i] = float(10 * (i + 1));
    d.CharWidths = w2;
    EXPECT_TRUE(hyphen.OnWordWrapping(&d));
    EXPECT_EQ(d.WrapPos, 8u);  // the 'o' of stop
    d = desc(5, 1000);
    const std::wstring tail = L"area st";
    d.Paragraph = tail.c_str();
    d.LineCharCount = unsigned(tail.size());
    d.CharWidths = w2;
    EXPECT_FALSE(hyphen.OnWordWrapping(&d));  // the vowels before the space are not searched
}

TEST(Translator, WrapModesAskTheBreakFinder)
{
    const std::wstring text = L"abc def";
    GMvTranslator::LineFormatDesc d;
    d.Paragraph = text.c_str();
    d.ParagraphLength = unsigned(text.size());
    d.LineCharCount = 5;
    d.WrapPos = 5;
    GMvTranslator asian(GMvTranslator::WWT_Asian);
    EXPECT_TRUE(asian.OnWordWrapping(&d));
    EXPECT_EQ(d.WrapPos, 4u);
    d.LineCharCount = 0;  // an empty line has no break
    d.WrapPos = 5;
    EXPECT_FALSE(asian.OnWordWrapping(&d));
    EXPECT_EQ(d.WrapPos, 5u);
}

TEST(Translator, SetResult)
{
    std::vector<wchar_t> result;
    GMvTranslator::TranslateInfo info;
    info.Result = &result;
    info.SetResult(static_cast<const char*>(nullptr));
    EXPECT_EQ(info.ResultFlags, 0u);
    info.SetResult("h\xC3\xA9llo");
    EXPECT_EQ(info.ResultFlags, 1u);
    EXPECT_EQ(std::wstring(result.data()), L"h\u00E9llo");
    info.SetResult(L"abcdef", 3);
    EXPECT_EQ(std::wstring(result.data()), L"abc");
    info.SetResult("abcdef", 2);
    EXPECT_EQ(std::wstring(result.data()), L"ab");
}
