// SharedObject reached from a movie's own byte code, loaded through
// CreateMovie with the player's classes: without a storage getLocal answers
// null and nothing fails; with a storage installed in the loader's state bag
// the stored values arrive, a flush hands the new ones back and a second
// getLocal gives the same object.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/hostclasses/shared_object.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_class_table.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

const GASScriptClassTable& SharedMovieClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        GMvRegisterHostClasses(t);
        return t;
    }();
    return table;
}

// Holds each object's values as (name, text, kind) rows of its top level.
class SharedMovieStorage : public GMvSharedObjectStorage {
public:
    struct Row {
        std::string Name, Text;
        GMvValue::ValueType Type;
        bool operator==(const Row& o) const { return Name == o.Name && Text == o.Text && Type == o.Type; }
    };
    class Writer : public GMvSharedObjectVisitor {
    public:
        explicit Writer(std::vector<Row>* out) : Out(out) {}
        void Begin() override { Out->clear(); }
        void PushObject(const GString&) override {}
        void PushArray(const GString&) override {}
        void AddProperty(const GString& n, const GString& v, GMvValue::ValueType t) override
        {
            Out->push_back({n.ToCStr(), v.ToCStr(), t});
        }
        void PopObject() override {}
        void PopArray() override {}
        void End() override {}
        std::vector<Row>* Out;
    };
    bool ReadObject(const GString& name, const GString& path, GMvSharedObjectVisitor* loader,
                    GMvFileOpenerBase* opener) override
    {
        ++Reads;
        OpenerSeen = opener != nullptr;
        loader->Begin();
        for (const Row& r : Store[std::string(path.ToCStr()) + ":" + name.ToCStr()])
            loader->AddProperty(GString(r.Name.c_str()), GString(r.Text.c_str()), r.Type);
        loader->End();
        return true;
    }
    GMvSharedObjectVisitor* OpenObjectWriter(const GString& name, const GString& path, GMvFileOpenerBase*) override
    {
        return new Writer(&Store[std::string(path.ToCStr()) + ":" + name.ToCStr()]);
    }
    std::map<std::string, std::vector<Row>> Store;
    int Reads = 0;
    bool OpenerSeen = false;
};

class SharedObjectMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(&SharedMovieClassTable()); }
    void TearDown() override
    {
        CloseRunner();
        Storage = nullptr;
        GameHeapTest::TearDown();
    }
    // One frame of code; it runs as the root is made.
    void Play(const std::vector<uint8_t>& code)
    {
        moviewriter::Writer w;
        w.DoAction(code);
        w.ShowFrame();
        w.End();
        ASSERT_TRUE(PlayMovie("ui/save.gmv", moviewriter::SimpleMovie(moviewriter::Signature::FWS, {}, w.Take())));
    }
    // so = SharedObject.getLocal("save", "ui"); trace(so.data.best);
    // so.data.score = 42; so.data.name = "ann"; so.flush(); trace(so.getSize());
    // trace(SharedObject.getLocal("save", "ui") == so);
    static std::vector<uint8_t> SaveScript()
    {
        ActionWriter a;
        a.Op(GASAction::Stop);
        auto getLocal = [&a] {
            a.Push({PushItem::String("ui"), PushItem::String("save"), PushItem::Int(2), PushItem::String("SharedObject")});
            a.Op(GASAction::GetVariable);
            a.PushString("getLocal");
            a.Op(GASAction::CallMethod);
        };
        auto pushData = [&a] {
            a.PushString("so");
            a.Op(GASAction::GetVariable);
            a.PushString("data");
            a.Op(GASAction::GetMember);
        };
        a.PushString("so");
        getLocal();
        a.Op(GASAction::SetVariable);
        a.PushString("so");
        a.Op(GASAction::GetVariable);
        a.Op(GASAction::Trace);
        pushData();
        a.PushString("best");
        a.Op(GASAction::GetMember);
        a.Op(GASAction::Trace);
        pushData();
        a.Push({PushItem::String("score"), PushItem::Int(42)});
        a.Op(GASAction::SetMember);
        pushData();
        a.Push({PushItem::String("name"), PushItem::String("ann")});
        a.Op(GASAction::SetMember);
        for (const char* method : {"flush", "getSize"}) {
            a.Push({PushItem::Int(0), PushItem::String("so")});
            a.Op(GASAction::GetVariable);
            a.PushString(method);
            a.Op(GASAction::CallMethod);
            if (std::string(method) == "flush")
                a.Op(GASAction::Pop);
            else
                a.Op(GASAction::Trace);
        }
        getLocal();
        a.PushString("so");
        a.Op(GASAction::GetVariable);
        a.Op(GASAction::Equals2);  // Equals2
        a.Op(GASAction::Trace);
        a.Op(GASAction::End);
        std::vector<uint8_t> code = a.Finish();
        EXPECT_TRUE(a.Error().empty()) << a.Error();
        return code;
    }

    GPtr<SharedMovieStorage> Storage;
};

