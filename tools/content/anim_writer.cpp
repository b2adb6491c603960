#include "tools/content/anim_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

#include "foundation/hash.h"

namespace animwriter {

namespace {

class Out {
public:
    explicit Out(unsigned layout) : mLayout(layout) {}

    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) mBytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        mBytes.insert(mBytes.end(), b, b + n);
    }
    // A 7-bit-encoded length, low group first, then the bytes.
    void String(const std::string& s)
    {
        uint32_t n = static_cast<uint32_t>(s.size());
        do {
            unsigned char byte = n & 0x7F;
            n >>= 7;
            if (n) byte |= 0x80;
            mBytes.push_back(byte);
        } while (n);
        Bytes(s.data(), s.size());
    }
    void Mat(const Matrix& m)
    {
        for (float v : {m.a, m.b, m.tx, m.c, m.d, m.ty}) F32(v);
        if (mLayout < 2) mBytes.insert(mBytes.end(), 12, 0);  // the old files' unused third row
    }

    std::vector<unsigned char> mBytes;
    unsigned mLayout;
};

}  // namespace

std::vector<unsigned char> Write(const AnimFile& file)
{
    const unsigned version = file.magic ? file.version : 0;
    Out out(std::min(version, 3u));
    if (file.magic) {
        out.Bytes("ANIM", 4);
        out.U32(file.version);
    }
    out.Mat(file.transform);
    out.U32(static_cast<uint32_t>(file.sprites.size()));
    out.U32(static_cast<uint32_t>(file.refs.size()));
    for (const SpriteAnim& anim : file.sprites) {
        out.String(anim.name);
        out.F32(anim.rate);
        out.I32(static_cast<int32_t>(anim.frames.size()));
        for (const SpriteFrame& f : anim.frames) {
            out.I32(f.kind);
            if (f.kind != 1) continue;
            out.Mat(f.transform);
            out.U32(f.hidden);
            out.String(f.texture);
            out.String(f.element);
        }
    }
    for (const RefAnim& anim : file.refs) {
        out.String(anim.name);
        out.F32(anim.rate);
        if (anim.name.empty()) continue;
        out.I32(static_cast<int32_t>(anim.frames.size()));
        for (const RefFrame& frame : anim.frames) {
            out.I32(static_cast<int32_t>(frame.references.size()));
            for (const Reference& r : frame.references) {
                out.I32(r.frame);
                if (out.mLayout >= 1) {
                    out.U32(Util::HashI(r.symbolName.c_str()));
                    out.U32(r.group);
                    out.U32(r.depth);
                } else {
                    out.String(r.symbolName);
                    out.I32(0);
                    out.I32(0);
                }
                out.Mat(r.transform);
                if (out.mLayout >= 3) {
                    out.Bytes(r.percents, 4);
                    out.Bytes(r.amounts, 4);
                }
            }
        }
    }
    return std::move(out.mBytes);
}

namespace {

bool ReadMatrix(std::istringstream& in, Matrix& m)
{
    return static_cast<bool>(in >> m.a >> m.b >> m.tx >> m.c >> m.d >> m.ty);
}

bool ReadBytes4(std::istringstream& in, int8_t (&out)[4])
{
    for (int8_t& v : out) {
        int x = 0;
        if (!(in >> x) || x < -128 || x > 127) return false;
        v = static_cast<int8_t>(x);
    }
    return true;
}

uint32_t NumberOrHash(const std::string& word)
{
    if (!word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
        return static_cast<uint32_t>(std::stoul(word));
    return Util::HashI(word.c_str());
}

}  // namespace

bool Parse(const std::string& text, AnimFile& out, std::string& error)
{
    out = AnimFile{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    enum { None, InSprite, InRef } scope = None;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        if (word == "version") {
            if (!(in >> out.version)) return fail("version needs a number");
            out.magic = true;
        } else if (word == "nomagic") {
            out.magic = false;
        } else if (word == "transform") {
            if (!ReadMatrix(in, out.transform)) return fail("transform needs six numbers");
        } else if (word == "sprite") {
            SpriteAnim anim;
            if (!(in >> anim.name >> anim.rate)) return fail("sprite needs a name and a rate");
            out.sprites.push_back(anim);
            scope = InSprite;
        } else if (word == "frame" || word == "kind") {
            if (scope != InSprite) return fail(word + " outside a sprite animation");
            SpriteFrame frame;
            if (word == "kind") {
                if (!(in >> frame.kind)) return fail("kind needs a number");
            } else {
                if (!(in >> frame.texture >> frame.element)) return fail("frame needs a texture and an element");
                std::string option;
                while (in >> option) {
                    if (option == "xform") {
                        if (!ReadMatrix(in, frame.transform)) return fail("xform needs six numbers");
                    } else if (option == "hidden") {
                        frame.hidden = 1;
                    } else {
                        return fail("unknown frame option " + option);
                    }
                }
            }
            out.sprites.back().frames.push_back(frame);
        } else if (word == "ref") {
            RefAnim anim;
            if (!(in >> anim.name >> anim.rate)) return fail("ref needs a name and a rate");
            if (anim.name == "-") anim.name.clear();
            out.refs.push_back(anim);
            scope = InRef;
        } else if (word == "refframe") {
            if (scope != InRef) return fail("refframe outside a reference animation");
            out.refs.back().frames.emplace_back();
        } else if (word == "use") {
            if (scope != InRef || out.refs.back().frames.empty()) return fail("use outside a refframe");
            Reference r;
            if (!(in >> r.symbolName >> r.frame)) return fail("use needs a symbol and a frame");
            std::string option;
            while (in >> option) {
                std::string value;
                if (option == "group") {
                    if (!(in >> value)) return fail("group needs a value");
                    r.group = NumberOrHash(value);
                } else if (option == "depth") {
                    if (!(in >> r.depth)) return fail("depth needs a number");
                } else if (option == "xform") {
                    if (!ReadMatrix(in, r.transform)) return fail("xform needs six numbers");
                } else if (option == "percents") {
                    if (!ReadBytes4(in, r.percents)) return fail("percents needs four numbers -128..127");
                } else if (option == "amounts") {
                    if (!ReadBytes4(in, r.amounts)) return fail("amounts needs four numbers -128..127");
                } else {
                    return fail("unknown reference option " + option);
                }
            }
            out.refs.back().frames.back().references.push_back(r);
        } else {
            return fail("unknown statement " + word);
        }
    }
    return true;
}

}  // namespace animwriter
