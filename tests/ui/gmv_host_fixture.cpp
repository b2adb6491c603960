#include "ui/gmv_host_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "movieplayer/script/as_class_table.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_writer.h"

namespace gmvhost {

MountedFolder::MountedFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/gmvhostXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return;
    mPath = buffer.data();
    if (!PHYSFS_isInit()) {
        if (!PHYSFS_init(nullptr)) return;
        mStartedFileSystem = true;
    }
    mOk = PHYSFS_mount(mPath.c_str(), nullptr, 1) != 0;
}

MountedFolder::~MountedFolder()
{
    if (PHYSFS_isInit()) PHYSFS_unmount(mPath.c_str());
    if (mStartedFileSystem) PHYSFS_deinit();
    if (!mPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
}

void MountedFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::filesystem::path file = std::filesystem::path(mPath) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {

// A filled square of side pixels at the origin, character id.
void SquareShape(moviewriter::Writer& w, uint16_t id, int pixels, std::array<uint8_t, 4> colour)
{
    const int32_t side = pixels * 20;
    moviewriter::ShapeBody body;
    body.id = id;
    body.bounds[0] = 0;
    body.bounds[1] = side;
    body.bounds[2] = 0;
    body.bounds[3] = side;
    moviewriter::FillStyle fill;
    fill.color = {colour[0], colour[1], colour[2], colour[3]};
    body.fills.push_back(fill);
    moviewriter::ShapeRecords r(1, 0, 2);
    moviewriter::ShapeRecords::Change c;
    c.move = std::make_pair(0, 0);
    c.fill1 = 1;
    r.StyleChange(c);
    r.Line(side, 0);
    r.Line(0, side);
    r.Line(-side, 0);
    r.Line(0, -side);
    w.Tag(2, moviewriter::DefineShapeBody(2, body, r.End()));
}

// Character id at depth, moved by (x, y) pixels.
moviewriter::Place MovedPlace(uint16_t id, uint16_t depth, int x, int y)
{
    moviewriter::Place p;
    p.depth = depth;
    p.hasId = true;
    p.id = id;
    p.hasMatrix = true;
    p.matrix.translateX = x * 20;
    p.matrix.translateY = y * 20;
    return p;
}

}  // namespace

std::vector<uint8_t> StageMovie(moviewriter::Writer& w, moviewriter::Signature signature)
{
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader header;
    header.xMax = 320 * 20;
    header.yMax = 180 * 20;
    return moviewriter::SimpleMovie(signature, header, w.Take());
}

std::vector<uint8_t> MaskedSquareMovie(bool gmv, bool masked)
{
    moviewriter::Writer w;
    w.SetBackgroundColor(0, 0, 0);
    SquareShape(w, 1, 100, {255, 0, 0, 255});
    SquareShape(w, 2, 50, {255, 255, 255, 255});
    if (masked) {
        moviewriter::Place mask = MovedPlace(2, 1, 50, 50);
        mask.hasClipDepth = true;
        mask.clipDepth = 2;
        w.PlaceObject2(mask);
    }
    moviewriter::Place square;
    square.depth = 2;
    square.hasId = true;
    square.id = 1;
    w.PlaceObject2(square);
    return StageMovie(w, gmv ? moviewriter::Signature::GMV : moviewriter::Signature::FWS);
}

std::vector<uint8_t> DeviceFontTextMovie(const std::string& fontName)
{
    moviewriter::Writer w;
    w.SetBackgroundColor(0, 0, 0);
    moviewriter::Font2 font;
    font.id = 1;
    font.name = fontName;
    w.Tag(48, moviewriter::DefineFont2Body(font));
    moviewriter::EditText text;
    text.id = 2;
    text.xMax = 300 * 20;
    text.yMax = 100 * 20;
    text.readOnly = true;
    text.noSelect = true;
    text.hasFont = true;
    text.fontId = 1;
    text.fontHeight = 60 * 20;
    text.hasColor = true;
    text.color[0] = text.color[1] = text.color[2] = text.color[3] = 255;
    text.hasText = true;
    text.text = "HHHH";
    moviewriter::DefineEditText(w, text);
    w.PlaceObject2(MovedPlace(2, 1, 10, 10));
    return StageMovie(w);
}

std::vector<uint8_t> ExternalCallMovie()
{
    using moviewriter::ActionWriter;
    using moviewriter::PushItem;
    ActionWriter a;
    a.Op(GASAction::Stop);
    a.PushString("answer");
    // The arguments last first, their count, then the object and the method.
    a.Push({PushItem::Int(2), PushItem::String("ui_select"), PushItem::String("playsound"), PushItem::Int(3)});
    // The class's package path as the script world names it, then the class.
    std::vector<std::string> path;
    const std::string package = GASScriptClassTable::GetPackageName(GASScriptClassTable::Pkg_External);
    for (size_t from = 0; from <= package.size();) {
        const size_t dot = std::min(package.find('.', from), package.size());
        path.push_back(package.substr(from, dot - from));
        from = dot + 1;
    }
    path.push_back("ExternalInterface");
    a.PushString(path[0]);
    a.Op(GASAction::GetVariable);
    for (size_t i = 1; i < path.size(); ++i) {
        a.PushString(path[i]);
        a.Op(GASAction::GetMember);
    }
    a.PushString("call");
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::SetVariable);
    a.Op(GASAction::End);
    moviewriter::Writer w;
    w.DoAction(a.Finish());
    return StageMovie(w);
}

}  // namespace gmvhost
