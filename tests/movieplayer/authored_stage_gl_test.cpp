// Movies from the tests' own assembler drawn by the real OpenGL 2 renderer
// (Xvfb with Mesa) and read back: the stage colour a movie sets, the
// one-pixel border of a text field at two scales, the host's display
// callback on a character named by path, image files loaded into clips, and
// a shape placed with a name that scripts scale.
#include <string>
#include <utility>

#include "movieplayer/authored_movie_forms.h"
#include "movieplayer/gl_movie_fixture.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/script/as_class_table.h"

namespace gl2test {
namespace {

class AuthoredStageGL : public GLMovieTest {
protected:
    void SetUp() override
    {
        GLMovieTest::SetUp();
        if (HasFatalFailure()) return;
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
    }
};

// A movie with a white stage: the stage colour shows unless the host made the
// background transparent.
TEST_F(AuthoredStageGL, TheMovieSetsTheStageColourAndKeepsTheHostsAlpha)
{
    swfasm::Movie m(8, kSize, kSize);
    m.BackgroundColor(255, 255, 255);
    m.ShowFrame();
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque);
        MemoryMoviePlayer player(Renderer);
        ASSERT_TRUE(player.Start(opaque ? "ui/white.swf" : "ui/clear.swf", m.Finish(), kSize)) << player.LogText();
        player.Root->SetBackgroundAlpha(opaque ? 1.0f : 0.0f);
        player.Root->Advance(0.0f);
        DisplayRoot(player.Root.GetPtr(), 0, 0, 255);
        const RGBA corner = Pixel(0, 0);
        if (opaque)
            EXPECT_TRUE(Near(corner, 255, 255, 255));
        else
            EXPECT_TRUE(Near(corner, 0, 0, 255));
        EXPECT_NEAR(player.Root->GetBackgroundAlpha(), opaque ? 1.0f : 0.0f, 1e-6f);
    }
}

// A field's border is one screen pixel thick on the screen rectangle
// (10, 10) - (50, 30) the field covers: the left and top lines light the
// first column and row inside it, the right and bottom lines the column and
// row just past it, and the corner at (50, 30) stays unlit. The same pixels
// whether the stage is drawn at its size or twice it, or the field is
// flipped or turned a quarter.
TEST_F(AuthoredStageGL, FieldBordersLightTheirScreenRectangle)
{
    struct Case {
        const char* name;
        int scale;       // screen pixels to a stage pixel
        int32_t w, h;    // the field's size in stage pixels
        moviewriter::Matrix matrix;  // the field's placement, twips
    };
    const auto place = [](int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
        moviewriter::Matrix m;
        m.hasScale = a != 65536 || d != 65536;
        m.scaleX = a;
        m.scaleY = d;
        m.hasRotate = b != 0 || c != 0;
        m.rotateSkew0 = b;
        m.rotateSkew1 = c;
        m.translateX = tx;
        m.translateY = ty;
        return m;
    };
    const int32_t one = 65536;
    const Case cases[] = {
        {"1x", 1, 40, 20, place(one, 0, 0, one, 200, 200)},
        {"2x", 2, 20, 10, place(one, 0, 0, one, 100, 100)},
        {"flipped across", 1, 40, 20, place(-one, 0, 0, one, 1000, 200)},
        {"flipped down", 1, 40, 20, place(one, 0, 0, -one, 200, 600)},
        {"quarter turn", 1, 20, 40, place(0, one, -one, 0, 1000, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swfasm::Movie m(8, unsigned(kSize / c.scale), unsigned(kSize / c.scale));
        m.Tag(37, authoredforms::EditText(1, "", "", false, 0, 0, c.w * 20, c.h * 20, true));
        moviewriter::Place p;
        p.depth = 1;
        p.hasId = true;
        p.id = 1;
        p.hasMatrix = true;
        p.matrix = c.matrix;
        m.Tag(26, moviewriter::PlaceObject2Body(p));
        m.ShowFrame();
        MemoryMoviePlayer player(Renderer);
        ASSERT_TRUE(player.StartWithFields("ui/border.swf", m.Finish(), kSize)) << player.LogText();
        ASSERT_NE(player.FieldAt(1), nullptr) << player.LogText();
        DisplayRoot(player.Root.GetPtr(), 128, 128, 128);
        const auto dark = [](RGBA c) { return c.r < 100 && c.g < 100 && c.b < 100; };
        const PixelBox box = FindPixels(dark);
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.top, 10);
        EXPECT_EQ(box.right, 50);
        EXPECT_EQ(box.bottom, 30);
        for (const auto& [x, y] : {std::pair{10, 20}, std::pair{50, 20}, std::pair{30, 10}, std::pair{30, 30},
                                   std::pair{10, 30}, std::pair{50, 10}, std::pair{10, 10}})
            EXPECT_TRUE(dark(Pixel(x, y))) << x << "," << y;
        // One pixel thick, the background inside, the stage outside.
        for (const auto& [x, y] : {std::pair{11, 20}, std::pair{49, 20}, std::pair{30, 11}, std::pair{30, 29}})
            EXPECT_TRUE(Near(Pixel(x, y), 255, 255, 255)) << x << "," << y;
        for (const auto& [x, y] : {std::pair{50, 30}, std::pair{51, 20}, std::pair{30, 31}, std::pair{9, 20}})
            EXPECT_TRUE(Near(Pixel(x, y), 128, 128, 128)) << x << "," << y;
    }
}

void CountCall(void* data) { ++*static_cast<int*>(data); }

// The host's callback runs each time the character its path names is drawn.
TEST_F(AuthoredStageGL, DisplayCallbacksAttachByPath)
{
    swfasm::Movie m(8, kSize, kSize);
    m.RectShape(1, 0, 0, 200, 200, 255, 0, 0);
    swfasm::Timeline inner;
    inner.Place(1, 1).ShowFrame();
    m.Sprite(2, inner);
    m.Place(1, 2, "box");
    m.ShowFrame();
    MemoryMoviePlayer player(Renderer);
    ASSERT_TRUE(player.Start("ui/callback.swf", m.Finish(), kSize)) << player.LogText();
    player.Root->Advance(0.0f);
    int calls = 0;
    GMvMovieView* view = player.Root.GetPtr();
    EXPECT_TRUE(view->AttachDisplayCallback("box", &CountCall, &calls));
    EXPECT_TRUE(view->AttachDisplayCallback("_root.box", &CountCall, &calls));
    EXPECT_FALSE(view->AttachDisplayCallback("nothing", &CountCall, &calls));
    EXPECT_FALSE(view->AttachDisplayCallback("box.missing", &CountCall, &calls));
    DisplayRoot(player.Root.GetPtr(), 0, 0, 0);
    DisplayRoot(player.Root.GetPtr(), 0, 0, 0);
    EXPECT_EQ(calls, 2);
}

const GASScriptClassTable& ImageLoadClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        GMvRegisterHostClasses(t);
        return t;
    }();
    return table;
}

