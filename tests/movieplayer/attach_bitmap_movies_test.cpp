// attachBitmap from byte code through the whole player: a movie exports a
// 16 x 16 red bitmap, its frame script loads it with BitmapData.loadBitmap
// and attaches it to a clip placed 20 pixels right and 10 down. The script
// sees the holder at the depth with the image's size; a wrong argument only
// warns; and the real renderer (Xvfb with Mesa) draws the red square where
// the clip puts it.
#include <string>
#include <vector>

#include "movieplayer/gl_movie_fixture.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_image_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

// The player's own classes: BitmapData finds the movie's exports through
// the table's image row.
const GASScriptClassTable& AttachBmpClasses()
{
    return GMvPlayerClassTable();
}

// host.method(args...); argument variableArg (a string) is read as a
// variable. The result stays on the stack.
void AttachBmpCall(ActionWriter& a, const char* method, const std::vector<PushItem>& args, int variableArg = -1)
{
    for (size_t i = args.size(); i-- > 0;) {
        a.Push({args[i]});
        if (int(i) == variableArg) a.Op(GASAction::GetVariable);
    }
    a.Push({PushItem::Int(int32_t(args.size()))});
    a.PushString("host");
    a.Op(GASAction::GetVariable);
    a.PushString(method);
    a.Op(GASAction::CallMethod);
}

// bmp = flash.display.BitmapData.loadBitmap("square");
// host.attachBitmap(bmp, 5); host.attachBitmap(3, 6);
// trace(host.getInstanceAtDepth(5)._width); trace(..._height);
// trace(host.getNextHighestDepth());
std::vector<uint8_t> AttachBmpCode()
{
    ActionWriter a;
    a.PushString("bmp");
    a.Push({PushItem::String("square"), PushItem::Int(1)});
    a.PushString("flash");
    a.Op(GASAction::GetVariable);
    a.PushString("display");
    a.Op(GASAction::GetMember);
    a.PushString("BitmapData");
    a.Op(GASAction::GetMember);
    a.PushString("loadBitmap");
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::SetVariable);
    AttachBmpCall(a, "attachBitmap", {PushItem::String("bmp"), PushItem::Int(5)}, 0);
    a.Op(GASAction::Pop);
    AttachBmpCall(a, "attachBitmap", {PushItem::Int(3), PushItem::Int(6)});
    a.Op(GASAction::Pop);
    for (const char* member : {"_width", "_height"}) {
        AttachBmpCall(a, "getInstanceAtDepth", {PushItem::Int(5)});
        a.PushString(member);
        a.Op(GASAction::GetMember);
        a.Op(GASAction::Trace);
    }
    AttachBmpCall(a, "getNextHighestDepth", {});
    a.Op(GASAction::Trace);
    a.Op(GASAction::End);
    std::vector<uint8_t> code = a.Finish();
    EXPECT_TRUE(a.Error().empty()) << a.Error();
    return code;
}

// A 64 x 64 pixel stage: the exported square, an empty clip "host" at
// (20, 10) pixels, and the script above.
std::vector<uint8_t> AttachBmpMovie()
{
    moviewriter::Writer inner;
    inner.ShowFrame();
    inner.End();
    moviewriter::Writer w;
    w.Tag(36, moviewriter::SolidLosslessBody(5, 16, 16, 0xFF, 0xFF, 0x00, 0x00));
    w.Tag(56, moviewriter::ExportBody({{5, "square"}}));
    w.DefineSprite(1, 1, inner.Take());
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 1;
    p.hasName = true;
    p.name = "host";
    p.hasMatrix = true;
    p.matrix.translateX = 20 * 20;
    p.matrix.translateY = 10 * 20;
    w.PlaceObject2(p);
    w.DoAction(AttachBmpCode());
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader header;
    header.xMax = 1280;
    header.yMax = 1280;
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, header, w.Take());
}

// Plays the movie once with the player's classes (BitmapData finds the
// exports above) and images kept as data; with a renderer it can draw.
class AttachBmpPlayer : public gl2test::MemoryMoviePlayer {
public:
    explicit AttachBmpPlayer(GRenderer* renderer = nullptr) : MemoryMoviePlayer(renderer, &AttachBmpClasses())
    {
        KeepImagesAsData();
        if (!Start("ui/bitmap.swf", AttachBmpMovie(), 64)) return;
        Root->Advance(0.1f, 0);
    }
    // The clip at the display-list depth of parent, or null.
    static GMvSprite* ClipAt(GMvSprite* parent, int depth)
    {
        GMvCharacter* ch = parent ? parent->GetCharacterAtDepth(depth) : nullptr;
        return ch && ch->IsScriptCharacter() ? static_cast<GMvASCharacter*>(ch)->ToSprite() : nullptr;
    }
};

const std::vector<std::string> AttachBmpTraces = {"16", "16", "6"};

class AttachBitmapMovies : public GameHeapTest {};

TEST_F(AttachBitmapMovies, ScriptSeesTheHolderAndAWrongArgumentOnlyWarns)
{
    AttachBmpPlayer player;
    ASSERT_TRUE(player.Root);
    // The holder has the image's size; the failed call placed nothing.
    EXPECT_EQ(player.Log->Traces, AttachBmpTraces);
    const std::vector<std::string> warned = {
        "Error: _level0.host.attachBitmap() failed - the argument is not a BitmapData."};
    EXPECT_EQ(player.Log->Others, warned);
    // The holder keeps its image through frames.
    player.Root->Advance(0.1f, 0);
    GMvSprite* holder = AttachBmpPlayer::ClipAt(AttachBmpPlayer::ClipAt(player.Root->GetLevelMovie(0), 1), 16384 + 5);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetDisplayList().GetCount(), 1u);
    EXPECT_NE(holder->GetCharacterAtDepth(1), nullptr);
}

}  // namespace

namespace gl2test {
namespace {

class AttachBitmapGL : public GLMovieTest {};

TEST_F(AttachBitmapGL, TheAttachedSquareIsDrawnWhereItsClipIs)
{
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    AttachBmpPlayer player(Renderer);
    ASSERT_TRUE(player.Root);
    ASSERT_EQ(player.Log->Traces, AttachBmpTraces);
    DisplayRoot(player.Root.GetPtr(), 0, 0, 0, 0);
    // The square covers pixels 20 to 35 across and 10 to 25 down.
    struct Probe {
        int X, Y;
        bool Red;
    };
    for (const Probe& p :
         {Probe{20, 10, true}, Probe{35, 10, true}, Probe{20, 25, true}, Probe{35, 25, true}, Probe{27, 17, true},
          Probe{19, 10, false}, Probe{20, 9, false}, Probe{36, 25, false}, Probe{35, 26, false}, Probe{4, 4, false}}) {
        SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
        EXPECT_TRUE(Near(Pixel(p.X, p.Y), p.Red ? 255 : 0, 0, 0));
    }
}

}  // namespace
}  // namespace gl2test
