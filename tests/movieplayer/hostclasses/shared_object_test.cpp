// SharedObject: getLocal's answers with and without a storage, the names and
// local paths that never reach the storage, one read per key, the writer's
// call sequence for the common value kinds read back through the loader,
// shared and cyclic references, the size estimate, clear, and the flat file
// key a storage names its files with.
#include "movieplayer/hostclasses/shared_object.h"

#include <algorithm>
#include <clocale>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "movieplayer/script/as_array_object.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

// Keeps every object's calls as text lines by "path:name", and replays them
// into a loader on a read.
class RecordingSharedStorage : public GMvSharedObjectStorage {
public:
    using Calls = std::vector<std::string>;
    class Writer : public GMvSharedObjectVisitor {
    public:
        explicit Writer(Calls* out) : Out(out) {}
        void Begin() override { Out->push_back("begin"); }
        void PushObject(const GString& n) override { Out->push_back("object " + Str(n)); }
        void PushArray(const GString& n) override { Out->push_back("array " + Str(n)); }
        void AddProperty(const GString& n, const GString& v, GMvValue::ValueType t) override
        {
            Out->push_back("add " + Str(n) + " " + std::to_string(unsigned(t)) + " " + Str(v));
        }
        void PopObject() override { Out->push_back("pop object"); }
        void PopArray() override { Out->push_back("pop array"); }
        void End() override { Out->push_back("end"); }
        static std::string Str(const GString& s) { return std::string(s.ToCStr(), s.GetSize()); }
        Calls* Out;
    };

    bool ReadObject(const GString& name, const GString& path, GMvSharedObjectVisitor* loader,
                    GMvFileOpenerBase*) override
    {
        Reads.push_back(Writer::Str(path) + ":" + Writer::Str(name));
        if (RefuseReads) return false;
        auto it = Store.find(Reads.back());
        if (it == Store.end()) return true;
        for (const std::string& line : it->second) Replay(line, loader);
        return true;
    }
    GMvSharedObjectVisitor* OpenObjectWriter(const GString& name, const GString& path, GMvFileOpenerBase*) override
    {
        ++Writers;
        if (RefuseWriters) return nullptr;
        Calls& calls = Store[Writer::Str(path) + ":" + Writer::Str(name)];
        calls.clear();
        return new Writer(&calls);
    }
    static void Replay(const std::string& line, GMvSharedObjectVisitor* v)
    {
        auto word = [&](size_t i) {
            size_t start = 0;
            for (size_t k = 0; k < i; ++k) start = line.find(' ', start) + 1;
            const size_t end = i < 3 ? line.find(' ', start) : std::string::npos;
            return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        };
        const std::string op = word(0);
        if (op == "begin") v->Begin();
        if (op == "end") v->End();
        if (op == "object") v->PushObject(GString(word(1).c_str()));
        if (op == "array") v->PushArray(GString(word(1).c_str()));
        if (op == "pop") v->PopObject();
        if (op == "add")
            v->AddProperty(GString(word(1).c_str()), GString(word(3).c_str()),
                           GMvValue::ValueType(std::stoul(word(2))));
    }

    std::map<std::string, Calls> Store;
    std::vector<std::string> Reads;
    int Writers = 0;
    bool RefuseReads = false;
    bool RefuseWriters = false;
};

class SharedObjectTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        Ctor = Class(GASScriptClassTable::Pkg_Global, "SharedObject");
        ASSERT_NE(Ctor, nullptr);
        Storage = GPtr<RecordingSharedStorage>::Adopt(new RecordingSharedStorage);
    }
    void TearDown() override
    {
        Ctor = nullptr;
        Storage = nullptr;
        HostClassTest::TearDown();
    }
    void InstallStorage() { Root->SetState(GMvSharedObjectStorage::StateTypeNumber, Storage.GetPtr()); }
    GASValue GetLocal(std::vector<GASValue> args)
    {
        GASFunctionObject* f = Member(Ctor, "getLocal");
        EXPECT_NE(f, nullptr);
        return f ? CallIn(Level0Env.get(), f, Ctor, std::move(args)) : GASValue();
    }
    GASObject* Local(const char* name, const char* path = nullptr)
    {
        std::vector<GASValue> args = {S(name)};
        if (path) args.push_back(S(path));
        return GetLocal(args).ToObject(Env());
    }
    GASValue Call(GASObjectInterface* self, const char* method)
    {
        GASFunctionObject* f = Member(GC()->GetPrototype(GASBuiltin_SharedObject), method);
        EXPECT_NE(f, nullptr) << method;
        return f ? CallIn(Level0Env.get(), f, self, {}) : GASValue();
    }
    GASObject* Data(GASObject* so)
    {
        GASValue v;
        so->GetMemberRaw(Env()->GetSC(), N("data"), &v);
        return v.IsObject() ? v.ToObject(Env()) : nullptr;
    }
    void Put(GASObject* obj, const char* name, const GASValue& v) { obj->SetMember(Level0Env.get(), N(name), v); }
    GASValue Get(GASObject* obj, const char* name)
    {
        GASValue v;
        obj->GetMemberRaw(Env()->GetSC(), N(name), &v);
        return v;
    }
    std::vector<std::string> Names(GASObject* obj)
    {
        struct V : GASObjectInterface::MemberVisitor {
            void Visit(const GASString& n, const GASValue&, uint8_t) override { List.emplace_back(n.ToCStr()); }
            std::vector<std::string> List;
        } v;
        obj->VisitMembers(Env()->GetSC(), &v, 0);
        return v.List;
    }
    GPtr<GASArrayObject> Array(std::vector<GASValue> items)
    {
        GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(new GASArrayObject(Level0Env.get()));
        for (const GASValue& v : items) a->PushBack(v);
        return a;
    }

    GASFunctionObject* Ctor = nullptr;
    GPtr<RecordingSharedStorage> Storage;
};

TEST_F(SharedObjectTest, WithoutAStorageNothingIsStored)
{
    EXPECT_TRUE(GetLocal({}).IsUndefined());
    EXPECT_TRUE(GetLocal({S("save")}).IsNull());
    EXPECT_TRUE(GetLocal({S("save"), S("ui")}).IsNull());
    // Only new gives an instance; it has no data until clear.
    GPtr<GASObject> so = Level0Env->OperatorNew(GASFunctionRef(Ctor), 0, -1);
    ASSERT_NE(so.GetPtr(), nullptr);
    EXPECT_EQ(so->GetObjectType(), GASObjectInterface::Object_SharedObject);
    EXPECT_EQ(Data(so.GetPtr()), nullptr);
    EXPECT_TRUE(Call(so.GetPtr(), "flush").IsUndefined());
    EXPECT_EQ(Call(so.GetPtr(), "getSize").ToNumber(Env()), 0);
    EXPECT_TRUE(Call(so.GetPtr(), "clear").IsUndefined());
    GASObject* data = Data(so.GetPtr());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(Names(data).empty());
    // "data" itself cannot be replaced; what it holds can change.
    Put(so.GetPtr(), "data", GASValue(5));
    EXPECT_EQ(Data(so.GetPtr()), data);
    Put(data, "x", GASValue(1));
    EXPECT_EQ(Call(so.GetPtr(), "getSize").ToNumber(Env()), 5);
    // The methods check this.
    GPtr<GASObject> plain = NewObject();
    EXPECT_TRUE(Call(plain.GetPtr(), "flush").IsUndefined());
    EXPECT_EQ(Warnings("Error: Null or invalid 'this' is used for a method of SharedObject class.\n"), 1u);
}

