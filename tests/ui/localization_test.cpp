#include <gtest/gtest.h>
#include <physfs.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "ui/game_translator.h"
#include "ui/localization.h"

namespace {

namespace fs = std::filesystem;
using Util::LocalizationManager;

const char* const kShippedRoot = DRASK_FIXTURES_DIR "/../../data/bootstrap";

// The keys the front end's movies and the sample level's prompts use.
const char* const kFrontEndKeys[] = {"IDS_TITLE",          "IDS_MENU_START",    "IDS_MENU_QUIT",
                                     "IDS_LOADING",        "IDS_DIALOG_OK",     "IDS_DIALOG_YES",
                                     "IDS_DIALOG_NO",      "IDS_HUD_HEALTH",    "IDS_LEVEL_COMPLETE",
                                     "IDS_CHECKPOINT_REACHED", "IDS_PAUSE_TITLE", "IDS_PAUSE_RESUME",
                                     "IDS_PAUSE_RESTART",  "IDS_PAUSE_QUIT",    "IDS_TUT_MOVE",
                                     "IDS_TUT_JUMP",       "IDS_TUT_ATTACK",    "IDS_TUT_GRAB",
                                     "IDS_ARENA_CLEARED",  "IDS_DEFEATED"};

// The virtual file system over one folder, for the length of a test.
class LocalizationVfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        mStarted = !PHYSFS_isInit();
        if (mStarted) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
        }
        mScratch = fs::temp_directory_path() /
                   ("drask_l10n_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(mScratch / "localization");
    }
    void TearDown() override
    {
        for (const std::string& dir : mMounted) PHYSFS_unmount(dir.c_str());
        if (mStarted) PHYSFS_deinit();
        std::error_code ignored;
        fs::remove_all(mScratch, ignored);
    }
    void Mount(const std::string& dir)
    {
        ASSERT_NE(PHYSFS_mount(dir.c_str(), "/", 1), 0) << dir;
        mMounted.push_back(dir);
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(mScratch / "localization" / name, std::ios::binary) << text;
    }
    static std::string Xliff(const std::vector<std::pair<std::string, std::string>>& units)
    {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\"><file><body>\n";
        for (const auto& u : units)
            s += "<trans-unit id=\"" + u.first + "\"><source>" + u.second + "</source></trans-unit>\n";
        return s + "</body></file></xliff>\n";
    }

    test_support::LogCapture mLog{db::GAME_ID};
    fs::path mScratch;
    std::vector<std::string> mMounted;
    bool mStarted = false;
};

