#include "tools/movie/trace_movie_writer.h"

#include <string>

#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_writer.h"

namespace moviewriter {

namespace {

std::vector<uint8_t> TraceBlock(const std::string& text, bool stop = false)
{
    ActionWriter a;
    a.TraceString(text);
    if (stop) a.Op(GASAction::Stop);
    a.Op(GASAction::End);
    return a.Finish();
}

}  // namespace

std::vector<uint8_t> TraceRunMovie()
{
    constexpr uint16_t ChildId = 1;
    Writer child;
    child.ShowFrame();
    child.End();

    Writer w;
    w.DefineSprite(ChildId, 1, child.Take());
    w.DoInitAction(ChildId, TraceBlock("init child"));
    Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = ChildId;
    p.hasName = true;
    p.name = "child";
    p.hasEvents = true;
    ClipEvent enterFrame;
    enterFrame.flags = 0x2;
    enterFrame.actions = TraceBlock("child enterFrame");
    p.events.push_back(enterFrame);
    w.PlaceObject2(p);
    w.DoAction(TraceBlock("frame 1"));
    w.ShowFrame();
    w.DoAction(TraceBlock("frame 2"));
    w.ShowFrame();
    w.DoAction(TraceBlock("frame 3", true));
    w.ShowFrame();
    w.End();

    MovieHeader h;
    h.frameRate = 0x0C00;  // 12 fps
    h.frameCount = 3;
    return SimpleMovie(Signature::FWS, h, w.Take());
}

}  // namespace moviewriter