TEST_F(SharedObjectTest, NamesAndPathsThatNeverReachTheStorage)
{
    InstallStorage();
    struct Row {
        const char* Name;
        const char* Path;  // null: not passed
        bool Accepted;
    };
    const Row rows[] = {
        {"save", nullptr, true},        {"", nullptr, true},           {"dir/save.1", "ui/menus", true},
        {"a b", nullptr, false},        {"a#b", nullptr, false},       {"a:b", nullptr, false},
        {"a\tb", nullptr, false},       {"a\xE3\x80\x80" "b", nullptr, false},  // ideographic space
        {"a\\b", nullptr, false},       {"~a", nullptr, false},        {"save", "../up", false},
        {"save", "ui/../../up", false}, {"save", "/etc", false},       {"save", "ui\\x", false},
        {"save", "c:/x", false},        {"save", "ui/..", false},      {"../up", nullptr, false},
        {"/abs", "ui", false},          {"ui/..", nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Name) + " in " + (r.Path ? r.Path : "(none)"));
        Storage->Reads.clear();
        GASObject* so = Local(r.Name, r.Path);
        EXPECT_EQ(so != nullptr, r.Accepted);
        EXPECT_EQ(Storage->Reads.size(), r.Accepted ? 1u : 0u);
    }
}

TEST_F(SharedObjectTest, OneObjectAndOneReadPerKey)
{
    InstallStorage();
    GASObject* a = Local("save", "ui");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Local("save", "ui"), a);
    EXPECT_EQ(Storage->Reads, (std::vector<std::string>{"ui:save"}));
    GASObject* b = Local("save", "other");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(Storage->Reads.size(), 2u);
    // A refused read gives null and is not kept: the next call asks again.
    Storage->RefuseReads = true;
    EXPECT_EQ(Local("refused"), nullptr);
    EXPECT_EQ(Local("refused"), nullptr);
    EXPECT_EQ(Storage->Reads.size(), 4u);
    // The cache survives a collection while the class lives.
    Root->GetCollector().Collect();
    EXPECT_EQ(Local("save", "ui"), a);
}

TEST_F(SharedObjectTest, WrittenCallsReadBackAsTheSameValues)
{
    InstallStorage();
    GASObject* so = Local("save", "ui");
    ASSERT_NE(so, nullptr);
    GASObject* data = Data(so);
    ASSERT_NE(data, nullptr);
    GASValue null;
    null.SetNull();
    GPtr<GASArrayObject> e = Array({GASValue(1), GASValue(2)});
    Put(data, "a", GASValue(1));
    Put(data, "b", S("s"));
    Put(data, "c", GASValue(true));
    Put(data, "d", null);
    Put(data, "e", GASValue(e.GetPtr()));
    Put(data, "f", GASValue(1e-7));
    Put(data, "g", GASValue(0.1));
    GPtr<GASFunctionObject> fn = Fn([](const GASFnCall&) {});
    Put(data, "h", GASValue(GASFunctionRef(fn.GetPtr())));
    EXPECT_TRUE(Call(so, "flush").IsUndefined());

    // Each member's calls, in the object's own enumeration order.
    const std::map<std::string, std::vector<std::string>> blocks = {
        {"a", {"add a 3 1"}},
        {"b", {"add b 4 s"}},
        {"c", {"add c 2 true"}},
        {"d", {"add d 1 "}},
        {"e", {"array e", "add 0 3 1", "add 1 3 2", "pop array"}},
        {"f", {"add f 3 9.9999999999999995e-08"}},
        {"g", {"add g 3 0.10000000000000001"}},
        {"h", {}},  // functions are not data
    };
    std::vector<std::string> expected = {"begin"};
    for (const std::string& n : Names(data)) {
        auto it = blocks.find(n);
        ASSERT_NE(it, blocks.end()) << n;
        expected.insert(expected.end(), it->second.begin(), it->second.end());
    }
    expected.push_back("end");
    EXPECT_EQ(Storage->Store["ui:save"], expected);

    // Read back under another key, also where ',' is the decimal mark.
    const bool commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8");
    Storage->Store["ui:copy"] = Storage->Store["ui:save"];
    GASObject* copy = Local("copy", "ui");
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_NE(copy, nullptr);
    GASObject* back = Data(copy);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Get(back, "a").ToNumber(Env()), 1.0) << commaLocale;
    EXPECT_EQ(Text(Get(back, "b")), "s");
    EXPECT_TRUE(Get(back, "c").ToBool(Env()));
    EXPECT_TRUE(Get(back, "d").IsNull());
    EXPECT_EQ(Get(back, "f").ToNumber(Env()), 1e-7);
    EXPECT_EQ(Get(back, "g").ToNumber(Env()), 0.1);
    EXPECT_TRUE(Get(back, "h").IsUndefined());
    GASObject* arr = Get(back, "e").ToObject(Env());
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(arr->GetObjectType(), GASObjectInterface::Object_Array);
    EXPECT_EQ(static_cast<GASArrayObject*>(arr)->GetSize(), 2);
    EXPECT_EQ(static_cast<GASArrayObject*>(arr)->GetElement(1).ToNumber(Env()), 2.0);

    // A writer the storage refuses writes nothing; clear writes an empty data.
    Storage->RefuseWriters = true;
    Call(so, "flush");
    EXPECT_EQ(Storage->Store["ui:save"], expected);
    Storage->RefuseWriters = false;
    Call(so, "clear");
    EXPECT_EQ(Storage->Store["ui:save"], (std::vector<std::string>{"begin", "end"}));
    EXPECT_TRUE(Names(Data(so)).empty());
}

