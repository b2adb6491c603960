// System.capabilities: the fixed members, the live answers from the audio
// state, the input method editor and the viewport, and the server string.
#include <cctype>
#include <cstdio>

#include "movieplayer/hostclasses/as_capabilities.h"
#include "movieplayer/sound/audio_base.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

class CapsRenderer : public GSoundRenderer {
public:
    explicit CapsRenderer(unsigned caps) : Caps(caps) {}
    bool GetRenderCaps(unsigned* caps) const override
    {
        if (!caps) return false;
        *caps = Caps;
        return true;
    }
    GSoundSample* CreateSampleFromFile(const char*, bool) override { return nullptr; }
    GSoundSample* CreateSampleFromData(GSoundDataBase*) override { return nullptr; }
    GSoundChannel* PlaySample(GSoundSample*, bool) override { return nullptr; }
    float GetMasterVolume() const override { return 1; }
    void SetMasterVolume(float) override {}
    float Update() override { return 1; }
    void Mute(bool) override {}
    unsigned Caps;
};

class CapsAudio : public GMvAudioBase {
public:
    explicit CapsAudio(unsigned caps) : pRenderer(new CapsRenderer(caps)) {}
    ~CapsAudio() override { pRenderer->Release(); }
    GSoundRenderer* GetRenderer() const override { return pRenderer; }
    GMvSoundTagsReader* GetSoundTagsReader() const override { return nullptr; }
    void RegisterASClasses(GASGlobalContext*, GASStringContext*) override {}
    CapsRenderer* pRenderer;
};

class CapabilitiesTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        Caps = Class(GASScriptClassTable::Pkg_System, "capabilities");
        ASSERT_NE(Caps, nullptr);
        SetBuffer(640, 480);
    }
    void SetBuffer(int w, int h)
    {
        GViewport view;
        view.SurfaceWidth = w;
        view.SurfaceHeight = h;
        view.ViewWidth = w / 2;  // the stage is not the buffer
        view.ViewHeight = h / 2;
        Root->SetViewport(view);
    }
    void InstallAudio(unsigned caps)
    {
        auto audio = GPtr<CapsAudio>::Adopt(new CapsAudio(caps));
        Root->SetState(CapsAudio::StateTypeNumber, audio.GetPtr());
    }
    GASValue Get(const char* name, unsigned version = 8)
    {
        GASValue v;
        if (!Caps->GetMember(Env(version), N(name), &v)) v.SetUnset();
        return v;
    }
    std::string Server() { return Text(Get("serverString")); }
    GASFunctionObject* Caps = nullptr;
};

TEST_F(CapabilitiesTest, ServerStringWithAQuietRendererIsTheKnownText)
{
    InstallAudio(0);
    EXPECT_EQ(Server(),
              "A=t&MP3=t&SA=t&SV=f&EV=f&IME=f&AE=f&VE=f&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=LINUX%208%2C0%2C0%2C0&M="
              "Vintrel%20Linux&R=640x480&DP=72&COL=color&AR=1.0&OS=Linux&L=en&PT=External&AVD=f&LFD=f&WD=f");
}

TEST_F(CapabilitiesTest, AudioAnswersFollowTheRenderersBits)
{
    struct Case {
        bool audio;
        unsigned caps;
        bool hasAudio, mp3, streaming;
        const char* pieces;
    } cases[] = {
        {false, 0, false, false, false, "A=t&MP3=f&SA=f&"},
        {true, 0, true, true, true, "A=t&MP3=t&SA=t&"},
        {true, 0x1, true, false, true, "A=t&MP3=f&SA=t&"},
        {true, 0x4, true, true, false, "A=t&MP3=t&SA=f&"},
        {true, 0x5, true, false, false, "A=t&MP3=f&SA=f&"},
    };
    for (const Case& c : cases) {
        Root->SetState(CapsAudio::StateTypeNumber, nullptr);
        if (c.audio) InstallAudio(c.caps);
        EXPECT_EQ(Get("hasAudio").ToBool(Env()), c.hasAudio) << c.caps;
        EXPECT_EQ(Get("hasMP3").ToBool(Env()), c.mp3) << c.caps;
        EXPECT_EQ(Get("hasStreamingAudio").ToBool(Env()), c.streaming) << c.caps;
        EXPECT_EQ(Server().rfind(c.pieces, 0), 0u) << Server();
    }
}

TEST_F(CapabilitiesTest, IMEAndNameCaseByVersion)
{
    EXPECT_FALSE(Get("hasIME").ToBool(Env()));
    auto ime = GPtr<GMvState>::Adopt(new GMvState(GMvState_IMEManager));
    Root->SetState(GMvState_IMEManager, ime.GetPtr());
    EXPECT_TRUE(Get("hasIME").ToBool(Env()));
    EXPECT_TRUE(Get("HASIME", 6).ToBool(Env()));
    // From version 7 the capitals name no member.
    EXPECT_EQ(Get("HASIME", 7).GetType(), GASValue::UNSET);
    EXPECT_NE(Server().find("&IME=t&"), std::string::npos);
}

TEST_F(CapabilitiesTest, FixedMembersAreReadOnly)
{
    EXPECT_EQ(Text(Get("os")), "Linux");
    EXPECT_EQ(Text(Get("version")), "LINUX 8,0,0,0");
    EXPECT_EQ(Get("screenDPI").ToNumber(Env()), 72.0);
    EXPECT_FALSE(Get("isDebugger").ToBool(Env()));
    EXPECT_FALSE(Caps->SetMember(Env(), N("os"), S("Other")));
    EXPECT_FALSE(Caps->SetMemberRaw(Env()->GetSC(), N("screenResolutionX"), GASValue(1)));
    EXPECT_FALSE(Caps->SetMember(Env(), N("added"), GASValue(1)));
    EXPECT_EQ(Text(Get("os")), "Linux");
    EXPECT_EQ(Get("screenResolutionX").ToNumber(Env()), 640.0);
    EXPECT_EQ(Get("added").GetType(), GASValue::UNSET);
    EXPECT_EQ(Caps->CreateNewObject(Env()), nullptr);
}

TEST_F(CapabilitiesTest, ResolutionFollowsTheBufferNotTheStage)
{
    SetBuffer(1920, 1080);
    EXPECT_EQ(Get("screenResolutionX").ToNumber(Env()), 1920.0);
    EXPECT_EQ(Get("screenResolutionY").ToNumber(Env()), 1080.0);
    EXPECT_NE(Server().find("&R=1920x1080&"), std::string::npos);
}

TEST_F(CapabilitiesTest, EscapeOfEveryByteAgainstAPlainReference)
{
    for (int b = 1; b < 256; ++b) {
        const char in[2] = {char(b), 0};
        std::string out;
        GMvCapabilitiesEscape(in, &out);
        char expected[4];
        if (b < 128 && std::isalnum(b))
            std::snprintf(expected, sizeof expected, "%c", b);
        else
            std::snprintf(expected, sizeof expected, "%%%02X", b);
        EXPECT_EQ(out, expected) << b;
    }
}

}  // namespace
