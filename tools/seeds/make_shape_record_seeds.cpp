// Writes the seed inputs of the shape record fuzz target: a kind byte (which
// reader: DefineShape 2, 22, 32, 83, glyph 10, 75, morph shape 46, 84; bit 7
// applies the length adjustment of the second byte), that byte, then the
// body made with the shape writer.
// Build and run: g++ -std=c++20 -I. tools/seeds/make_shape_record_seeds.cpp tools/movie/movie_shape_writer.cpp \
//                tools/movie/movie_style_writer.cpp tools/movie/movie_writer.cpp -lz -o /tmp/seeds && /tmp/seeds fuzz/corpus/shape_record
#include <cstdio>
#include <string>
#include <vector>

#include "tools/movie/movie_shape_writer.h"

using namespace moviewriter;

namespace {

void Save(const std::string& dir, const char* name, uint8_t kind, int8_t adjust, const std::vector<uint8_t>& body)
{
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fputc(kind, f);
    std::fputc(uint8_t(adjust), f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
}

// A DefineShape body without its id, as the shape reader gets it.
std::vector<uint8_t> Shape(int tag, const ShapeBody& body, const std::vector<uint8_t>& records)
{
    std::vector<uint8_t> b = DefineShapeBody(tag, body, records);
    return std::vector<uint8_t>(b.begin() + 2, b.end());
}

FillStyle Solid(uint8_t r, uint8_t g, uint8_t b)
{
    FillStyle f;
    f.color = {r, g, b, 200};
    return f;
}

std::vector<uint8_t> Square(int fillBits, int lineBits, int tag, int32_t size, bool withLine)
{
    ShapeRecords r(fillBits, lineBits, tag);
    ShapeRecords::Change c;
    c.move = std::make_pair(10, 10);
    c.fill0 = 1;
    if (withLine) c.line = 1;
    r.StyleChange(c);
    r.Line(size, 0);
    r.Line(0, size);
    r.Line(-size, 0);
    r.Line(0, -size);
    return r.End();
}

std::vector<uint8_t> Glyph()
{
    ShapeRecords r(1, 0);
    ShapeRecords::Change c;
    c.move = std::make_pair(0, -1400);
    c.fill1 = 1;
    r.StyleChange(c);
    r.Curve(400, 0, 200, 700);
    r.Curve(-200, 700, -400, 0);
    r.Line(0, -1400);
    c.move = std::make_pair(100, -300);
    r.StyleChange(c);
    r.Line(50, 0);
    r.Line(0, 50);
    r.Line(-50, -50);
    return r.End();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 1;
    }
    const std::string dir = argv[1];
    {
        ShapeBody b;
        b.fills = {Solid(255, 0, 0)};
        Save(dir, "shape1_square", 0, 0, Shape(2, b, Square(1, 0, 2, 1000, false)));
        Save(dir, "shape1_short", 0x80, -6, Shape(2, b, Square(1, 0, 2, 1000, false)));
    }
    {
        ShapeBody b;
        b.fills.assign(255, Solid(1, 2, 3));
        Save(dir, "shape1_fill_count_255", 0, 0, Shape(2, b, Square(8, 0, 2, 500, false)));
    }
    {
        ShapeBody b;
        b.fills = {Solid(0, 0, 255)};
        ShapeRecords r(1, 0, 22);
        ShapeRecords::Change c;
        c.move = std::make_pair(0, 0);
        c.fill0 = 1;
        r.StyleChange(c);
        r.Line(100, 0);
        r.Line(0, 100);
        FillStyle g;
        g.type = 0x10;
        g.records = {{0, {255, 0, 0, 255}}, {255, {0, 255, 0, 255}}};
        LineStyle l;
        l.width = 40;
        r.NewStyles({g, Solid(9, 9, 9)}, {l}, 2, 1);
        ShapeRecords::Change c2;
        c2.move = std::make_pair(-50, -50);
        c2.fill1 = 2;
        c2.line = 1;
        r.StyleChange(c2);
        r.Curve(30, -30, 30, 30);
        r.Line(-60, 0);
        Save(dir, "shape2_new_styles", 1, 0, Shape(22, b, r.End()));
    }
    {
        ShapeBody b;
        b.fills = {Solid(5, 5, 5)};
        ShapeRecords r(1, 0, 22);
        for (int i = 0; i < 256; ++i) {
            ShapeRecords::Change c;
            c.move = std::make_pair(i * 10, 0);
            c.fill0 = 1;
            r.StyleChange(c);
            r.Line(5, 20);
        }
        Save(dir, "shape2_256_paths", 1, 0, Shape(22, b, r.End()));
    }
    {
        ShapeBody b;
        b.fills = {Solid(0, 100, 0)};
        LineStyle l;
        l.width = 20;
        b.lines = {l};
        ShapeRecords r(1, 1, 32);
        ShapeRecords::Change c;
        c.move = std::make_pair(0, 0);
        c.fill0 = 1;
        c.line = 1;
        r.StyleChange(c);
        r.Curve(50, 100, 50, -100);
        r.Curve(-50, -100, -50, 100);
        Save(dir, "shape3_curves", 2, 0, Shape(32, b, r.End()));
    }
    {
        ShapeBody b;
        b.fills = {Solid(0, 0, 0)};
        LineStyle l;
        l.width = 60;
        l.flags = 0x20 | 0x40 | 0x200;
        l.miterLimit = 3 << 8;
        b.lines = {l};
        b.flags = 1;
        Save(dir, "shape4_miter_line", 3, 0, Shape(83, b, Square(1, 1, 83, 800, true)));
    }
    Save(dir, "glyph_font", 4, 0, Glyph());
    Save(dir, "glyph_font3", 5, 0, Glyph());
    {
        ShapeRecords a(1, 1, 46);
        ShapeRecords::Change c;
        c.move = std::make_pair(0, 0);
        c.fill0 = 1;
        c.line = 1;
        a.StyleChange(c);
        a.Line(100, 0);
        a.Curve(50, 50, -50, 50);
        a.Line(-100, 0);
        ShapeRecords b(0, 0, 46);
        b.MoveTo(20, 20);
        b.Line(60, 0);
        b.MoveTo(80, 20);
        b.Curve(10, 10, -10, 10);
        b.Line(-60, 0);
        const std::vector<uint8_t> start = a.End(), end = b.End();
        MorphBody body;
        MorphFillStyle solid;
        solid.start = {255, 0, 0, 255};
        solid.end = {0, 0, 255, 128};
        MorphFillStyle gradient;
        gradient.type = 0x12;
        gradient.records = {{{0, {1, 2, 3, 255}}, {0, {4, 5, 6, 255}}}, {{255, {7, 8, 9, 255}}, {255, {1, 1, 1, 0}}}};
        body.fills = {solid, gradient};
        MorphLineStyle line;
        line.startWidth = 20;
        line.endWidth = 60;
        body.lines = {line};
        auto strip = [](std::vector<uint8_t> v) { return std::vector<uint8_t>(v.begin() + 2, v.end()); };
        Save(dir, "morph_square_to_split", 6, 0, strip(DefineMorphShapeBody(46, body, start, end)));
        MorphLineStyle filled;
        filled.flags = 0x28;
        filled.miterLimit = 2 << 8;
        filled.fill = gradient;
        body.lines = {filled};
        Save(dir, "morph2_miter_fill", 7, 0, strip(DefineMorphShapeBody(84, body, start, end)));
        body.offsetOverride = 0x7FFFFFFF;
        Save(dir, "morph_bad_offset", 6, 0, strip(DefineMorphShapeBody(46, body, start, end)));
        Save(dir, "morph_short", 0x86, -9, strip(DefineMorphShapeBody(46, MorphBody{}, start, end)));
    }
    return 0;
}