TEST_F(SharedObjectTest, LoaderToleratesUnbalancedCalls)
{
    // A storage that pops past the root or adds before Begin still leaves
    // every value under the root.
    GPtr<GASObject> root = NewObject();
    GPtr<GASSharedObjectLoader> loader =
        GPtr<GASSharedObjectLoader>::Adopt(new GASSharedObjectLoader(Level0Env.get(), root.GetPtr()));
    loader->AddProperty(GString("early"), GString("1"), GMvValue::VT_Number);
    loader->Begin();
    loader->PopObject();
    loader->PopArray();
    loader->PushArray(GString("list"));
    loader->AddProperty(GString("ignored"), GString("x"), GMvValue::VT_String);
    loader->PushObject(GString("inner"));
    loader->AddProperty(GString("k"), GString("  -2.5e1tail"), GMvValue::VT_Number);
    loader->PopObject();
    loader->PopArray();
    loader->AddProperty(GString("t"), GString("trueish"), GMvValue::VT_Boolean);
    loader->AddProperty(GString("n"), GString("none"), GMvValue::VT_Number);
    loader->AddProperty(GString("odd"), GString("x"), GMvValue::ValueType(99));
    loader->End();
    EXPECT_EQ(Get(root.GetPtr(), "early").ToNumber(Env()), 1.0);
    EXPECT_TRUE(Get(root.GetPtr(), "t").ToBool(Env()));
    EXPECT_EQ(Get(root.GetPtr(), "n").ToNumber(Env()), 0.0);
    EXPECT_TRUE(Get(root.GetPtr(), "odd").IsUndefined());
    auto* list = static_cast<GASArrayObject*>(Get(root.GetPtr(), "list").ToObject(Env()));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSize(), 2);
    EXPECT_EQ(Text(list->GetElement(0)), "x");
    GASObject* inner = list->GetElement(1).ToObject(Env());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Get(inner, "k").ToNumber(Env()), -25.0);
}

