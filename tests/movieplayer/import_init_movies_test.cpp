// Movies that import other movies, played through CreateMovie and Advance:
// an imported movie's init actions run in the importer before its frame
// actions, once per import, and a movie without them adds nothing.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/movie_loader_fixture.h"
#include "support/swf_asm.h"

namespace {

using Lines = std::vector<std::string>;

class ImportInitMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }

    // A library exporting an empty clip as "Lib", with an init action for
    // it that traces initTrace unless that is empty; it may first import
    // another library.
    static std::vector<uint8_t> Library(const std::string& initTrace, const std::string& imports = "")
    {
        swfasm::Movie m(8);
        if (!imports.empty()) m.Import(imports, {{5, "Lib"}});
        swfasm::Timeline clip;
        clip.ShowFrame();
        m.Sprite(1, clip).Export({{1, "Lib"}});
        if (!initTrace.empty()) m.InitActions(1, "push '" + initTrace + "'; trace");
        m.ShowFrame();
        EXPECT_EQ(m.AsmError, "");
        return m.Finish();
    }
    // The traces of a movie that imports each library in turn and then
    // traces in its first frame's actions.
    Lines Run(const std::string& name, const std::vector<std::string>& imports)
    {
        swfasm::Movie m(8);
        uint16_t id = 10;
        for (const std::string& url : imports) m.Import(url, {{id++, "Lib"}});
        m.Actions("push 'main'; trace").ShowFrame();
        EXPECT_EQ(m.AsmError, "");
        Log->Traces.clear();
        if (PlayMovie("ui/" + name, m.Finish())) Root->Advance(0.1f, 0);
        Root = nullptr;
        Movie = nullptr;
        return Log->Traces;
    }
};

TEST_F(ImportInitMovies, ImportedInitActionsRunBeforeTheFrameActions)
{
    Opener->Files["ui/lib.swf"] = Library("lib init");
    Opener->Files["ui/bare.swf"] = Library("");
    Opener->Files["ui/inner.swf"] = Library("inner init");
    Opener->Files["ui/outer.swf"] = Library("outer init", "inner.swf");
    struct Row {
        const char* name;
        std::vector<std::string> imports;
        Lines trace;
    };
    const Row rows[] = {
        {"with.swf", {"lib.swf"}, {"lib init", "main"}},
        {"without.swf", {"bare.swf"}, {"main"}},
        {"both.swf", {"bare.swf", "lib.swf"}, {"lib init", "main"}},
        // An imported library's own imports run theirs first.
        {"nested.swf", {"outer.swf"}, {"inner init", "outer init", "main"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Run(row.name, row.imports), row.trace) << row.name;
        for (const std::string& other : Log->Others) EXPECT_EQ(other.find("rror"), std::string::npos) << other;
        Log->Others.clear();
    }
}

}  // namespace
