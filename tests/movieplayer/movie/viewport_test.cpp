// Fitting a movie's frame into the host viewport: every scale mode and
// alignment against a double-precision reference built from the geometry
// (uniform fit, stretch, fixed size placed by alignment), the worked cases of
// a 550 x 400 movie, the resize notifications, the dirty flag and the screen
// translation through the movie root.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie/viewport.h"
#include "movieplayer/script/as_environment.h"

namespace {

struct RefMapping {
    double Left, Top, Right, Bottom;  // twips
    double ScaleX, ScaleY, OffsetX, OffsetY;
    double MaxPixelScale;
};

double RefPixelScaleTerm(double s)
{
    return s == 0.0 ? 0.005 : 1.0 / s;
}

// The mapping worked out from the geometry in doubles. A viewport pixel is
// `aspect` wide for each unit of height, so the viewport's true shape is
// (w * aspect) x h. Fits scale the movie uniformly to the true shape; the
// visible part of the frame is the viewport's true size over that scale,
// centred on the movie. A fixed size shows (w * aspect * scale) x
// (h * scale) pixels of movie, placed by the alignment.
RefMapping Reference(int w, int h, double aspect, double scale, double movieW, double movieH, unsigned mode,
                     unsigned align)
{
    RefMapping r{};
    const double trueW = 20.0 * w * aspect, trueH = 20.0 * h;
    if (mode == 1 || mode == 3) {
        const double fitX = trueW / movieW, fitY = trueH / movieH;
        const double k = mode == 1 ? std::min(fitX, fitY) : std::max(fitX, fitY);
        const double visW = trueW / k, visH = trueH / k;
        r.Left = movieW / 2 - visW / 2;
        r.Top = movieH / 2 - visH / 2;
        r.Right = r.Left + visW;
        r.Bottom = r.Top + visH;
    } else if (mode == 2) {
        r.Left = r.Top = 0;
        r.Right = movieW;
        r.Bottom = movieH;
    } else {
        const double visW = trueW * scale, visH = trueH * scale;
        const double cl = std::trunc((movieW - visW) / 2 / 20) * 20, ct = std::trunc((movieH - visH) / 2 / 20) * 20;
        const double far_l = movieW - visW, far_t = movieH - visH;
        // Horizontal: centre, left, right; vertical: centre, top, bottom.
        const int hPlace[9] = {0, 0, 0, 1, 2, 1, 2, 1, 2};
        const int vPlace[9] = {0, 1, 2, 0, 0, 1, 1, 2, 2};
        r.Left = hPlace[align] == 0 ? cl : (hPlace[align] == 1 ? 0 : far_l);
        r.Top = vPlace[align] == 0 ? ct : (vPlace[align] == 1 ? 0 : far_t);
        r.Right = r.Left + visW;
        r.Bottom = r.Top + visH;
    }
    // Host pixels to movie pixels: the visible rectangle spread over the
    // viewport's pixels.
    r.ScaleX = (r.Right - r.Left) / 20.0 / w;
    r.ScaleY = (r.Bottom - r.Top) / 20.0 / h;
    r.OffsetX = r.Left / 20.0;
    r.OffsetY = r.Top / 20.0;
    r.MaxPixelScale = std::max(RefPixelScaleTerm(r.ScaleX), RefPixelScaleTerm(r.ScaleY));
    return r;
}

// Single precision against a double: a few units in the last place of the
// magnitude involved.
void ExpectNear(double ref, float got, double magnitude, const char* what)
{
    const double tol = 4e-7 * std::max(1.0, magnitude) * 8;
    EXPECT_NEAR(double(got), ref, tol) << what;
}

// A centred coordinate snaps by truncation; when the exact value lies on a
// whole pixel, single precision may land on either side.
bool OnPixelBoundary(double twips)
{
    const double px = twips / 20.0;
    return std::fabs(px - std::round(px)) < 1e-3;
}

GViewport MakeViewport(int w, int h, float aspect = 1.0f, float scale = 1.0f, int left = 0, int top = 0)
{
    GViewport v;
    v.SurfaceWidth = left + w;
    v.SurfaceHeight = top + h;
    v.ViewLeft = left;
    v.ViewTop = top;
    v.ViewWidth = w;
    v.ViewHeight = h;
    v.PixelAspect = aspect;
    v.ViewScale = scale;
    return v;
}

TEST(ViewportMapping, EveryModeAndAlignmentMatchesTheGeometry)
{
    struct Size {
        int W, H;
    };
    const Size viewports[] = {{1100, 400}, {550, 800}, {801, 601}, {333, 777}, {1920, 1080}};
    const Size movies[] = {{550, 400}, {551, 401}, {1000, 300}};
    const float aspects[] = {1.0f, 0.75f, 1.3333f, 0.9f};
    const float scales[] = {1.0f, 1.5f};
    int checked = 0;
    for (const Size& vp : viewports)
        for (const Size& mv : movies)
            for (float aspect : aspects)
                for (float scale : scales)
                    for (unsigned mode = 0; mode < 4; ++mode)
                        for (unsigned align = 0; align < 9; ++align) {
                            SCOPED_TRACE("viewport " + std::to_string(vp.W) + "x" + std::to_string(vp.H) +
                                         " movie " + std::to_string(mv.W) + "x" + std::to_string(mv.H) +
                                         " aspect " + std::to_string(aspect) + " scale " + std::to_string(scale) +
                                         " mode " + std::to_string(mode) + " align " + std::to_string(align));
                            const GRect<float> frame(0, 0, float(mv.W * 20), float(mv.H * 20));
                            const GViewport v = MakeViewport(vp.W, vp.H, aspect, scale, 7, 3);
                            const GMvViewportMapping m =
                                GMvComputeViewportMapping(v, &frame, mode, align, GRect<float>());
                            const RefMapping r = Reference(vp.W, vp.H, aspect, mode == 0 ? scale : 1.0,
                                                           mv.W * 20.0, mv.H * 20.0, mode, align);
                            const double big = std::max({std::fabs(r.Left), std::fabs(r.Right), std::fabs(r.Top),
                                                         std::fabs(r.Bottom), 20.0 * mv.W});
                            const bool snapped = mode == 0 && (align == 0 || align == 1 || align == 2);
                            const bool snappedV = mode == 0 && (align == 0 || align == 3 || align == 4);
                            const double preL = (mv.W * 20.0 - (r.Right - r.Left)) / 2;
                            const double preT = (mv.H * 20.0 - (r.Bottom - r.Top)) / 2;
                            if (snapped && OnPixelBoundary(preL)) continue;
                            if (snappedV && OnPixelBoundary(preT)) continue;
                            ExpectNear(r.Left, m.VisibleFrameRect.Left, big, "left");
                            ExpectNear(r.Top, m.VisibleFrameRect.Top, big, "top");
                            ExpectNear(r.Right, m.VisibleFrameRect.Right, big, "right");
                            ExpectNear(r.Bottom, m.VisibleFrameRect.Bottom, big, "bottom");
                            ExpectNear(r.ScaleX, m.InputScaleX, 1, "input scale x");
                            ExpectNear(r.ScaleY, m.InputScaleY, 1, "input scale y");
                            ExpectNear(r.OffsetX, m.InputOffsetX, big / 20, "input offset x");
                            ExpectNear(r.OffsetY, m.InputOffsetY, big / 20, "input offset y");
                            ExpectNear(r.MaxPixelScale, m.MaxPixelScale, 10, "max pixel scale");
                            // The view matrix takes the visible rectangle's
                            // corners onto the viewport's.
                            GPoint<float> tl, br;
                            m.ViewMatrix.Transform(&tl, GPoint<float>(m.VisibleFrameRect.Left, m.VisibleFrameRect.Top));
                            m.ViewMatrix.Transform(
                                &br, GPoint<float>(m.VisibleFrameRect.Right, m.VisibleFrameRect.Bottom));
                            EXPECT_NEAR(tl.x, 7.0, 1e-3 * big / 20);
                            EXPECT_NEAR(tl.y, 3.0, 1e-3 * big / 20);
                            EXPECT_NEAR(br.x, 7.0 + vp.W, 1e-3 * big / 20);
                            EXPECT_NEAR(br.y, 3.0 + vp.H, 1e-3 * big / 20);
                            EXPECT_EQ(m.ViewMatrix.M[0][1], 0.0f);
                            EXPECT_EQ(m.ViewMatrix.M[1][0], 0.0f);
                            ++checked;
                        }
    // Boundary skips are the rare exception.
    EXPECT_GT(checked, 1300);
}

TEST(ViewportMapping, UnknownModeIsNoScaleAndUnknownAlignmentKeepsThePlacement)
{
    const GRect<float> frame(0, 0, 11000, 8000);
    const GViewport v = MakeViewport(800, 600);
    const GMvViewportMapping noScale = GMvComputeViewportMapping(v, &frame, 0, 5, GRect<float>());
    const GMvViewportMapping unknown = GMvComputeViewportMapping(v, &frame, 7, 5, GRect<float>());
    EXPECT_TRUE(noScale.SameNumbers(unknown));
    // Alignment 9 keeps the previous left and top; the size follows the viewport.
    const GMvViewportMapping kept = GMvComputeViewportMapping(v, &frame, 0, 9, GRect<float>(-40, 60, 0, 0));
    EXPECT_EQ(kept.VisibleFrameRect.Left, -40.0f);
    EXPECT_EQ(kept.VisibleFrameRect.Top, 60.0f);
    EXPECT_EQ(kept.VisibleFrameRect.Right, -40.0f + 16000.0f);
    EXPECT_EQ(kept.VisibleFrameRect.Bottom, 60.0f + 12000.0f);
}

TEST(ViewportMapping, WithoutAMovieTheInputIsTheIdentityAndTheMatrixStaysFinite)
{
    for (const GRect<float>& previous : {GRect<float>(), GRect<float>(0, 0, 11000, 0), GRect<float>(5, 5, 5, 5)}) {
        const GMvViewportMapping m = GMvComputeViewportMapping(MakeViewport(800, 600), nullptr, 1, 0, previous);
        EXPECT_EQ(m.InputScaleX, 1.0f);
        EXPECT_EQ(m.InputScaleY, 1.0f);
        EXPECT_EQ(m.InputOffsetX, 0.0f);
        EXPECT_EQ(m.InputOffsetY, 0.0f);
        EXPECT_EQ(m.MaxPixelScale, 1.0f);
        EXPECT_EQ(m.VisibleFrameRect.Right, previous.Right);
        EXPECT_TRUE(m.ViewMatrix.IsValid());
    }
}

TEST(ViewportMapping, RectanglesIntersectWhenTheyTouch)
{
    struct Case {
        GRect<float> A, B, Want;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 10, 20, 20}, {10, 10, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {-5, 2, 5, 30}, {0, 2, 5, 10}},
        {{5, 5, 6, 6}, {0, 0, 10, 10}, {5, 5, 6, 6}},
    };
    for (const Case& c : cases) {
        GRect<float> r = c.A;
        GMvIntersectRect(&r, c.B);
        EXPECT_EQ(r.Left, c.Want.Left);
        EXPECT_EQ(r.Top, c.Want.Top);
        EXPECT_EQ(r.Right, c.Want.Right);
        EXPECT_EQ(r.Bottom, c.Want.Bottom);
    }
}