TEST_F(SharedObjectTest, SharedReferencesAreWrittenOnceWithAWarning)
{
    InstallStorage();
    GASObject* so = Local("cycle");
    ASSERT_NE(so, nullptr);
    GASObject* data = Data(so);
    Put(data, "n", GASValue(1));
    Put(data, "self", GASValue(data));
    Call(so, "flush");
    const std::vector<std::string>& calls = Storage->Store[":cycle"];
    // "self" is written once, as an object holding the other members.
    std::vector<std::string> inner;
    bool inSelf = false;
    for (const std::string& c : calls) {
        if (c == "object self") inSelf = true;
        else if (c == "pop object") inSelf = false;
        else if (inSelf) inner.push_back(c);
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "object self"), 1);
    EXPECT_EQ(inner, (std::vector<std::string>{"add n 3 1"}));
    EXPECT_EQ(Warnings("SharedObject.flush: \"self\" refers to an object written before; it is not stored\n"), 1u);
    // The estimate ends: data's members at the top (n: 1 + 4, the name self)
    // and once more inside self, where self adds only its name.
    EXPECT_EQ(Call(so, "getSize").ToNumber(Env()), (5 + 4) * 2);
}

TEST_F(SharedObjectTest, NestingPastTheLimitIsCutWithAWarning)
{
    InstallStorage();
    GASObject* so = Local("deep");
    ASSERT_NE(so, nullptr);
    // data.next.next... 300 objects deep.
    GASObject* at = Data(so);
    std::vector<GPtr<GASObject>> chain;
    for (int i = 0; i < 300; ++i) {
        chain.push_back(NewObject());
        Put(at, "next", GASValue(chain.back().GetPtr()));
        at = chain.back().GetPtr();
    }
    Call(so, "flush");
    const std::vector<std::string>& calls = Storage->Store[":deep"];
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "object next"), GASSharedObject::MaxDepth);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pop object"), GASSharedObject::MaxDepth);
    EXPECT_EQ(Warnings("SharedObject.flush: objects nested deeper than 256 are not stored\n"), 1u);
    // The estimate counts the names down to the same depth.
    EXPECT_EQ(Call(so, "getSize").ToNumber(Env()), 4 * (GASSharedObject::MaxDepth + 1));
}

TEST_F(SharedObjectTest, SizeEstimate)
{
    InstallStorage();
    struct Row {
        const char* What;
        std::vector<std::pair<const char*, GASValue>> Members;
        int Size;
    };
    const std::vector<Row> rows = {
        {"a string", {{"ab", S("xyz")}}, 5},
        {"a number", {{"n", GASValue(1.5)}}, 5},
        {"an integer and a boolean", {{"i", GASValue(7)}, {"flag", GASValue(true)}}, 5 + 4},
        {"a function: its name only", {{"fn", GASValue(GASFunctionRef(Fn([](const GASFnCall&) {}).GetPtr()))}}, 2},
        {"an array", {{"list", GASValue(Array({S("ab"), GASValue(3)}).GetPtr())}}, 4 + (1 + 2) + (1 + 4)},
    };
    int i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        GASObject* so = Local(("size" + std::to_string(i++)).c_str());
        ASSERT_NE(so, nullptr);
        for (const auto& [name, value] : r.Members) Put(Data(so), name, value);
        EXPECT_EQ(Call(so, "getSize").ToNumber(Env()), r.Size);
    }
}

TEST_F(SharedObjectTest, FileKeysAreFlatAndDistinct)
{
    struct Row {
        const char* Path;
        const char* Name;
        const char* Key;
    };
    const Row rows[] = {
        {"", "save", "~save"},
        {"ui/menus", "opt-1_a", "ui%2Fmenus~opt-1_a"},
        {"../x", "n", "%2E%2E%2Fx~n"},
        {"/etc/x", "n", "%2Fetc%2Fx~n"},
        {"a~", "b", "a%7E~b"},
        {"a", "~b", "a~%7Eb"},
        {"", "\xC3\xA9", "~%C3%A9"},
    };
    std::set<std::string> keys;
    for (const Row& r : rows) {
        const std::string key = GMvSharedObjectFileKey(r.Path, r.Name);
        EXPECT_EQ(key, r.Key);
        EXPECT_EQ(key.find_first_of("/\\."), std::string::npos) << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), std::size(rows));
}

}  // namespace
