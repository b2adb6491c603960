// Clips placed by a button's records, played through CreateMovie/Advance:
// when the timeline removes the button, the clip's unload handler still
// reads _root as level 0 and its writes there are kept, as for a clip
// removed from a clip.
#include <string>
#include <vector>

#include "movieplayer/movie/movie_root.h"
#include "movieplayer/movie_loader_fixture.h"
#include "support/swf_asm.h"
#include "tools/movie/movie_button_writer.h"

namespace {

using Lines = std::vector<std::string>;

class ButtonClipMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override { OpenRunner(); }
};

TEST_F(ButtonClipMovies, AnUnloadedClipsRootIsLevelZero)
{
    for (const bool inButton : {true, false}) {
        SCOPED_TRACE(inButton ? "clip in a button" : "clip in a clip");
        swfasm::Movie m(7);
        // Clip 2 sets its own onUnload: trace _root, write to it.
        swfasm::Timeline inner;
        inner.Actions(
            "push 'this'; getvariable; push 'onUnload'\n"
            "function - { push '_root'; getvariable; trace; push '_root'; getvariable; push 'written', 'yes'; "
            "setmember }\n"
            "setmember");
        inner.ShowFrame();
        m.Sprite(2, inner);
        if (inButton) {
            moviewriter::ButtonRecord rec;
            rec.states = 0x01 | 0x08;
            rec.characterId = 2;
            m.Tag(34, moviewriter::DefineButton2Body(3, 0, {rec}, {}));
        } else {
            swfasm::Timeline holder;
            holder.Place(1, 2).ShowFrame();
            m.Sprite(3, holder);
        }
        m.Place(1, 3, "holder");
        m.ShowFrame();
        m.Remove(1);
        m.ShowFrame();
        m.Actions("push 'written'; getvariable; trace; stop");
        m.ShowFrame();
        ASSERT_EQ(m.AsmError, "");
        Log->Traces.clear();
        ASSERT_TRUE(PlayMovie(inButton ? "button_clip.swf" : "clip_clip.swf", m.Finish()));
        for (int i = 0; i < 2; ++i) Root->Advance(1.0f / 12.0f + 0.001f, 0);
        EXPECT_EQ(Log->Traces, (Lines{"_level0", "yes"})) << Others();
    }
}

}  // namespace
