// Builds an effect file from its text description:
//
//     make_fx tools/content/fx/sparkle.txt data/fx/sparkle.fx
//
// The description, one item per line ('#' starts a comment):
//
//     effect <name>                the effect's name; name the file after it
//     bank                         optional: the texture-bank text, kept as
//     ...                          written, up to a line "endbank"
//     endbank
//     <TAG> key=value ... [{]      one node; "{" opens a group whose children
//     }                            follow, up to the closing "}"
//
// Every node takes life=<0 once|1 forever|2 loop|3 while children live>,
// start=<s> and duration=<s>. Groups: ROOT; TRAN tx ty tz rz rx ry sx sy sz;
// TRN2 tx ty rot; CIRC radius period unused reverse. Drawing nodes take the
// render header effect=<file> colour alpha displacement hdrmul hdradd blend
// texture=<static:name|erosion:name:env|anim:file:name:repeat> (repeatable),
// then BILL orient width height shader; RING angles=x/y/z radius halfwidth;
// TAIL mapping length width alphaalong dispalong colouralong widthalong;
// PTCL shape direction surface radius halfsize=x/y/z cone baseangle
// polarangle emit=t;t;... speed accel=x/y/z drag minlife maxlife pcolour
// align stretch minspin maxspin minangle maxangle orient width height shader;
// ANIM scalex scaley file name extra=<file> (repeatable); MESH mesh=<name>
// colour1 colour2 (0xAARRGGBB; deformers are not written from text).
// Envelopes are t@v;t@v (vectors t@x/y/z); properties are none, c:v, l:a,b
// or k:<envelope>.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/content/drfx_writer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fx <description.txt> <out.fx>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_fx: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    drfx::Bytes bytes;
    std::string error;
    if (!drfx::BuildFromText(text.str(), bytes, error)) {
        std::fprintf(stderr, "make_fx: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!drfx::SaveFile(argv[2], bytes)) {
        std::fprintf(stderr, "make_fx: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
