#include "movieplayer/binding/export_tags.h"

#include "movieplayer/loader/image_tags.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/tag_test_fixture.h"

using namespace moviewriter;

namespace {

class ExportTagsTest : public TagLoadTest {
protected:
    void SetUp() override
    {
        TagLoadTest::SetUp();
        Tables.SWF[56] = GMv_ExportLoader;
        Tables.SWF[57] = GMv_ImportLoader;
        Tables.SWF[71] = GMv_ImportLoader;
        Tables.GMV[1] = GMv_DefineExternalImageLoader;
    }
    std::vector<GMvImportData*> Imports() const
    {
        std::vector<GMvImportData*> all;
        for (GMvImportData* p = Data()->GetBindData().Imports.First(); p; p = p->pNext.load())
            all.push_back(p);
        return all;
    }
    std::vector<GMvInitImportActions*> InitImportTags(unsigned frame) const
    {
        std::vector<GMvInitImportActions*> tags;
        GMvTimelineDef::Frame f;
        if (!Data()->GetInitActions(&f, frame)) return tags;
        for (unsigned i = 0; i < f.TagCount; ++i)
            if (f.pTagPtrList[i]->IsInitImportActionsTag())
                tags.push_back(static_cast<GMvInitImportActions*>(f.pTagPtrList[i]));
        return tags;
    }
};

TEST_F(ExportTagsTest, UnknownExportIsLoggedAndTheRestKept)
{
    Load({{1001, ExternalImageBody(1, 1, 4, 4, "", "a.tga")},
          {1001, ExternalImageBody(3, 1, 4, 4, "", "c.tga")},
          {56, ExportBody({{1, "first"}, {2, "missing"}, {3, "third"}})}});
    EXPECT_EQ(Data()->GetExportedResourceIdByName("first"), 1u);
    EXPECT_EQ(Data()->GetExportedResourceIdByName("third"), 3u);
    EXPECT_EQ(Data()->GetExportedResourceIdByName("missing"), uint32_t(GMvResourceId::InvalidId));
    EXPECT_TRUE(Log->Has(16, "Export error: don't know how to export GMvResource 'missing'\n"));
    EXPECT_EQ(ErrorsContaining("Export error"), 1u);
}

TEST_F(ExportTagsTest, ImportsReserveOneSlotPerSymbolAndAnInitTag)
{
    struct Case {
        int code;
        std::vector<std::pair<uint16_t, std::string>> symbols;
    };
    const Case cases[] = {
        {71, {{10, "a"}, {11, "b"}, {12, "c"}}},
        {57, {{4, "only"}}},
        {57, {}},
        {71, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.symbols.size());
        Load({{c.code, ImportBody(c.code, "lib/shared.gmv", c.symbols)}});
        std::vector<GMvImportData*> imports = Imports();
        ASSERT_EQ(imports.size(), 1u);
        EXPECT_EQ(imports[0]->SourceUrl, "lib/shared.gmv");
        EXPECT_EQ(imports[0]->Frame, 0u);
        EXPECT_EQ(imports[0]->ImportIndex, 0u);
        ASSERT_EQ(imports[0]->Imports.size(), c.symbols.size());
        for (size_t i = 0; i < c.symbols.size(); ++i) {
            const auto& s = imports[0]->Imports[i];
            EXPECT_EQ(s.CharacterId, c.symbols[i].first);
            EXPECT_EQ(s.SymbolName, c.symbols[i].second);
            GMvResourceHandle h;
            ASSERT_TRUE(Data()->GetResourceHandle(&h, c.symbols[i].first));
            EXPECT_EQ(h.GetBindIndex(), s.BindIndex);
        }
        std::vector<GMvInitImportActions*> tags = InitImportTags(0);
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0]->ImportIndex, 0u);
    }
}

TEST_F(ExportTagsTest, SecondImportGetsTheNextIndex)
{
    Load({{57, ImportBody(57, "one.gmv", {{1, "x"}})}, {71, ImportBody(71, "two.gmv", {{2, "y"}})}});
    std::vector<GMvImportData*> imports = Imports();
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1]->ImportIndex, 1u);
    EXPECT_EQ(imports[1]->SourceUrl, "two.gmv");
    std::vector<GMvInitImportActions*> tags = InitImportTags(0);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[1]->ImportIndex, 1u);
}

TEST_F(ExportTagsTest, UnsafeImportSourcesAreRefusedOnce)
{
    for (const char* url : {"/abs/lib.gmv", "../lib.gmv", "file:lib.gmv"}) {
        SCOPED_TRACE(url);
        Log->Entries.clear();
        Load({{71, ImportBody(71, url, {{1, "x"}})}});
        EXPECT_TRUE(Imports().empty());
        EXPECT_TRUE(InitImportTags(0).empty());
        EXPECT_EQ(ErrorsContaining("refused the file name"), 1u);
    }
}

TEST_F(ExportTagsTest, CountsBeyondTheTagAreCut)
{
    // Claims 60000 records, holds one: no 60000 slots are reserved.
    Writer w;
    w.String("lib.gmv");
    w.U16(60000);
    w.U16(5);
    w.String("e");
    Writer e;
    e.U16(60000);
    e.U16(1);
    e.String("n");
    Load({{57, w.Take()}, {56, e.Take()}});
    std::vector<GMvImportData*> imports = Imports();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0]->Imports.size(), 1u);
    EXPECT_EQ(ErrorsContaining("holds 1 of 60000"), 2u);
}

}  // namespace
