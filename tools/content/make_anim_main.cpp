// Builds an animation file from its text description (see tools/content/anim_writer.h):
//
//     make_anim tools/content/anims/hero.txt data/anims/hero.canim

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/content/anim_writer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_anim <description.txt> <out.canim>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_anim: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    animwriter::AnimFile file;
    std::string error;
    if (!animwriter::Parse(text.str(), file, error)) {
        std::fprintf(stderr, "make_anim: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<unsigned char> bytes = animwriter::Write(file);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_anim: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
