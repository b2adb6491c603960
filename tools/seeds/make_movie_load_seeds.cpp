// Writes the seed inputs of the movie load fuzz target: movie files of every
// signature made with the movie writer, each behind its options byte.
// Build and run: g++ -std=c++20 -I. tools/seeds/make_movie_load_seeds.cpp tools/movie/movie_writer.cpp -lz -o /tmp/seeds &&
//                /tmp/seeds fuzz/corpus/movie_load
#include <cstdio>
#include <string>
#include <vector>

#include "tools/movie/movie_writer.h"

using namespace moviewriter;

static void Save(const std::string& dir, const char* name, uint8_t options, const std::vector<uint8_t>& file)
{
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(options, f);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

static std::vector<uint8_t> Frames(int frames, bool withContent)
{
    Writer w;
    for (int i = 0; i < frames; ++i) {
        if (withContent) {
            w.Tag(12, {uint8_t(i), 0});
            w.Tag(59, {1, 0, 0});
            if (i == 0) w.FrameLabel("start");
            if (i == 1) w.ExportAssets({{1, "Button"}, {2, "Panel"}});
            w.Tag(57, {});
        }
        w.ShowFrame();
    }
    w.End();
    return w.Take();
}

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    MovieHeader h;
    h.frameCount = 3;
    Save(dir, "gmv_three_frames", 1, SimpleMovie(Signature::GMV, h, Frames(3, true)));
    Save(dir, "cmv_three_frames", 1, SimpleMovie(Signature::CMV, h, Frames(3, true)));
    Save(dir, "fws_plain", 0, SimpleMovie(Signature::FWS, h, Frames(3, false)));
    Save(dir, "cws_cancel", 1 | (4 << 1), SimpleMovie(Signature::CWS, h, Frames(3, true)));
    h.frameCount = 2;
    Save(dir, "more_frames_than_header", 1, SimpleMovie(Signature::GMV, h, Frames(4, true)));
    Writer early;
    early.ShowFrame();
    early.End();
    early.ShowFrame();
    Save(dir, "early_end", 0, SimpleMovie(Signature::GMV, h, early.Take()));
    Writer longTag;
    longTag.Tag(12, std::vector<uint8_t>(9000, 1), true);
    longTag.ShowFrame();
    Save(dir, "long_tag_no_end", 1, SimpleMovie(Signature::FWS, h, longTag.Take()));
    return 0;
}