// A PNG or JPEG file loaded into a clip by loadMovie or by
// MovieClipLoader.loadClip shows its pixels where the clip stands, one image
// pixel on one screen pixel, and the clip measures the image's size.
TEST_F(AuthoredStageGL, ImageFilesLoadedIntoClipsDrawTheirPixelsInPlace)
{
    struct Case {
        const char* file;
        bool jpeg;
        const char* load;  // the frame script, loading the file into box
    } cases[] = {
        {"pic.png", false, "push 'pic.png', 1, 'box'; getvariable; push 'loadMovie'; callmethod; pop"},
        {"pic.jpg", true, "push 'pic.jpg', 1, 'box'; getvariable; push 'loadMovie'; callmethod; pop"},
        {"pic.png", false,
         "push 0, 'MovieClipLoader'; newobject; storeregister 1; pop\n"
         "push 'box', 'pic.png', 2, r1, 'loadClip'; callmethod; pop"},
        {"pic.jpg", true,
         "push 0, 'MovieClipLoader'; newobject; storeregister 1; pop\n"
         "push 'box', 'pic.jpg', 2, r1, 'loadClip'; callmethod; pop"},
    };
    constexpr unsigned W = 30, H = 12;
    constexpr int X = 10, Y = 20;  // the clip's place, in pixels
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.load);
        swfasm::Movie m(8, kSize, kSize);
        swfasm::Timeline inner;
        inner.ShowFrame();
        m.Sprite(1, inner);
        swfasm::Place p;
        p.id = 1;
        p.name = "box";
        p.hasMatrix = true;
        p.x = X * 20;
        p.y = Y * 20;
        m.PlaceObject2(p);
        m.Actions(std::string(c.load) + "; stop").ShowFrame();
        ASSERT_EQ(m.AsmError, "");
        MemoryMoviePlayer player(Renderer, &ImageLoadClassTable());
        player.KeepImagesAsData();
        player.Loader->SetState(GMvState_PNGSupport, GPtr<GMvPNGSupport>::Adopt(new GMvPNGSupport).GetPtr());
        player.Loader->SetState(GMvState_JpegSupport, GPtr<GMvJpegSupport>::Adopt(new GMvJpegSupport).GetPtr());
        player.Opener->Files[std::string("ui/") + c.file] =
            c.jpeg ? authoredforms::JpegFile(W, H, 0, 0, 255) : authoredforms::PngFile(W, H, 255, 0, 0);
        ASSERT_TRUE(player.Start("ui/image.swf", m.Finish(), kSize)) << player.LogText();
        for (int frame = 0; frame < 3; ++frame) player.Root->Advance(1.0f / 12.0f + 0.001f);
        EXPECT_EQ(player.Root->GetLoadQueueLength(), 0u);

        GMvValue width, height;
        ASSERT_TRUE(player.Root->GetVariable(&width, "_level0.box._width")) << player.LogText();
        ASSERT_TRUE(player.Root->GetVariable(&height, "_level0.box._height"));
        EXPECT_EQ(width.GetNumber(), double(W)) << player.LogText();
        EXPECT_EQ(height.GetNumber(), double(H));

        DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
        const auto image = [&c](RGBA px) {
            return c.jpeg ? px.r < 16 && px.g < 16 && px.b > 239 : px.r > 239 && px.g < 16 && px.b < 16;
        };
        const PixelBox box = FindPixels(image);
        EXPECT_EQ(box.left, X) << player.LogText();
        EXPECT_EQ(box.top, Y);
        EXPECT_EQ(box.right, X + int(W) - 1);
        EXPECT_EQ(box.bottom, Y + int(H) - 1);
        // Every pixel inside is the image's, every one around it the stage's.
        int inside = 0;
        for (int y = Y; y < Y + int(H); ++y)
            for (int x = X; x < X + int(W); ++x) inside += image(Pixel(x, y)) ? 1 : 0;
        EXPECT_EQ(inside, int(W * H));
        for (const auto& [x, y] : {std::pair{X - 1, Y + 5}, std::pair{X + int(W), Y + 5}, std::pair{X + 5, Y - 1},
                                   std::pair{X + 5, Y + int(H)}})
            EXPECT_TRUE(Near(Pixel(x, y), 255, 255, 255)) << x << "," << y;
    }
}

