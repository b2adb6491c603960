// Binding to the context: entry points, the 18 programs, capabilities, and
// what release and a lost context leave behind.
#include <cstring>

#include "gl2_fixture.h"
#include "support/log_capture.h"

namespace gl2test {
namespace {

// A lookup that counts what it is asked for and can hide entry points.
struct CountingLookup {
    std::shared_ptr<int> Count = std::make_shared<int>(0);
    std::vector<std::string> Hidden;

    GL2ProcLookup Make() const
    {
        auto count = Count;
        auto hidden = Hidden;
        return [count, hidden](const char* name) -> void* {
            ++*count;
            for (const std::string& h : hidden)
                if (h == name) return nullptr;
            return SDL_GL_GetProcAddress(name);
        };
    }
};

using RendererGL2Setup = GL2Test;

TEST_F(RendererGL2Setup, ProgramsLinkAndCapsFollowSetUp)
{
    CountingLookup lookup;
    GRendererOGL2Impl::Options options;
    options.Lookup = lookup.Make();
    Renderer = new GRendererOGL2Impl(options);
    ASSERT_NE(Renderer, nullptr);

    GRenderer::RenderCaps caps;
    caps.CapBits = 0xDEAD;
    EXPECT_FALSE(Renderer->GetRenderCaps(&caps));
    EXPECT_EQ(caps.CapBits, 0xDEADu) << "caps untouched before set-up";
    EXPECT_EQ(Renderer->CheckDisplayStatus(), GRendererOGL::DisplayStatus_NoModeSet);
    EXPECT_EQ(*lookup.Count, 0) << "creation makes no OpenGL call";

    ASSERT_TRUE(Renderer->SetDependentVideoMode());
    EXPECT_EQ(*lookup.Count, GL2EntryPoints::Count);
    EXPECT_EQ(Renderer->CheckDisplayStatus(), GRendererOGL::DisplayStatus_Ok);
    ASSERT_TRUE(Renderer->GetRenderCaps(&caps));
    EXPECT_EQ(caps.CapBits, 0x8F30Cu);
    EXPECT_EQ(caps.VertexFormats, 0x1Bu);
    EXPECT_EQ(caps.BlendModes, 0x36Bu);
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    EXPECT_EQ(caps.MaxTextureSize, uint32_t(maxSide));

    // Every program linked, each its own, with the inputs its sources declare.
    std::vector<GLuint> names;
    for (int type = 1; type <= GRendererOGL2Impl::ProgramCount; ++type) {
        SCOPED_TRACE(type);
        const auto& p = Renderer->GetProgram(type);
        EXPECT_NE(p.Program, 0u);
        EXPECT_EQ(std::count(names.begin(), names.end(), p.Program), 0);
        names.push_back(p.Program);
        EXPECT_EQ(p.Pos, 0);
        EXPECT_GE(p.Mvp, 0);
        EXPECT_GE(p.CxMul, 0);
        EXPECT_EQ(p.CxAdd >= 0, type != 1);
    }
    struct Inputs {
        int type;
        bool texgen, tc0, color, factor;
        int samplers;  // how many sampler locations are found
    };
    const Inputs inputs[] = {
        {1, false, false, false, false, 0}, {2, false, true, true, false, 1},   {3, false, true, false, false, 1},
        {5, false, false, false, false, 3}, {7, false, false, false, false, 4}, {9, true, false, false, false, 1},
        {11, false, false, true, true, 0},  {12, false, false, true, false, 0}, {13, true, false, true, true, 1},
        {14, true, false, false, true, 2},  {18, true, false, false, true, 2},
    };
    for (const Inputs& in : inputs) {
        SCOPED_TRACE(in.type);
        const auto& p = Renderer->GetProgram(in.type);
        EXPECT_EQ(p.TexGen >= 0, in.texgen);
        EXPECT_EQ(p.Color >= 0, in.color);
        EXPECT_EQ(p.Factor >= 0, in.factor);
        int found = 0;
        for (GLint s : p.Samplers) found += s >= 0;
        EXPECT_EQ(found, in.samplers);
    }
    EXPECT_EQ(Renderer->GetProgram(3).Tc0 >= 0, true);

    // A second call, and one after a reset that found nothing to forget, load nothing.
    EXPECT_TRUE(Renderer->SetDependentVideoMode());
    EXPECT_EQ(*lookup.Count, GL2EntryPoints::Count);
}

TEST_F(RendererGL2Setup, BrokenSourceFailsLogsAndLeavesNoPrograms)
{
    struct Case {
        const char* name;
        int type;
        const char* source;
        const char* line;  // what the log says
        const char* info;  // a word of the driver's info log
    };
    const Case cases[] = {
        {"compile", 7, "void main(void) { gl_FragColor = undeclared_thing; }\n", "fragment shader failed to compile",
         "undeclared_thing"},
        {"link", 12, "varying vec4 never_written;\nvoid main(void) { gl_FragColor = never_written; }\n",
         "program 12 failed to link", "never_written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LogCapture log(db::_UI__ID);
        const char* sources[19];
        std::memcpy(sources, GRendererOGL2Impl::StandardFragmentSources(), sizeof(sources));
        sources[c.type] = c.source;
        GRendererOGL2Impl::Options options;
        options.FragmentSources = sources;
        GRendererOGL2Impl* r = new GRendererOGL2Impl(options);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->SetDependentVideoMode());
        EXPECT_EQ(r->CheckDisplayStatus(), GRendererOGL::DisplayStatus_NoModeSet);
        GRenderer::RenderCaps caps;
        EXPECT_FALSE(r->GetRenderCaps(&caps));
        EXPECT_EQ(log.Count(c.line), 1) << (log.Count() ? log.Lines()[0] : "");
        EXPECT_TRUE(log.Contains(c.info)) << "the driver's info log is in the line";
        for (int type = 1; type <= GRendererOGL2Impl::ProgramCount; ++type)
            EXPECT_EQ(r->GetProgram(type).Program, 0u) << "a half-built table is dropped";
        r->Release();
    }
}

TEST_F(RendererGL2Setup, MissingRequiredEntryPointFailsSetUp)
{
    test_support::LogCapture log(db::_UI__ID);
    CountingLookup lookup;
    lookup.Hidden = {"glUseProgram"};
    GRendererOGL2Impl::Options options;
    options.Lookup = lookup.Make();
    Renderer = new GRendererOGL2Impl(options);
    EXPECT_FALSE(Renderer->SetDependentVideoMode());
    EXPECT_TRUE(log.Contains("lacks a required OpenGL 2 entry point"));
}

// After release or loss the programs are built again and drawing is right.
TEST_F(RendererGL2Setup, ReleaseAndLossRebuildOnNextSetUp)
{
    CountingLookup lookup;
    GRendererOGL2Impl::Options options;
    options.Lookup = lookup.Make();
    Renderer = MakeRenderer(options);
    ASSERT_NE(Renderer, nullptr);

    struct LostHandler : GTexture::ChangeHandler {
        std::vector<GTexture::ChangeEvent> Events;
        void OnChange(GRenderer*, GTexture::ChangeEvent e) override { Events.push_back(e); }
    };

    enum Step { Release, Reset };
    for (Step step : {Release, Reset}) {
        SCOPED_TRACE(step == Release ? "ReleaseResources" : "ResetVideoMode");
        GTexture* texture = Renderer->CreateTexture();
        ASSERT_TRUE(texture->InitTexture(4, 4, GImageBase::Image_RGBA_8888, 0));
        LostHandler handler;
        texture->AddChangeHandler(&handler);
        const int loads = *lookup.Count;

        if (step == Release)
            Renderer->ReleaseResources();
        else
            EXPECT_TRUE(Renderer->ResetVideoMode());
        EXPECT_EQ(Renderer->CheckDisplayStatus(), GRendererOGL::DisplayStatus_NoModeSet);
        EXPECT_FALSE(texture->IsDataValid());
        ASSERT_EQ(handler.Events.size(), 1u);
        EXPECT_EQ(handler.Events[0], step == Release ? GTexture::Change_RendererReleased : GTexture::Change_DataLost);
        EXPECT_EQ(Renderer->GetPendingDeletionCount(), 0u);
        texture->RemoveChangeHandler(&handler);
        texture->Release();

        ASSERT_TRUE(Renderer->SetDependentVideoMode());
        EXPECT_EQ(*lookup.Count, loads + GL2EntryPoints::Count) << "entry points and programs built again";
        Begin();
        Clear(0, 0, 0);
        Renderer->FillStyleColor(GColor(0, 200, 0, 255));
        DrawRect(0, 0, 64, 64);
        EXPECT_TRUE(Near(Pixel(10, 10), 0, 200, 0, 0));
        Renderer->EndDisplay();
    }
}

TEST_F(RendererGL2Setup, EventHandlersAreNotKept)
{
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    GRenderer::EventHandler handler;
    EXPECT_FALSE(Renderer->AddEventHandler(&handler));
    Renderer->RemoveEventHandler(&handler);
}

TEST_F(RendererGL2Setup, CreateRendererGivesTheOnlyReference)
{
    GPtr<GRendererOGL> r = GRendererOGL::CreateRenderer();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetRefCount(), 1);
    EXPECT_EQ(r->CheckDisplayStatus(), GRendererOGL::DisplayStatus_NoModeSet);
    EXPECT_TRUE(r->SetDependentVideoMode());
}

}  // namespace
}  // namespace gl2test
