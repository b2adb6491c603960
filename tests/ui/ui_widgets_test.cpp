// Widgets bound by path to the elements of a real movie, the video widget's
// end-credits switch on the movie renderer, and the screen manager's preload,
// screens and deactivation.
#include <cmath>
#include <memory>
#include <thread>

#include "movieplayer/audio/audio.h"
#include "movieplayer/renderer/gl2/gl2_renderer.h"
#include "movieplayer/sound/sound_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "ui/form.h"
#include "ui/movie_player_widget.h"
#include "ui/screen_manager.h"
#include "ui_widgets_fixture.h"

namespace {

class UIWidgetsForm : public UI::Form {};

// Keeps the master volume; plays nothing.
class UIWidgetsSoundRenderer : public GSoundRenderer {
public:
    bool GetRenderCaps(unsigned* caps) const override
    {
        if (caps) *caps = 0;
        return caps != nullptr;
    }
    GSoundSample* CreateSampleFromFile(const char*, bool) override { return nullptr; }
    GSoundSample* CreateSampleFromData(GSoundDataBase*) override { return nullptr; }
    GSoundChannel* PlaySample(GSoundSample*, bool) override { return nullptr; }
    float GetMasterVolume() const override { return Volume; }
    void SetMasterVolume(float volume) override
    {
        Volume = volume;
        ++Sets;
    }
    float Update() override { return 0.0f; }
    void Mute(bool) override {}
    float Volume = -1.0f;
    int Sets = 0;
};

}  // namespace

