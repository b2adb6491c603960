// System.IME: constants and their flags, the answers without a manager and
// what a recording manager is passed, and the notifications broadcast to
// listeners (empty text as null, the class built by the first one, nothing
// when System is no object).
#include "movieplayer/hostclasses/as_ime.h"

#include <string>
#include <vector>

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/hostclasses/ime_manager.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

class ImeClassRecorder : public GMvIMEManager {
public:
    bool SetConversionMode(unsigned mode) override
    {
        Calls.push_back("mode " + std::to_string(mode));
        return true;
    }
    GString GetConversionMode() override { return GString("KOREAN"); }
    bool SetEnabled(bool enabled) override
    {
        Calls.push_back(enabled ? "enable" : "disable");
        return enabled;
    }
    bool GetEnabled() override { return true; }
    bool SetCompositionString(const char* text) override
    {
        Calls.push_back(std::string("compose ") + text);
        return true;
    }
    std::vector<std::string> Calls;
};

class ImeClassTest : public HostClassTest {
protected:
    GASFunctionObject* Ime() { return Class(GASScriptClassTable::Pkg_System, "IME"); }
    GASValue Call(const char* method, std::vector<GASValue> args = {})
    {
        GASFunctionObject* f = Member(Ime(), method);
        EXPECT_NE(f, nullptr) << method;
        return f ? CallIn(Level0Env.get(), f, Ime(), std::move(args)) : GASValue();
    }
};

TEST_F(ImeClassTest, ConstantsAreFixedHiddenIntegers)
{
    GASFunctionObject* ime = Ime();
    ASSERT_NE(ime, nullptr);
    const struct {
        const char* Name;
        int Value;
    } constants[] = {{"ALPHANUMERIC_FULL", 0}, {"ALPHANUMERIC_HALF", 1}, {"CHINESE", 2},
                     {"JAPANESE_HIRAGANA", 4}, {"JAPANESE_KATAKANA_FULL", 8}, {"JAPANESE_KATAKANA_HALF", 22},
                     {"KOREAN", 50}, {"UNKNOWN", 100}};
    for (const auto& c : constants) {
        ime->SetMember(Level0Env.get(), N(c.Name), GASValue(7));
        GASValue v;
        ASSERT_TRUE(ime->GetMember(Level0Env.get(), N(c.Name), &v)) << c.Name;
        EXPECT_EQ(v.GetType(), GASValue::INTEGER) << c.Name;
        EXPECT_EQ(v.ToInt32(Env()), c.Value) << c.Name;
    }
    struct Names : GASObjectInterface::MemberVisitor {
        void Visit(const GASString& name, const GASValue&, uint8_t) override { List.push_back(name.ToCStr()); }
        std::vector<std::string> List;
    } names;
    ime->VisitMembers(Env()->GetSC(), &names, 0);
    EXPECT_TRUE(names.List.empty());
}

TEST_F(ImeClassTest, WithoutAManagerNothingIsOnAndWithOneItIsAsked)
{
    EXPECT_TRUE(Call("getEnabled").IsUndefined());
    EXPECT_FALSE(Call("setEnabled", {GASValue(true)}).ToBool(Env()));
    EXPECT_FALSE(Call("setConversionMode", {GASValue(2)}).ToBool(Env()));
    EXPECT_FALSE(Call("setCompositionString", {S("x")}).ToBool(Env()));
    EXPECT_EQ(Text(Call("getConversionMode")), "UNKNOWN");
    EXPECT_TRUE(Call("doConversion").IsUndefined());

    auto ime = GPtr<ImeClassRecorder>::Adopt(new ImeClassRecorder);
    Root->SetState(GMvIMEManager::StateTypeNumber, ime.GetPtr());
    GASValue chinese;
    ASSERT_TRUE(Ime()->GetMember(Level0Env.get(), N("CHINESE"), &chinese));
    EXPECT_TRUE(Call("setConversionMode", {chinese}).ToBool(Env()));
    EXPECT_TRUE(Call("setConversionMode", {S("4")}).ToBool(Env()));
    EXPECT_TRUE(Call("setConversionMode", {GASValue(4294967295.0)}).ToBool(Env()));
    // Missing arguments are undefined: 0, false and "undefined".
    Call("setConversionMode");
    EXPECT_FALSE(Call("setEnabled").ToBool(Env()));
    Call("setCompositionString", {S("\xE4\xB8\x80")});
    Call("setCompositionString");
    EXPECT_EQ(ime->Calls, (std::vector<std::string>{"mode 2", "mode 4", "mode 4294967295", "mode 0", "disable",
                                                    "compose \xE4\xB8\x80", "compose undefined"}));
    EXPECT_TRUE(Call("getEnabled").ToBool(Env()));
    EXPECT_EQ(Text(Call("getConversionMode")), "KOREAN");
    Root->SetState(GMvIMEManager::StateTypeNumber, nullptr);
}

TEST_F(ImeClassTest, NotificationsReachListenersAndBuildTheClassFirst)
{
    std::vector<std::string> heard;
    GPtr<GASObject> listener = NewObject();
    std::vector<GPtr<GASFunctionObject>> handlers;
    for (const char* event : {"onIMEComposition", "onSetConversionStatus", "onRemoveStatusWindow"}) {
        handlers.push_back(Fn([&heard, event, this](const GASFnCall& fn) {
            std::string line = event;
            if (fn.NArgs == 1) line += fn.Arg(0)->IsNull() ? " null" : " " + Text(*fn.Arg(0));
            heard.push_back(line);
        }));
        listener->SetMember(Level0Env.get(), N(event), GASValue(GASFunctionRef(handlers.back().GetPtr())));
    }
    // No script has looked IME up: the first notification builds it.
    GASObject* system = GC()->GetPackageObject(GASScriptClassTable::Pkg_System);
    ASSERT_NE(system, nullptr);
    GASMember before;
    ASSERT_TRUE(system->FindMember(Env()->GetSC(), N("IME"), &before));
    EXPECT_FALSE(before.Value.IsFunction());
    GASIme::BroadcastOnIMEComposition(Level0Env.get(), N("a"));
    GASMember built;
    ASSERT_TRUE(system->FindMember(Env()->GetSC(), N("IME"), &built));
    EXPECT_TRUE(built.Value.IsFunction());
    ASSERT_TRUE(GASAsBroadcaster::AddListener(Level0Env.get(), Ime(), listener.GetPtr()));
    GASIme::BroadcastOnIMEComposition(Level0Env.get(), N(""));
    GASIme::BroadcastOnSetConversionMode(Level0Env.get(), N("KOREAN"));
    GASIme::BroadcastOnRemoveStatusWindow(Level0Env.get());
    EXPECT_EQ(heard, (std::vector<std::string>{"onIMEComposition null", "onSetConversionStatus KOREAN",
                                               "onRemoveStatusWindow"}));
    // System replaced by a number: nothing.
    heard.clear();
    GC()->GetGlobal()->SetMemberRaw(Env()->GetSC(), N("System"), GASValue(5));
    GASIme::BroadcastOnIMEComposition(Level0Env.get(), N("b"));
    EXPECT_TRUE(heard.empty());
    handlers.clear();
}

}  // namespace
