// A picture inside a text field, drawn by the real OpenGL 2 renderer (Xvfb
// with Mesa) and read back: a movie built with the movie writer exports a
// 16 x 16 red bitmap, an HTML field shows it through an IMG tag, and the red
// pixels must stand on the line's baseline (one pixel of the image below
// it) at the start of the text.
#include <string>

#include "movieplayer/gl_movie_fixture.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_image_writer.h"
#include "tools/movie/movie_writer.h"

namespace gl2test {
namespace {

class FieldImageGL : public GLMovieTest {};

TEST_F(FieldImageGL, ExportedBitmapStandsOnTheBaseline)
{
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    MemoryMoviePlayer player(Renderer);
    player.KeepImagesAsData();

    // A 64 x 64 pixel stage; the field covers it, its text starts with the
    // picture (vspace 0: image row 15 on the baseline).
    moviewriter::Writer w;
    w.Tag(36, moviewriter::SolidLosslessBody(5, 16, 16, 0xFF, 0xFF, 0x00, 0x00));
    w.Tag(56, moviewriter::ExportBody({{5, "square"}}));
    moviewriter::EditText e;
    e.id = 1;
    e.xMax = 1280;
    e.yMax = 1280;
    e.html = true;
    e.readOnly = true;
    e.noSelect = true;
    e.hasText = true;
    e.text = "<img src='square'>";
    ASSERT_TRUE(player.StartWithFields("ui/picture.swf", OneFieldMovie(w, e, kSize), kSize)) << player.LogText();
    GMvEditTextCharacter* field = player.FieldAt(1);
    ASSERT_NE(field, nullptr) << player.LogText();
    // Where the baseline and the pen start lie.
    LineStart start;
    ASSERT_TRUE(FirstLineStart(field, &start));
    const float baseline = start.baseline, penX = start.penX;

    DisplayRoot(player.Root.GetPtr(), 0, 0, 0, 0);

    const auto [left, top, right, bottom] = FindPixels([](RGBA c) { return c.r > 200 && c.g < 60 && c.b < 60; });
    ASSERT_GE(right, 0) << "no red pixel drawn; " << player.LogText();
    EXPECT_EQ(right - left + 1, 16);
    EXPECT_EQ(bottom - top + 1, 16);
    // The top of row 15 (the image's last) is the baseline: the row is the
    // pixel just below it, and the image rises 15 pixels above it.
    EXPECT_NEAR(float(bottom), baseline, 0.5f) << "baseline " << baseline;
    EXPECT_NEAR(float(top), baseline - 15.0f, 0.5f) << "baseline " << baseline;
    EXPECT_NEAR(float(left), penX, 0.5f) << "pen " << penX;
}

}  // namespace
}  // namespace gl2test