TEST(LocalizationLanguage, LangValuesGiveTheirLanguageCode)
{
    const struct {
        const char* lang;
        const char* code;
    } cases[] = {
        {"de_DE.UTF-8", "de"}, {"en_GB.UTF-8", "en"}, {"de", "de"},      {"FR_fr", "fr"}, {"pt_BR@latin", "pt"},
        {"C", ""},             {"POSIX", ""},         {"", ""},          {nullptr, ""},   {"../de", ""},
        {"d", ""},             {"de-DE.UTF-8", ""},   {"abcdefghij", ""}, {"e1_US", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizationManager::LanguageOf(c.lang), c.code) << (c.lang ? c.lang : "(unset)");
}

// The shipped strings: LANG picks the language, unknown or unset languages
// take the default, and both languages have every key the movies use.
TEST_F(LocalizationVfs, ShippedStringsFollowLang)
{
    Mount(kShippedRoot);
    const struct {
        const char* lang;
        const char* language;
        const char* start;
        bool reportsFallback;
    } cases[] = {
        {"de_DE.UTF-8", "de", "Starten", false}, {"en_US.UTF-8", "en", "Start", false},
        {"fr_FR.UTF-8", "en", "Start", true},    {nullptr, "en", "Start", false},
        {"C", "en", "Start", false},
    };
    for (const auto& c : cases) {
        const int before = mLog.Count("is not available; using 'en'");
        LocalizationManager strings;
        ASSERT_TRUE(strings.Load(c.lang)) << (c.lang ? c.lang : "(unset)");
        EXPECT_EQ(strings.GetLanguage(), c.language);
        EXPECT_EQ(strings.Localize("IDS_MENU_START"), c.start);
        EXPECT_EQ(mLog.Count("is not available; using 'en'") - before, c.reportsFallback ? 1 : 0);
        for (const char* key : kFrontEndKeys) EXPECT_TRUE(strings.HasString(key)) << key << " in " << c.language;
        EXPECT_EQ(mLog.Count("no string"), 0);
    }
    LocalizationManager en, de;
    ASSERT_TRUE(en.Load("en") && de.Load("de"));
    EXPECT_EQ(en.GetStringCount(), de.GetStringCount());
    EXPECT_EQ(de.Localize("IDS_LOADING"), "Wird geladen\xE2\x80\xA6");
    EXPECT_EQ(de.Localize("IDS_DIALOG_YES"), "Ja");
    EXPECT_EQ(en.Localize("IDS_HUD_HEALTH"), "Health");
}

// A key without a string shows itself and says so once; the translator
// passes localised text on and leaves everything else alone.
TEST_F(LocalizationVfs, MissingKeysShowThemselvesAndTheTranslatorUsesIdsKeysOnly)
{
    Mount(kShippedRoot);
    LocalizationManager strings;
    ASSERT_TRUE(strings.Load("de_DE.UTF-8"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(strings.Localize("IDS_NO_SUCH_KEY"), "IDS_NO_SUCH_KEY");
    EXPECT_EQ(mLog.Count("no string 'IDS_NO_SUCH_KEY' in language 'de'"), 1);
    // A movie may ask for any number of missing keys: past a few dozen
    // named, one line says the rest go unreported (every one was logged).
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 500; ++i) {
            const std::string key = "IDS_GONE_" + std::to_string(i);
            EXPECT_EQ(strings.Localize(key.c_str()), key);
        }
    EXPECT_EQ(mLog.Count("no string 'IDS_GONE_"), int(LocalizationManager::kMaxReportedMissing) - 1);
    EXPECT_EQ(mLog.Count("strings are missing in language 'de'; the rest are not reported"), 1);
    EXPECT_EQ(strings.Localize("IDS_NO_SUCH_KEY"), "IDS_NO_SUCH_KEY");
    EXPECT_EQ(mLog.Count("no string 'IDS_NO_SUCH_KEY'"), 1);

    UI::GameTranslator translator(&strings);
    EXPECT_EQ(translator.GetCaps(), 0u);
    const struct {
        const wchar_t* key;
        bool translated;
        const wchar_t* result;
    } cases[] = {
        {L"IDS_MENU_START", true, L"Starten"},
        {L"IDS_TITLE_PROMPT", true, L"Eingabetaste dr\u00FCcken"},
        {L"IDS_NO_SUCH_KEY", true, L"IDS_NO_SUCH_KEY"},
        {L"MENU_START", false, nullptr},
        {L"ids_menu_start", false, nullptr},
        {L"IDS", false, nullptr},
        {L"", false, nullptr},
        {L"IDS_MEN\u00DC", false, nullptr},
        {L"IDS_MENU START", false, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<wchar_t> result;
        GMvTranslator::TranslateInfo info;
        info.Key = c.key;
        info.Result = &result;
        translator.Translate(&info);
        EXPECT_EQ((info.ResultFlags & GMvTranslator::TranslateInfo::Flag_Translated) != 0, c.translated);
        EXPECT_EQ(info.ResultFlags & GMvTranslator::TranslateInfo::Flag_ResultHtml, 0u);
        if (c.translated) {
            ASSERT_FALSE(result.empty());
            EXPECT_EQ(std::wstring(result.data()), c.result);
        }
    }
    std::string longKey = "IDS_" + std::string(200, 'A');
    std::wstring wideLong(longKey.begin(), longKey.end());
    std::vector<wchar_t> result;
    GMvTranslator::TranslateInfo info;
    info.Key = wideLong.c_str();
    info.Result = &result;
    translator.Translate(&info);
    EXPECT_EQ(info.ResultFlags, 0u);

    // Word wrapping is the player's own (mode 0), whatever the mode was.
    translator.WrapMode = GMvTranslator::WWT_Hyphenation;
    const wchar_t paragraph[] = L"wrapping text";
    const float widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    GMvTranslator::LineFormatDesc desc;
    desc.Paragraph = paragraph;
    desc.ParagraphLength = 13;
    desc.CharWidths = widths;
    desc.LineCharCount = 13;
    desc.AvailableWidth = 6;
    desc.WrapPos = 6;
    EXPECT_FALSE(translator.OnWordWrapping(&desc));
    EXPECT_EQ(desc.WrapPos, 6u);
    EXPECT_EQ(translator.WrapMode, 0u);
}

// What the loader does when files are missing or refused.
TEST_F(LocalizationVfs, LoadFallsBackAndFailsCleanly)
{
    Mount(mScratch.string());
    LocalizationManager strings;
    EXPECT_FALSE(strings.Load("en_US.UTF-8"));
    EXPECT_TRUE(mLog.Contains("cannot read localization/config.xml"));
    EXPECT_EQ(strings.Localize("IDS_TITLE"), "IDS_TITLE");

    Write("config.xml", "<localization default=\"en\"><language code=\"en\" file=\"en.xlf\"/>"
                        "<language code=\"de\" file=\"de.xlf\"/></localization>");
    Write("en.xlf", Xliff({{"IDS_TITLE", "Title"}, {"IDS_AMP", "a &amp; b &lt;c&gt;"}}));
    // The German file is missing: the default language stands in.
    ASSERT_TRUE(strings.Load("de_AT.UTF-8"));
    EXPECT_TRUE(mLog.Contains("cannot read localization/de.xlf"));
    EXPECT_EQ(strings.GetLanguage(), "en");
    EXPECT_EQ(strings.Localize("IDS_TITLE"), "Title");
    EXPECT_EQ(strings.Localize("IDS_AMP"), "a & b <c>");
    // A broken German file does the same; a broken default file leaves no strings.
    Write("de.xlf", "<xliff><file><body><trans-unit id=\"IDS_TITLE\"><source>x</source>");
    ASSERT_TRUE(strings.Load("de"));
    EXPECT_EQ(strings.GetLanguage(), "en");
    Write("en.xlf", "not xml at all");
    EXPECT_FALSE(strings.Load("de"));
    EXPECT_EQ(strings.GetStringCount(), 0u);
    EXPECT_EQ(strings.GetLanguage(), "");
    EXPECT_TRUE(mLog.Contains("no strings loaded"));
}

TEST(LocalizationReader, StringsFilesAreReadOrRefusedWithALogLine)
{
    test_support::LogCapture log(db::GAME_ID);
    const std::string head = "<xliff version=\"1.2\"><file><body>";
    const std::string tail = "</body></file></xliff>";
    std::string deep = "<xliff>";
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    std::string strayEnds;
    for (int i = 0; i < 100; ++i) strayEnds += "</a>";
    strayEnds += "<xliff>";
    for (int i = 0; i < 50; ++i) strayEnds += "<a>";
    std::string many = head;
    for (size_t i = 0; i <= LocalizationManager::kMaxStrings; ++i)
        many += "<trans-unit id=\"K" + std::to_string(i) + "\"><source>v</source></trans-unit>";
    many += tail;
    const struct {
        std::string text;
        bool ok;
        const char* logged;  // the refusal's line
    } cases[] = {
        {head + "<trans-unit id=\"IDS_A\"><source>a</source><target>b</target></trans-unit>" + tail, true, nullptr},
        {head + "<trans-unit id=\"IDS_A\"><source><![CDATA[<b>x</b>]]></source></trans-unit>" + tail, true, nullptr},
        {head + tail, true, nullptr},
        {"", false, "is empty"},
        {"<xliff><file><body>", false, "not well-formed"},
        {"<root/>", false, "root is not <xliff>"},
        {deep, false, "nests deeper than"},
        {strayEnds, false, "nests deeper than"},
        {head + "<trans-unit id=\"../x\"><source>a</source></trans-unit>" + tail, false, "refused string key"},
        {head + "<trans-unit><source>a</source></trans-unit>" + tail, false, "refused string key"},
        {head + "<trans-unit id=\"A\"/>" + tail, false, "has no text"},
        {head + "<trans-unit id=\"A\"><source>a</source></trans-unit><trans-unit id=\"A\"><source>b</source>"
                "</trans-unit>" + tail, false, "defined twice"},
        {head + "<trans-unit id=\"A\"><source>\xC3\x28</source></trans-unit>" + tail, false, "not UTF-8"},
        {head + "<trans-unit id=\"A\"><source>" + std::string(LocalizationManager::kMaxStringBytes + 1, 'x') +
             "</source></trans-unit>" + tail, false, "longer than"},
        {many, false, "more than 16384 strings"},
    };
    for (const auto& c : cases) {
        const size_t before = log.Count();
        Util::LocalizedStrings out{{"stale", "value"}};
        EXPECT_EQ(LocalizationManager::ParseStrings(c.text.data(), c.text.size(), out), c.ok) << c.text.substr(0, 80);
        if (!c.ok) {
            EXPECT_TRUE(out.empty());
            ASSERT_GT(log.Count(), before) << c.text.substr(0, 80);
            EXPECT_NE(log.Lines().back().find(c.logged), std::string::npos) << log.Lines().back();
        }
    }
    Util::LocalizedStrings out;
    const std::string both = cases[0].text, cdata = cases[1].text;
    ASSERT_TRUE(LocalizationManager::ParseStrings(both.data(), both.size(), out));
    EXPECT_EQ(out.at("IDS_A"), "b");
    ASSERT_TRUE(LocalizationManager::ParseStrings(cdata.data(), cdata.size(), out));
    EXPECT_EQ(out.at("IDS_A"), "<b>x</b>");
}

// The shipped strings files read as Python's own XML reader reads them, and
// both languages have the same keys.
TEST(LocalizationReader, ShippedFilesReadAsPythonsXmlReaderReadsThem)
{
    const char* const script =
        "import sys, xml.etree.ElementTree as E\n"
        "ns = '{urn:oasis:names:tc:xliff:document:1.2}'\n"
        "for u in E.parse(sys.argv[1]).getroot().iter(ns + 'trans-unit'):\n"
        "    t = u.find(ns + 'target')\n"
        "    t = u.find(ns + 'source') if t is None else t\n"
        "    sys.stdout.buffer.write((u.get('id') + '\\t' + (t.text or '') + '\\n').encode('utf-8'))\n";
    std::set<std::string> keys[2];
    int index = 0;
    for (const char* language : {"en", "de"}) {
        const std::string path = std::string(kShippedRoot) + "/localization/" + language + ".xlf";
        std::ifstream file(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Util::LocalizedStrings ours;
        ASSERT_TRUE(LocalizationManager::ParseStrings(bytes.data(), bytes.size(), ours)) << path;

        FILE* pipe = popen(("python3 - '" + path + "' <<'PYEOF'\n" + script + "PYEOF\n").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ASSERT_EQ(pclose(pipe), 0) << "python3 could not read " << path;
        Util::LocalizedStrings python;
        size_t at = 0;
        while (at < output.size()) {
            const size_t tab = output.find('\t', at), end = output.find('\n', at);
            ASSERT_TRUE(tab != std::string::npos && end != std::string::npos && tab < end);
            python.emplace(output.substr(at, tab - at), output.substr(tab + 1, end - tab - 1));
            at = end + 1;
        }
        EXPECT_EQ(ours, python) << path;
        for (const auto& entry : ours) keys[index].insert(entry.first);
        ++index;
    }
    EXPECT_EQ(keys[0], keys[1]);
    for (const char* key : kFrontEndKeys) EXPECT_EQ(keys[0].count(key), 1u) << key;
}

TEST(LocalizationReader, ConfigurationsAreReadOrRefused)
{
    test_support::LogCapture log(db::GAME_ID);
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"<localization default=\"en\"><language code=\"en\" file=\"en.xlf\"/></localization>", true},
        {"<localization default=\"de\"><language code=\"en\" file=\"en.xlf\"/></localization>", false},
        {"<localization><language code=\"en\" file=\"en.xlf\"/></localization>", false},
        {"<localization default=\"en\"><language code=\"en\" file=\"../en.xlf\"/></localization>", false},
        {"<localization default=\"en\"><language code=\"en\" file=\"sub/en.xlf\"/></localization>", false},
        {"<localization default=\"en\"><language code=\"en\" file=\"/etc/passwd\"/></localization>", false},
        {"<localization default=\"en\"><language code=\"en\" file=\"a\\b.xlf\"/></localization>", false},
        {"<localization default=\"en\"><language code=\"EN\" file=\"en.xlf\"/></localization>", false},
        {"<localization default=\"en\"><language code=\"en\" file=\"a.xlf\"/><language code=\"en\" "
         "file=\"b.xlf\"/></localization>", false},
        {"<languages default=\"en\"><language code=\"en\" file=\"en.xlf\"/></languages>", false},
    };
    for (const auto& c : cases) {
        Util::LocalizationConfig config;
        const size_t before = log.Count();
        EXPECT_EQ(LocalizationManager::ParseConfig(c.text, std::strlen(c.text), config), c.ok) << c.text;
        if (c.ok) {
            ASSERT_EQ(config.Languages.size(), 1u);
            EXPECT_EQ(config.Languages[0].File, "en.xlf");
        } else {
            EXPECT_TRUE(config.Languages.empty()) << c.text;
            EXPECT_GT(log.Count(), before) << c.text;
        }
    }
}

}  // namespace