// A root showing one movie, with a level-0 sprite that counts what is queued on it.
class RootViewportTest : public moviefixture::MovieTest {
protected:
    void TearDown() override
    {
        Root = nullptr;
        Movie = nullptr;
        MovieTest::TearDown();
    }
    void MakeRoot(int movieWidthTwips = 11000, int movieHeightTwips = 8000)
    {
        moviewriter::Writer w;
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader h;
        h.xMax = movieWidthTwips;
        h.yMax = movieHeightTwips;
        const std::string url = "ui/view" + std::to_string(movieWidthTwips) + ".swf";
        Add(url, moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take()));
        Movie = Create(url);
        ASSERT_NE(Movie.GetPtr(), nullptr);
        Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
        GMvSprite* sprite = new GMvSprite(Movie->GetDataDef(), Movie.GetPtr(), Root.GetPtr(), nullptr, 0x40000);
        ASSERT_TRUE(Root->SetLevelMovie(0, sprite));
        sprite->Release();
        Root->DoActions();
    }
    // Queued resize notifications, counted and run.
    unsigned RunQueuedResizes()
    {
        GMvSprite* level0 = Root->GetLevelMovie(0);
        unsigned queued = 0;
        for (const GMvActionQueue::EntryList& list : Root->GetActionQueue().Lists)
            for (const GMvActionEntry* e = list.Head; e; e = e->Next)
                if (e->GetNativeFunction() && e->Character.GetPtr() == level0) ++queued;
        Root->DoActions();
        EXPECT_TRUE(Root->GetActionQueue().IsEmpty());
        return queued;
    }

    GPtr<GMvMovieDefImpl> Movie;
    GPtr<GMvMovieRoot> Root;
};