// A shape placed with a name in a clip is reached by its path: scaled by the
// frame's script it draws that much wider, its left edge where it was, and
// an unnamed copy of it stays as placed.
TEST_F(AuthoredStageGL, ANamedShapeScaledByScriptDrawsScaled)
{
    const struct {
        const char* script;
        int width;  // of the named shape, in pixels
    } cases[] = {
        {"", 12},
        {"push 'clip'; getvariable; push 'inner'; getmember; push '_xscale', 200; setmember", 24},
        {"push 'clip.inner', 2, 350; setproperty", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        swfasm::Movie m(8, kSize, kSize);
        m.RectShape(1, 0, 0, 240, 160, 255, 0, 0);  // 12 x 8 pixels
        swfasm::Timeline clip;
        swfasm::Place named;
        named.id = 1;
        named.name = "inner";
        named.hasMatrix = true;
        named.x = 4 * 20;
        named.y = 6 * 20;
        clip.PlaceObject2(named);
        swfasm::Place plain;
        plain.depth = 2;
        plain.id = 1;
        plain.hasMatrix = true;
        plain.x = 4 * 20;
        plain.y = 40 * 20;
        clip.PlaceObject2(plain).ShowFrame();
        m.Sprite(2, clip);
        m.Place(1, 2, "clip");
        m.Actions(c.script).ShowFrame();
        ASSERT_EQ(m.AsmError, "");
        MemoryMoviePlayer player(Renderer);
        ASSERT_TRUE(player.Start("ui/named_shape.swf", m.Finish(), kSize)) << player.LogText();
        player.Root->Advance(0.0f);
        DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
        const auto red = [](RGBA px) { return px.r > 239 && px.g < 16 && px.b < 16; };
        const PixelBox namedBox = FindPixels(red, 0, 0, kSize - 1, 20);
        EXPECT_EQ(namedBox.left, 4) << player.LogText();
        EXPECT_EQ(namedBox.right, 4 + c.width - 1);
        EXPECT_EQ(namedBox.top, 6);
        EXPECT_EQ(namedBox.bottom, 13);
        const PixelBox plainBox = FindPixels(red, 0, 30, kSize - 1, kSize - 1);
        EXPECT_EQ(plainBox.left, 4);
        EXPECT_EQ(plainBox.right, 15);
        EXPECT_EQ(plainBox.bottom, 47);
    }
}

}  // namespace
}  // namespace gl2test
