// Shapes placed with a name, as scripts see them: movies written in the
// tests' own assembler (tests/support/swf_asm.h) and played through
// CreateMovie and Advance, their traces compared.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/asm_program_fixture.h"

namespace {

class NamedShapeMovies : public AsmProgramTest {
protected:
    // A clip "holder" on the root holds a 30 x 15 pixel shape named "box"
    // at (6, 4) and an unnamed copy of it; the root's first frame runs
    // program, each later frame of `later` one after the other.
    Lines PlayShapes(unsigned version, const std::string& program, const std::vector<std::string>& later = {})
    {
        swfasm::Movie m(version);
        m.RectShape(1, 0, 0, 600, 300, 0, 0, 255);
        swfasm::Timeline holder;
        swfasm::Place named;
        named.depth = 1;
        named.id = 1;
        named.name = "box";
        named.hasMatrix = true;
        named.x = 120;
        named.y = 80;
        holder.PlaceObject2(named).Place(2, 1).ShowFrame();
        m.Sprite(2, holder);
        m.Place(1, 2, "holder");
        m.Actions(program).ShowFrame();
        for (const std::string& frame : later) m.Actions(frame).ShowFrame();
        EXPECT_EQ(m.AsmError, "");
        Log->Traces.clear();
        if (!PlayMovie("shapes" + std::to_string(++Count) + ".swf", m.Finish())) return Log->Traces;
        for (size_t i = 0; i < later.size(); ++i) Root->Advance(1.0f / 12, 0);
        return Log->Traces;
    }
};

std::string Box(const std::string& member)
{
    return "push 'holder'; getvariable; push 'box'; getmember; push '" + member + "'; getmember";
}

std::string SetBox(const std::string& member, const std::string& value)
{
    return "push 'holder'; getvariable; push 'box'; getmember; push '" + member + "', " + value + "; setmember\n";
}

// The shape is found by its path in every form and reads its placement:
// position, size, scale, name, paths and parent; it is an object, not a
// clip; the unnamed copy beside it stays out of reach.
TEST_F(NamedShapeMovies, ANamedShapeIsFoundByPathAndReadsItsPlacement)
{
    for (const unsigned version : {6u, 8u}) {
        SCOPED_TRACE(version);
        const std::string program =
            "push 'holder'; getvariable; push 'box'; getmember; typeof; trace\n"
            "push 'holder.box'; getvariable; typeof; trace\n"
            "push '/holder/box', 8; getproperty; trace\n" +
            Box("_x") + "; trace\n" + Box("_y") + "; trace\n" + Box("_width") + "; trace\n" + Box("_height") +
            "; trace\n" + Box("_xscale") + "; trace\n" + Box("_rotation") + "; trace\n" + Box("_alpha") +
            "; trace\n" + Box("_visible") + "; trace\n" + Box("_name") + "; trace\n" + Box("_target") +
            "; trace\n" + "push 'holder'; getvariable; push 'box'; getmember; tostring; trace\n" + Box("_parent") +
            "; push 'holder'; getvariable; strictequals; trace\n"
            "push 'holder'; getvariable; push 'instance1'; getmember; typeof; trace\n"
            "push 'holder'; getvariable; push '_width'; getmember; trace";
        EXPECT_EQ(PlayShapes(version, program),
                  (Lines{"object", "object", "30", "6", "4", "30", "15", "100", "0", "100", "true", "box",
                         "/holder/box", "_level0.holder.box", "true", "undefined", "36"}))
            << Others();
    }
}

// Scale, rotation, position, alpha, visibility and the name change the
// shape as they change a clip, whether set by member or by the property
// action; the clip around it measures the shape's new size.
TEST_F(NamedShapeMovies, ItsStandardMembersTransformIt)
{
    const std::string program =
        SetBox("_xscale", "250") + Box("_width") + "; trace\n" + Box("_height") + "; trace\n" +
        "push 'holder'; getvariable; push '_width'; getmember; trace\n" +
        "push '/holder/box', 3, 50; setproperty\n" + Box("_height") + "; trace\n" + Box("_yscale") + "; trace\n" +
        SetBox("_xscale", "100") + SetBox("_yscale", "100") + SetBox("_rotation", "90") + Box("_width") +
        "; trace\n" + Box("_height") + "; trace\n" + Box("_rotation") + "; trace\n" + SetBox("_rotation", "0") +
        SetBox("_width", "12") + Box("_xscale") + "; trace\n" + SetBox("_x", "'20.5'") + Box("_x") + "; trace\n" +
        SetBox("_alpha", "25") + Box("_alpha") + "; trace\n" + SetBox("_visible", "false") + Box("_visible") +
        "; trace\n" + SetBox("_name", "'crate'") +
        "push 'holder'; getvariable; push 'crate'; getmember; push '_name'; getmember; trace\n"
        "push 'holder'; getvariable; push 'box'; getmember; typeof; trace";
    EXPECT_EQ(PlayShapes(8, program),
              (Lines{"75", "15", "81", "7.5", "50", "15", "30", "90", "40", "20.5", "25", "false", "crate",
                     "undefined"}))
        << Others();
}

// Scaled by its own frame's script, a shape still leaves when its timeline
// removes it: then its path leads nowhere.
TEST_F(NamedShapeMovies, AShapeRemovedByItsTimelineIsGone)
{
    swfasm::Movie m(7);
    m.RectShape(1, 0, 0, 200, 200, 0, 255, 0);
    m.Place(3, 1, "tile");
    m.Actions("push 'tile'; getvariable; push '_xscale', 300; setmember\n"
              "push 'tile'; getvariable; push '_width'; getmember; trace")
        .ShowFrame();
    m.Remove(3);
    m.Actions("push 'tile'; getvariable; typeof; trace\nstop").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    ASSERT_TRUE(PlayMovie("removed.swf", m.Finish()));
    Root->Advance(1.0f / 12, 0);
    EXPECT_EQ(Log->Traces, (Lines{"30", "undefined"})) << Others();
}

}  // namespace