TEST_F(UIWidgetsTest, BindWidgetFindsClipsByPathAndRefusesWhatIsNotThere)
{
    UIWidgetsForm form;
    form.SetMovie(Factory->CreateMovie("ui/menu.gmv"));
    ASSERT_NE(form.GetMovie(), nullptr);
    const struct {
        const char* Name;
        bool Bound;
    } cases[] = {
        {"start", true},
        {"panel.inner", true},
        {"_root.panel", true},
        {"label", true},
        {"panel.missing", false},
        {"nothing", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        UI::Widget widget;
        EXPECT_EQ(form.BindWidget(widget, c.Name), c.Bound) << (c.Name ? c.Name : "<null>");
        EXPECT_EQ(widget.IsBinded(), c.Bound) << (c.Name ? c.Name : "<null>");
        EXPECT_EQ(form.FindWidget(c.Name) == &widget, c.Bound) << (c.Name ? c.Name : "<null>");
        const std::vector<std::string> lines = Lines->Take();
        EXPECT_EQ(lines.size(), c.Bound ? 0u : 1u) << (c.Name ? c.Name : "<null>");
    }
    // A widget that is gone is no longer found.
    EXPECT_EQ(form.FindWidget("start"), nullptr);

    // A form without a movie binds nothing.
    UIWidgetsForm empty;
    UI::Widget widget;
    EXPECT_FALSE(empty.BindWidget(widget, "start"));
    EXPECT_FALSE(widget.IsBinded());
}

TEST_F(UIWidgetsTest, ABoundWidgetPlacesSizesAndHidesItsElement)
{
    UIWidgetsForm form;
    form.SetMovie(Factory->CreateMovie("ui/menu.gmv"));
    GMvMovieView* movie = form.GetMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(Number(movie, "start._x"), 10.0);
    EXPECT_EQ(Number(movie, "start._width"), 100.0);

    UI::Widget start;
    UI::Widget inner;
    ASSERT_TRUE(form.BindWidget(start, "start"));
    ASSERT_TRUE(form.BindWidget(inner, "panel.inner"));
    start.SetPosition(Vect2(64.0f, 48.5f));
    start.SetSize(Vect2(300.0f, 50.0f));
    inner.SetVisible(false);
    UI::Widget label;
    ASSERT_TRUE(form.BindWidget(label, "label"));
    label.SetPosition(Vect2(7.0f, 9.0f));
    label.SetVisible(false);
    EXPECT_EQ(Number(movie, "label._x"), 7.0);
    EXPECT_EQ(Number(movie, "label._y"), 9.0);
    EXPECT_EQ(Number(movie, "label._visible"), 0.0);
    EXPECT_EQ(Number(movie, "start._x"), 64.0);
    EXPECT_EQ(Number(movie, "start._y"), 48.5);
    EXPECT_NEAR(Number(movie, "start._width"), 300.0, 0.05);
    EXPECT_NEAR(Number(movie, "start._height"), 50.0, 0.05);
    EXPECT_EQ(Number(movie, "start._visible"), 1.0);
    EXPECT_EQ(Number(movie, "panel.inner._visible"), 0.0);
    EXPECT_EQ(Number(movie, "panel.inner._x"), 0.0);

    // An unbound widget ignores every call.
    UI::Widget loose;
    EXPECT_FALSE(form.BindWidget(loose, "nothing"));
    loose.SetPosition(Vect2(1.0f, 2.0f));
    loose.SetSize(Vect2(3.0f, 4.0f));
    loose.SetVisible(false);
    EXPECT_EQ(Number(movie, "start._x"), 64.0);
    EXPECT_EQ(Number(movie, "start._visible"), 1.0);
}

TEST_F(UIWidgetsTest, WidgetsComeUnboundWhenTheirFormOrMovieGoes)
{
    GPtr<GMvMovieView> kept = Factory->CreateMovie("ui/menu.gmv");
    UI::Widget widget;
    {
        UIWidgetsForm form;
        form.SetMovie(kept);
        ASSERT_TRUE(form.BindWidget(widget, "start"));
        // A new movie unbinds what was bound in the old one.
        form.SetMovie(Factory->CreateMovie("ui/menu.gmv"));
        EXPECT_FALSE(widget.IsBinded());
        EXPECT_EQ(form.FindWidget("start"), nullptr);
        ASSERT_TRUE(form.BindWidget(widget, "start"));
        // Binding again moves the widget: one entry, under the new name.
        ASSERT_TRUE(form.BindWidget(widget, "panel"));
        EXPECT_EQ(form.FindWidget("start"), nullptr);
        EXPECT_EQ(form.FindWidget("panel"), &widget);
    }
    EXPECT_FALSE(widget.IsBinded());
    widget.SetPosition(Vect2(5.0f, 5.0f));
    widget.SetVisible(false);
    EXPECT_EQ(Number(kept.GetPtr(), "start._x"), 10.0);
    EXPECT_EQ(Number(kept.GetPtr(), "start._visible"), 1.0);
}

// The switch follows the video's name as the renderer sees it: on for a
// name holding "credits_1", off for any other and when the video stops.
TEST_F(UIWidgetsTest, TheVideoWidgetSetsTheEndCreditsSwitchOfItsMoviesRenderer)
{
    GPtr<GRendererOGL2Impl> renderer = GPtr<GRendererOGL2Impl>::Adopt(new GRendererOGL2Impl());
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(renderer.GetPtr(), GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull));
    Loader->SetState(GMvState_RenderConfig, config.GetPtr());
    UIWidgetsForm form;
    form.SetMovie(Factory->CreateMovie("ui/menu.gmv"));
    UI::MoviePlayer video;
    ASSERT_TRUE(form.BindWidget(video, "panel.inner"));
    Lines->Take();

    const struct {
        const char* Name;
        bool Credits;
    } cases[] = {
        {"video/credits_1.ogv", true},
        {"video/intro.ogv", false},
        {"credits_12", true},
        {"video/credits_2.ogv", false},
        {"CREDITS_1", false},
        {"", false},
    };
    for (const auto& c : cases) {
        renderer->SetEndCreditsRunning(!c.Credits);
        video.PlayMovie(c.Name);
        EXPECT_EQ(renderer->IsEndCreditsRunning(), c.Credits) << c.Name;
        // No video is decoded: nothing plays, and a line says so.
        EXPECT_FALSE(video.IsPlaying());
        EXPECT_FALSE(video.IsPaused());
        const std::vector<std::string> lines = Lines->Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("not played"), std::string::npos) << lines[0];
    }
    video.PlayMovie("video/credits_1.ogv");
    video.PauseMovie(true);
    EXPECT_FALSE(video.IsPaused());
    video.StopMovie();
    EXPECT_FALSE(renderer->IsEndCreditsRunning());
    Lines->Take();

    // An unbound video widget leaves the switch alone.
    UI::MoviePlayer loose;
    renderer->SetEndCreditsRunning(true);
    loose.PlayMovie("video/intro.ogv");
    loose.StopMovie();
    EXPECT_TRUE(renderer->IsEndCreditsRunning());
    EXPECT_TRUE(Lines->Take().empty());
    form.SetMovie(GPtr<GMvMovieView>());
    Loader->SetState(GMvState_RenderConfig, nullptr);
}