TEST_F(SharedObjectMovies, WithoutAStorageGetLocalIsNull)
{
    Play(SaveScript());
    EXPECT_EQ(Log->Traces, (std::vector<std::string>{"null", "undefined", "undefined", "true"}));
    EXPECT_TRUE(Log->Others.empty()) << Log->Others.front();
}

TEST_F(SharedObjectMovies, AStorageInTheStateBagReadsAndWrites)
{
    Storage = GPtr<SharedMovieStorage>::Adopt(new SharedMovieStorage);
    Storage->Store["ui:save"] = {{"best", "7", GMvValue::VT_Number}};
    Impl->SetState(GMvSharedObjectStorage::StateTypeNumber, Storage.GetPtr());
    Play(SaveScript());
    // best (4 + 4), score (5 + 4), name (4 + 3).
    EXPECT_EQ(Log->Traces, (std::vector<std::string>{"[object Object]", "7", "24", "true"}));
    EXPECT_EQ(Storage->Reads, 1);
    EXPECT_TRUE(Storage->OpenerSeen);
    std::vector<SharedMovieStorage::Row> rows = Storage->Store["ui:save"];
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    EXPECT_EQ(rows, (std::vector<SharedMovieStorage::Row>{{"best", "7", GMvValue::VT_Number},
                                                         {"name", "ann", GMvValue::VT_String},
                                                         {"score", "42", GMvValue::VT_Number}}));
}

// The same player measures text from byte code: TextFormat comes with the
// host classes, and with no font supplied a 12-pixel text has ascent 11 and
// descent 0, its field size the text's plus the 4 px of gutters.
TEST_F(SharedObjectMovies, TextFormatMeasuresFromByteCode)
{
    ActionWriter a;
    a.Op(GASAction::Stop);
    // e = new TextFormat().getTextExtent("Hg");
    a.PushString("e");
    a.Push({PushItem::String("Hg"), PushItem::Int(1), PushItem::Int(0), PushItem::String("TextFormat")});
    a.Op(GASAction::NewObject);  // NewObject
    a.PushString("getTextExtent");
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::SetVariable);
    auto member = [&a](const char* name) {
        a.PushString("e");
        a.Op(GASAction::GetVariable);
        a.PushString(name);
        a.Op(GASAction::GetMember);
    };
    for (const char* name : {"ascent", "descent"}) {
        member(name);
        a.Op(GASAction::Trace);
    }
    member("textFieldWidth");
    member("width");
    a.Op(GASAction::Subtract);  // Subtract
    a.Op(GASAction::Trace);
    member("textFieldHeight");
    member("height");
    a.Op(GASAction::Subtract);
    a.Op(GASAction::Trace);
    a.Op(GASAction::End);
    std::vector<uint8_t> code = a.Finish();
    ASSERT_TRUE(a.Error().empty()) << a.Error();
    Play(code);
    EXPECT_EQ(Log->Traces, (std::vector<std::string>{"11", "0", "4", "4"}));
}

}  // namespace