TEST_F(RootViewportTest, WorkedCasesOfA550By400Movie)
{
    struct Case {
        const char* Name;
        int MovieW;
        GViewport View;
        GMvMovieView::ScaleModeType Mode;
        GMvMovieView::AlignType Align;
        GRect<float> Rect;
        float ScaleX, ScaleY, OffsetX, OffsetY, MaxPixelScale, MatrixSX, MatrixTX, MatrixTY;
    };
    using V = GMvMovieView;
    const Case cases[] = {
        {"showAll wide", 11000, MakeViewport(1100, 400), V::SM_ShowAll, V::Align_Center, {-5500, 0, 16500, 8000},
         1, 1, -275, 0, 1, 0.05f, 275, 0},
        {"showAll tall", 11000, MakeViewport(550, 800), V::SM_ShowAll, V::Align_Center, {0, -4000, 11000, 12000},
         1, 1, 0, -200, 1, 0.05f, 0, 200},
        {"noBorder", 11000, MakeViewport(1100, 400), V::SM_NoBorder, V::Align_Center, {0, 2000, 11000, 6000},
         0.5f, 0.5f, 0, 100, 2, 0.1f, 0, -200},
        {"exactFit", 11000, MakeViewport(1100, 800), V::SM_ExactFit, V::Align_Center, {0, 0, 11000, 8000},
         0.5f, 0.5f, 0, 0, 2, 0.1f, 0, 0},
        {"noScale centre", 11000, MakeViewport(800, 600), V::SM_NoScale, V::Align_Center,
         {-2500, -2000, 13500, 10000}, 1, 1, -125, -100, 1, 0.05f, 125, 100},
        {"noScale centre, odd width snaps", 11020, MakeViewport(800, 600), V::SM_NoScale, V::Align_Center,
         {-2480, -2000, 13520, 10000}, 1, 1, -124, -100, 1, 0.05f, 124, 100},
        {"noScale bottom right", 11000, MakeViewport(800, 600), V::SM_NoScale, V::Align_BottomRight,
         {-5000, -4000, 11000, 8000}, 1, 1, -250, -200, 1, 0.05f, 250, 200},
        {"noScale bottom", 11000, MakeViewport(800, 600), V::SM_NoScale, V::Align_BottomCenter,
         {-2500, -4000, 13500, 8000}, 1, 1, -125, -200, 1, 0.05f, 125, 200},
        {"noScale at scale 2", 11000, MakeViewport(800, 600, 1.0f, 2.0f), V::SM_NoScale, V::Align_Center,
         {-10500, -8000, 21500, 16000}, 2, 2, -525, -400, 0.5f, 0.025f, 262.5f, 200},
        {"exactFit without width", 11000, MakeViewport(0, 800), V::SM_ExactFit, V::Align_Center,
         {0, 0, 11000, 8000}, 0, 0.5f, 0, 0, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeRoot(c.MovieW);
        Root->SetViewScaleMode(c.Mode);
        Root->SetViewAlignment(c.Align);
        Root->SetViewport(c.View);
        const GMvViewportMapping& m = Root->GetViewportMapping();
        EXPECT_EQ(m.VisibleFrameRect.Left, c.Rect.Left);
        EXPECT_EQ(m.VisibleFrameRect.Top, c.Rect.Top);
        EXPECT_EQ(m.VisibleFrameRect.Right, c.Rect.Right);
        EXPECT_EQ(m.VisibleFrameRect.Bottom, c.Rect.Bottom);
        EXPECT_FLOAT_EQ(m.InputScaleX, c.ScaleX);
        EXPECT_FLOAT_EQ(m.InputScaleY, c.ScaleY);
        EXPECT_FLOAT_EQ(m.InputOffsetX, c.OffsetX);
        EXPECT_FLOAT_EQ(m.InputOffsetY, c.OffsetY);
        EXPECT_FLOAT_EQ(m.MaxPixelScale, c.MaxPixelScale);
        if (c.View.ViewWidth != 0) {
            EXPECT_FLOAT_EQ(m.ViewMatrix.M[0][0], c.MatrixSX);
            EXPECT_FLOAT_EQ(m.ViewMatrix.M[0][2], c.MatrixTX);
            EXPECT_FLOAT_EQ(m.ViewMatrix.M[1][2], c.MatrixTY);
        } else {
            // No width: the x axis contributes 0.005 and the matrix stays finite.
            EXPECT_TRUE(m.ViewMatrix.IsValid());
        }
        const GRect<float> px = Root->GetVisibleFrameRect();
        EXPECT_FLOAT_EQ(px.Left, c.Rect.Left / 20);
        EXPECT_FLOAT_EQ(px.Bottom, c.Rect.Bottom / 20);
    }
}

TEST_F(RootViewportTest, ResizeIsQueuedOnlyWhenTheStageChanges)
{
    using V = GMvMovieView;
    struct Step {
        GViewport View;
        unsigned Queued;
    };
    struct Case {
        const char* Name;
        V::ScaleModeType Mode;
        std::vector<Step> Steps;
    };
    const Case cases[] = {
        {"showAll: the same record twice", V::SM_ShowAll, {{MakeViewport(1100, 400), 1}, {MakeViewport(1100, 400), 0}}},
        // The visible rectangle stays the movie's frame: no resize in exactFit.
        {"exactFit: width alone", V::SM_ExactFit, {{MakeViewport(1100, 400), 0}, {MakeViewport(900, 400), 0}}},
        {"noScale: left edge moves", V::SM_NoScale,
         {{MakeViewport(800, 600), 1}, {MakeViewport(800, 600, 1, 1, 10, 0), 1}, {MakeViewport(800, 600, 1, 1, 10, 0), 0}}},
        {"showAll: left edge moves", V::SM_ShowAll, {{MakeViewport(800, 600), 1}, {MakeViewport(800, 600, 1, 1, 10, 0), 0}}},
        {"showAll: aspect changes", V::SM_ShowAll, {{MakeViewport(800, 600), 1}, {MakeViewport(800, 600, 0.5f), 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeRoot();
        // The mode is set while the viewport is still the movie's own size.
        Root->SetViewport(MakeViewport(550, 400));
        Root->SetViewScaleMode(c.Mode);
        RunQueuedResizes();
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            SCOPED_TRACE(i);
            Root->SetViewport(c.Steps[i].View);
            EXPECT_EQ(RunQueuedResizes(), c.Steps[i].Queued);
        }
    }
}

TEST_F(RootViewportTest, WithoutLevelZeroNothingIsQueuedAndTheScaleModeSetsTheHostViewport)
{
    Root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    EXPECT_FALSE(Root->GetFlags() & GMvMovieRoot::Flag_HostViewport);
    Root->SetViewScaleMode(GMvMovieView::SM_NoBorder);
    EXPECT_TRUE(Root->GetFlags() & GMvMovieRoot::Flag_HostViewport);
    EXPECT_EQ(Root->GetViewScaleMode(), GMvMovieView::SM_NoBorder);
    Root->SetViewport(MakeViewport(640, 480));
    EXPECT_TRUE(Root->GetActionQueue().IsEmpty());
    // No movie: the host's points pass through.
    const GPoint<float> p = Root->TranslateToScreen(GPoint<float>(12.5f, -3));
    EXPECT_EQ(p.x, 12.5f);
    EXPECT_EQ(p.y, -3.0f);
}

TEST_F(RootViewportTest, TheViewSurvivesARestart)
{
    MakeRoot();
    Root->SetViewScaleMode(GMvMovieView::SM_NoScale);
    Root->SetViewAlignment(GMvMovieView::Align_BottomRight);
    Root->SetViewport(MakeViewport(800, 600, 1, 1, 5, 6));
    Root->SetSafeRect(GRect<float>(1, 2, 3, 4));
    Root->Restart();
    GViewport v;
    Root->GetViewport(&v);
    EXPECT_EQ(v.ViewLeft, 5);
    EXPECT_EQ(v.ViewWidth, 800);
    EXPECT_EQ(Root->GetViewScaleMode(), GMvMovieView::SM_NoScale);
    EXPECT_EQ(Root->GetViewAlignment(), GMvMovieView::Align_BottomRight);
    EXPECT_EQ(Root->GetSafeRect().Bottom, 4.0f);
    EXPECT_EQ(Root->GetViewportMapping().VisibleFrameRect.Left, -5000.0f);
}

TEST_F(RootViewportTest, TheDirtyFlagStaysUntilTheHostClearsIt)
{
    MakeRoot();
    Root->GetDirtyFlag(true);
    Root->SetViewport(MakeViewport(1100, 400));
    EXPECT_TRUE(Root->GetDirtyFlag(false));
    EXPECT_TRUE(Root->GetDirtyFlag(false));
    EXPECT_TRUE(Root->GetDirtyFlag(true));
    EXPECT_FALSE(Root->GetDirtyFlag(true));
    // The same viewport again changes no number.
    Root->SetViewport(MakeViewport(1100, 400));
    EXPECT_FALSE(Root->GetDirtyFlag(true));
}

TEST_F(RootViewportTest, TranslateToScreenComposesLevelUserAndViewMatrices)
{
    MakeRoot();
    Root->SetViewport(MakeViewport(1100, 400));  // showAll: x' = 0.05 * twips + 275
    GMvSprite* level0 = Root->GetLevelMovie(0);
    level0->Matrix = GMatrix2D(2, 0, 200, 0, 2, -400);  // twice the size, moved 10, -20 px
    const GMatrix2D user(1, 0, 0, 0, 1, 100);           // 5 px down, in twips
    const GPoint<float> p = Root->TranslateToScreen(GPoint<float>(10, 20), user);
    // (10, 20) px = (200, 400) twips; level: (600, 400); user: (600, 500); view.
    EXPECT_FLOAT_EQ(p.x, 0.05f * 600 + 275);
    EXPECT_FLOAT_EQ(p.y, 0.05f * 500);
    const GRect<float> r = Root->TranslateToScreen(GRect<float>(0, 0, 10, 20), user);
    EXPECT_FLOAT_EQ(r.Left, 0.05f * 200 + 275);
    EXPECT_FLOAT_EQ(r.Right, 0.05f * 600 + 275);
    EXPECT_FLOAT_EQ(r.Top, 0.05f * -300);
    EXPECT_FLOAT_EQ(r.Bottom, 0.05f * 500);
}

// Level 0's script space names one character, "panel", and one number.
class PathEnvironment : public GASEnvironment {
public:
    PathEnvironment(GMvMovieRoot* root, GMvASCharacter* panel)
        : GASEnvironment(root->GetGlobalContext(), root, nullptr, nullptr), pPanel(panel)
    {
    }
    bool GetVariableRaw(const GetVarParams& p) override
    {
        const GASString& name = *p.Name;
        GASValue* out = p.Result;
        if (!out) return false;
        if (GASEnvironment::GetVariableRaw(p)) return true;
        const std::string n = name.ToCStr();
        if (n == "panel") *out = GASValue(pPanel);
        else if (n == "count") *out = GASValue(3.0);
        else return false;
        return true;
    }
    GMvASCharacter* pPanel;
};

class PathLevel : public GMvSprite {
public:
    PathLevel(GMvMovieRoot* root, GMvMovieDefImpl* def)
        : GMvSprite(def->GetDataDef(), def, root, nullptr, 0x40000),
          Panel(GPtr<GMvASCharacter>::Adopt(new GMvASCharacter(def, root, this, Object_Unknown))),
          Env(root, Panel.GetPtr())
    {
    }
    GASEnvironment* GetASEnvironment() override { return &Env; }
    GPtr<GMvASCharacter> Panel;
    PathEnvironment Env;
};

TEST_F(RootViewportTest, TranslateLocalToScreenFollowsTheNamedCharacter)
{
    MakeRoot();
    Root->ReleaseLevelMovie(0);
    auto level = GPtr<PathLevel>::Adopt(new PathLevel(Root.GetPtr(), Movie.GetPtr()));
    ASSERT_TRUE(Root->SetLevelMovie(0, level.GetPtr()));
    Root->SetViewport(MakeViewport(1100, 400));  // showAll: x' = 0.05 * twips + 275
    level->Panel->Matrix = GMatrix2D(1, 0, 2000, 0, 1, 1000);
    GPoint<float> out(-1, -1);
    ASSERT_TRUE(Root->TranslateLocalToScreen("panel", GPoint<float>(10, 10), &out));
    EXPECT_FLOAT_EQ(out.x, 0.05f * (200 + 2000) + 275);
    EXPECT_FLOAT_EQ(out.y, 0.05f * (200 + 1000));
    for (const char* path : {"count", "nothing"}) {
        SCOPED_TRACE(path);
        GPoint<float> untouched(-1, -1);
        EXPECT_FALSE(Root->TranslateLocalToScreen(path, GPoint<float>(10, 10), &untouched));
        EXPECT_EQ(untouched.x, -1.0f);
    }
}

}  // namespace