TEST_F(UIWidgetsTest, PreloadRunsOnTheCallingThreadAndKeepsTheMoviesThatLoad)
{
    UI::cScreenManager screens;
    screens.AddPreloadMovie("ui/menu.gmv");
    screens.AddPreloadMovie("ui/missing.gmv");
    // Without a factory nothing loads, and a line says so.
    screens.Preload();
    EXPECT_EQ(screens.GetPreloadedCount(), 0u);
    Lines->Take();

    screens.SetMovieFactory(Factory.get());
    std::thread worker([&] { screens.Preload(); });
    worker.join();
    EXPECT_EQ(Factory->Requests, (std::vector<std::string>{"ui/menu.gmv", "ui/missing.gmv"}));
    EXPECT_EQ(screens.GetPreloadedCount(), 1u);
    EXPECT_TRUE(screens.IsPreloaded("ui/menu.gmv"));
    EXPECT_FALSE(screens.IsPreloaded("ui/missing.gmv"));
    bool missingLogged = false;
    for (const std::string& line : Lines->Take()) missingLogged |= line.find("'ui/missing.gmv' did not load") != std::string::npos;
    EXPECT_TRUE(missingLogged);
    // A second preload loads only what is not loaded yet.
    screens.Preload();
    EXPECT_EQ(Factory->Requests.size(), 3u);
    EXPECT_EQ(screens.GetPreloadedCount(), 1u);
}

TEST_F(UIWidgetsTest, ScreensLoadTheirMoviesAndDeactivateTogether)
{
    UI::cScreenManager screens;
    UIWidgetsForm title;
    EXPECT_FALSE(screens.LoadScreen(title, "ui/menu.gmv"));  // no factory yet
    screens.SetMovieFactory(Factory.get());
    EXPECT_FALSE(screens.LoadScreen(title, "ui/missing.gmv"));
    EXPECT_EQ(title.GetMovie(), nullptr);
    EXPECT_EQ(screens.GetActiveCount(), 0u);

    ASSERT_TRUE(screens.LoadScreen(title, "ui/menu.gmv"));
    auto menu = std::make_unique<UIWidgetsForm>();
    ASSERT_TRUE(screens.LoadScreen(*menu, "ui/menu.gmv"));
    // Each screen has a view of its own.
    ASSERT_NE(title.GetMovie(), menu->GetMovie());
    EXPECT_EQ(screens.GetActiveCount(), 2u);
    ASSERT_TRUE(screens.LoadScreen(*menu, "ui/menu.gmv"));
    EXPECT_EQ(screens.GetActiveCount(), 2u);
    GPtr<GMvMovieView> menuMovie = menu->GetMovie();
    menu.reset();
    EXPECT_EQ(screens.GetActiveCount(), 1u);

    EXPECT_TRUE(title.GetMovie()->GetVisible());
    screens.DeactivateAll(0);
    EXPECT_FALSE(title.GetMovie()->GetVisible());
    EXPECT_TRUE(menuMovie->GetVisible());
    EXPECT_EQ(screens.GetActiveCount(), 0u);
}

// The volume reaches the sound renderer of the UI's movies, kept between 0 and 1.
TEST_F(UIWidgetsTest, TheMasterVolumeReachesTheMoviesSoundRenderer)
{
    GPtr<UIWidgetsSoundRenderer> sound = GPtr<UIWidgetsSoundRenderer>::Adopt(new UIWidgetsSoundRenderer);
    GPtr<GMvAudio> audio = GPtr<GMvAudio>::Adopt(new GMvAudio(sound.GetPtr(), 0.1f, 15, GMvAudioBase::Sync_ExtraFrames));
    Loader->SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
    UI::cScreenManager screens;
    // Before any movie is loaded there is no renderer to reach; the value is kept.
    screens.SetMasterVolume(0.75f);
    EXPECT_EQ(sound->Sets, 0);
    screens.SetMovieFactory(Factory.get());
    screens.AddPreloadMovie("ui/menu.gmv");
    screens.Preload();
    EXPECT_EQ(sound->Volume, 0.75f);
    const struct {
        float In;
        float Kept;
    } cases[] = {{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.25f, 0.0f}, {NAN, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        screens.SetMasterVolume(c.In);
        EXPECT_EQ(screens.GetMasterVolume(), c.Kept) << c.In;
        EXPECT_EQ(sound->Volume, c.Kept) << c.In;
    }
    Loader->SetState(GMvAudioBase::StateTypeNumber, nullptr);
}
