#pragma once

// An assembler of whole movies for the tests, written from the file format
// alone and sharing nothing with the writers in tools/: movies it makes judge
// the player the way a movie from another tool would.
//
// Byte code is written as text, one statement after another (separated by
// line feeds or ';'):
//   push "text", 'text', 12, -3.5, 1e300, d:2, f:1.5, true, null, undefined, r1, c0
//   add2                      an action without a record, by its name
//   gotoframe 3               actions with records take their operands
//   geturl "url" "target"     storeregister 1   constantpool "a" "b"
//   waitforframe 2 1          settarget "name"  gotolabel "x"
//   waitforframe2 1           geturl2 0         gotoframe2 1 [bias]
//   jump name / if name       to a label, written "name:"
//   function f a b { ... }    function2 f regs=3 flags=0x0 1:a 0:b { ... }
//   with { ... }              try [reg=N | name=x] { ... } catch { ... } finally { ... }
//   raw 0x4c 0x17             bytes as they stand
// Numbers in push: whole numbers in 32 bits are integers (type 7), others
// doubles (type 6); d: forces a double and f: a float.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace swfasm {

using Bytes = std::vector<uint8_t>;

inline void U8(Bytes& b, unsigned v) { b.push_back(uint8_t(v)); }
inline void U16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void U32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Str(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// The push record's double: its high 32 bits first, each half little-endian.
inline void Double(Bytes& b, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    U32(b, uint32_t(bits >> 32));
    U32(b, uint32_t(bits));
}
inline void Float(Bytes& b, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    U32(b, bits);
}

// Bits written most significant first, as rectangles and matrices are.
class BitWriter {
public:
    void Put(uint32_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;) {
            Acc = uint8_t((Acc << 1) | ((value >> i) & 1));
            if (++Used == 8) Flush();
        }
    }
    void PutSigned(int32_t value, unsigned count) { Put(uint32_t(value), count); }
    Bytes Take()
    {
        if (Used) {
            Acc = uint8_t(Acc << (8 - Used));
            Flush();
        }
        return std::move(Out);
    }

private:
    void Flush()
    {
        Out.push_back(Acc);
        Acc = 0;
        Used = 0;
    }
    Bytes Out;
    uint8_t Acc = 0;
    unsigned Used = 0;
};

inline Bytes Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    BitWriter w;
    w.Put(31, 5);
    for (int32_t v : {xMin, xMax, yMin, yMax}) w.PutSigned(v, 31);
    return w.Take();
}
// A matrix of translation only (in twips); scale and rotation absent.
inline Bytes TranslateMatrix(int32_t x, int32_t y)
{
    BitWriter w;
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(31, 5);
    w.PutSigned(x, 31);
    w.PutSigned(y, 31);
    return w.Take();
}

// Action codes by their documented names (lower case).
inline const std::map<std::string, uint8_t>& ActionCodes()
{
    static const std::map<std::string, uint8_t> codes = {
        {"end", 0x00},          {"nextframe", 0x04},     {"prevframe", 0x05},    {"play", 0x06},
        {"stop", 0x07},         {"togglequality", 0x08}, {"stopsounds", 0x09},   {"add", 0x0A},
        {"subtract", 0x0B},     {"multiply", 0x0C},      {"divide", 0x0D},       {"equals", 0x0E},
        {"less", 0x0F},         {"and", 0x10},           {"or", 0x11},           {"not", 0x12},
        {"stringequals", 0x13}, {"stringlength", 0x14},  {"stringextract", 0x15}, {"pop", 0x17},
        {"tointeger", 0x18},    {"getvariable", 0x1C},   {"setvariable", 0x1D},  {"settarget2", 0x20},
        {"stringadd", 0x21},    {"getproperty", 0x22},   {"setproperty", 0x23},  {"clonesprite", 0x24},
        {"removesprite", 0x25}, {"trace", 0x26},         {"startdrag", 0x27},    {"enddrag", 0x28},
        {"stringless", 0x29},   {"throw", 0x2A},         {"castop", 0x2B},       {"implementsop", 0x2C},
        {"randomnumber", 0x30}, {"mbstringlength", 0x31}, {"chartoascii", 0x32}, {"asciitochar", 0x33},
        {"gettime", 0x34},      {"mbstringextract", 0x35}, {"mbchartoascii", 0x36}, {"mbasciitochar", 0x37},
        {"delete", 0x3A},       {"delete2", 0x3B},       {"definelocal", 0x3C},  {"callfunction", 0x3D},
        {"return", 0x3E},       {"modulo", 0x3F},        {"newobject", 0x40},    {"definelocal2", 0x41},
        {"initarray", 0x42},    {"initobject", 0x43},    {"typeof", 0x44},       {"targetpath", 0x45},
        {"enumerate", 0x46},    {"add2", 0x47},          {"less2", 0x48},        {"equals2", 0x49},
        {"tonumber", 0x4A},     {"tostring", 0x4B},      {"pushduplicate", 0x4C}, {"stackswap", 0x4D},
        {"getmember", 0x4E},    {"setmember", 0x4F},     {"increment", 0x50},    {"decrement", 0x51},
        {"callmethod", 0x52},   {"newmethod", 0x53},     {"instanceof", 0x54},   {"enumerate2", 0x55},
        {"bitand", 0x60},       {"bitor", 0x61},         {"bitxor", 0x62},       {"bitlshift", 0x63},
        {"bitrshift", 0x64},    {"biturshift", 0x65},    {"strictequals", 0x66}, {"greater", 0x67},
        {"stringgreater", 0x68}, {"extends", 0x69},
    };
    return codes;
}

// Text to byte code. Error() is empty when the whole text assembled.
class Assembler {
public:
    Bytes Assemble(const std::string& text)
    {
        Tokens = Tokenize(text);
        Pos = 0;
        Bytes out = Block(false);
        return out;
    }
    const std::string& Error() const { return Err; }

private:
    struct Token {
        std::string text;
        bool quoted = false;
    };

    std::vector<Token> Tokenize(const std::string& s)
    {
        std::vector<Token> out;
        size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '\n' || c == ';') {
                out.push_back({";", false});
                ++i;
            } else if (std::isspace(uint8_t(c)) || c == ',') {
                ++i;
            } else if (c == '{' || c == '}') {
                out.push_back({std::string(1, c), false});
                ++i;
            } else if (c == '"' || c == '\'') {
                std::string t;
                ++i;
                while (i < s.size() && s[i] != c) {
                    if (s[i] == '\\' && i + 1 < s.size()) {
                        const char e = s[++i];
                        if (e == 'n') t += '\n';
                        else if (e == 'r') t += '\r';
                        else if (e == 't') t += '\t';
                        else if (e == 'x' && i + 2 < s.size()) {
                            t += char(std::strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16));
                            i += 2;
                        } else t += e;
                        ++i;
                    } else t += s[i++];
                }
                if (i >= s.size()) Fail("unterminated string");
                ++i;
                out.push_back({t, true});
            } else {
                std::string t;
                while (i < s.size() && !std::isspace(uint8_t(s[i])) && s[i] != ';' && s[i] != ',' && s[i] != '{' &&
                       s[i] != '}')
                    t += s[i++];
                out.push_back({t, false});
            }
        }
        return out;
    }

    void Fail(const std::string& what)
    {
        if (Err.empty()) Err = what;
    }
    bool AtEnd() const { return Pos >= Tokens.size(); }
    bool AtStatementEnd() const { return AtEnd() || (!Tokens[Pos].quoted && (Tokens[Pos].text == ";" || Tokens[Pos].text == "}" || Tokens[Pos].text == "{")); }
    std::string Next()
    {
        if (AtStatementEnd()) {
            Fail("missing operand");
            return "";
        }
        return Tokens[Pos++].text;
    }
    long Number()
    {
        const std::string t = Next();
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 0);
        if (t.empty() || *end) Fail("not a number: " + t);
        return v;
    }
    void Expect(const char* what)
    {
        if (AtEnd() || Tokens[Pos].quoted || Tokens[Pos].text != what) Fail(std::string("expected ") + what);
        else ++Pos;
    }
    static void Record(Bytes& out, uint8_t code, const Bytes& body)
    {
        U8(out, code);
        U16(out, unsigned(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    static std::string Lower(std::string s)
    {
        for (char& c : s) c = char(std::tolower(uint8_t(c)));
        return s;
    }

    void PushItem(Bytes& b, const Token& t)
    {
        if (t.quoted) {
            U8(b, 0);
            Str(b, t.text);
            return;
        }
        const std::string& s = t.text;
        if (s == "true" || s == "false") {
            U8(b, 5);
            U8(b, s == "true");
        } else if (s == "null") {
            U8(b, 2);
        } else if (s == "undefined") {
            U8(b, 3);
        } else if (s.size() > 1 && s[0] == 'r' && std::isdigit(uint8_t(s[1]))) {
            U8(b, 4);
            U8(b, unsigned(std::atoi(s.c_str() + 1)));
        } else if (s.size() > 1 && s[0] == 'c' && std::isdigit(uint8_t(s[1]))) {
            const unsigned index = unsigned(std::atoi(s.c_str() + 1));
            if (index < 256) {
                U8(b, 8);
                U8(b, index);
            } else {
                U8(b, 9);
                U16(b, index);
            }
        } else if (s.rfind("f:", 0) == 0) {
            U8(b, 1);
            Float(b, std::strtof(s.c_str() + 2, nullptr));
        } else if (s.rfind("d:", 0) == 0) {
            U8(b, 6);
            Double(b, ParseDouble(s.substr(2)));
        } else {
            const double d = ParseDouble(s);
            if (std::isfinite(d) && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0 &&
                s.find_first_of(".eE") == std::string::npos && !(d == 0 && std::signbit(d))) {
                U8(b, 7);
                U32(b, uint32_t(int32_t(d)));
            } else {
                U8(b, 6);
                Double(b, d);
            }
        }
    }
    double ParseDouble(const std::string& s)
    {
        if (s == "NaN") return std::nan("");
        if (s == "Infinity") return HUGE_VAL;
        if (s == "-Infinity") return -HUGE_VAL;
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        if (s.empty() || *end) Fail("not a push item: " + s);
        return d;
    }

    // Statements up to the closing brace (or the end); jumps are resolved
    // within the block.
    Bytes Block(bool braced)
    {
        Bytes out;
        std::map<std::string, size_t> labels;
        std::vector<std::pair<size_t, std::string>> branches;  // offset field, label
        for (;;) {
            if (AtEnd()) {
                if (braced) Fail("missing }");
                break;
            }
            const Token tok = Tokens[Pos++];
            if (!tok.quoted && tok.text == ";") continue;
            if (!tok.quoted && tok.text == "}") {
                if (!braced) Fail("unexpected }");
                break;
            }
            const std::string op = Lower(tok.text);
            if (!tok.quoted && op.size() > 1 && op.back() == ':') {
                labels[tok.text.substr(0, tok.text.size() - 1)] = out.size();
                continue;
            }
            Statement(out, op, branches);
        }
        for (const auto& [field, label] : branches) {
            const auto at = labels.find(label);
            if (at == labels.end()) {
                Fail("no label " + label);
                continue;
            }
            const long offset = long(at->second) - long(field + 2);
            out[field] = uint8_t(offset);
            out[field + 1] = uint8_t(uint16_t(offset) >> 8);
        }
        return out;
    }

    void Statement(Bytes& out, const std::string& op, std::vector<std::pair<size_t, std::string>>& branches)
    {
        const auto code = ActionCodes().find(op);
        if (code != ActionCodes().end()) {
            U8(out, code->second);
            return;
        }
        Bytes b;
        if (op == "push") {
            while (!AtStatementEnd()) PushItem(b, Tokens[Pos++]);
            Record(out, 0x96, b);
        } else if (op == "gotoframe") {
            U16(b, unsigned(Number()));
            Record(out, 0x81, b);
        } else if (op == "geturl") {
            Str(b, Next());
            Str(b, Next());
            Record(out, 0x83, b);
        } else if (op == "storeregister") {
            U8(b, unsigned(Number()));
            Record(out, 0x87, b);
        } else if (op == "constantpool") {
            std::vector<std::string> items;
            while (!AtStatementEnd()) items.push_back(Tokens[Pos++].text);
            U16(b, unsigned(items.size()));
            for (const auto& s : items) Str(b, s);
            Record(out, 0x88, b);
        } else if (op == "waitforframe") {
            U16(b, unsigned(Number()));
            U8(b, unsigned(Number()));
            Record(out, 0x8A, b);
        } else if (op == "settarget" || op == "gotolabel") {
            Str(b, Next());
            Record(out, op == "settarget" ? 0x8B : 0x8C, b);
        } else if (op == "waitforframe2" || op == "geturl2") {
            U8(b, unsigned(Number()));
            Record(out, op == "waitforframe2" ? 0x8D : 0x9A, b);
        } else if (op == "gotoframe2") {
            const unsigned flags = unsigned(Number());
            U8(b, flags);
            if (flags & 2) U16(b, unsigned(Number()));
            Record(out, 0x9F, b);
        } else if (op == "call") {
            Record(out, 0x9E, b);
        } else if (op == "jump" || op == "if") {
            U8(out, op == "jump" ? 0x99 : 0x9D);
            U16(out, 2);
            branches.emplace_back(out.size(), Next());
            U16(out, 0);
        } else if (op == "function") {
            std::string name = AtStatementEnd() ? "" : Next();
            if (name == "-") name.clear();
            std::vector<std::string> params;
            while (!AtStatementEnd()) params.push_back(Next());
            Expect("{");
            const Bytes body = Block(true);
            Str(b, name);
            U16(b, unsigned(params.size()));
            for (const auto& p : params) Str(b, p);
            U16(b, unsigned(body.size()));
            Record(out, 0x9B, b);
            out.insert(out.end(), body.begin(), body.end());
        } else if (op == "function2") {
            std::string name = Next();
            if (name == "-") name.clear();
            unsigned regs = 0, flags = 0;
            std::vector<std::pair<unsigned, std::string>> params;
            while (!AtStatementEnd()) {
                const std::string t = Next();
                if (t.rfind("regs=", 0) == 0) regs = unsigned(std::strtoul(t.c_str() + 5, nullptr, 0));
                else if (t.rfind("flags=", 0) == 0) flags = unsigned(std::strtoul(t.c_str() + 6, nullptr, 0));
                else {
                    const size_t colon = t.find(':');
                    if (colon == std::string::npos) Fail("parameter without register: " + t);
                    else params.emplace_back(unsigned(std::atoi(t.c_str())), t.substr(colon + 1));
                }
            }
            Expect("{");
            const Bytes body = Block(true);
            Str(b, name);
            U16(b, unsigned(params.size()));
            U8(b, regs);
            U16(b, flags);
            for (const auto& [reg, pname] : params) {
                U8(b, reg);
                Str(b, pname);
            }
            U16(b, unsigned(body.size()));
            Record(out, 0x8E, b);
            out.insert(out.end(), body.begin(), body.end());
        } else if (op == "with") {
            Expect("{");
            const Bytes body = Block(true);
            U16(b, unsigned(body.size()));
            Record(out, 0x94, b);
            out.insert(out.end(), body.begin(), body.end());
        } else if (op == "try") {
            int reg = -1;
            std::string name;
            while (!AtStatementEnd()) {
                const std::string t = Next();
                if (t.rfind("reg=", 0) == 0) reg = std::atoi(t.c_str() + 4);
                else if (t.rfind("name=", 0) == 0) name = t.substr(5);
                else Fail("try takes reg=N or name=x: " + t);
            }
            Expect("{");
            const Bytes tryBody = Block(true);
            Bytes catchBody, finallyBody;
            bool hasCatch = false, hasFinally = false;
            if (!AtEnd() && Lower(Tokens[Pos].text) == "catch") {
                ++Pos;
                Expect("{");
                catchBody = Block(true);
                hasCatch = true;
            }
            if (!AtEnd() && Lower(Tokens[Pos].text) == "finally") {
                ++Pos;
                Expect("{");
                finallyBody = Block(true);
                hasFinally = true;
            }
            U8(b, (hasCatch ? 1 : 0) | (hasFinally ? 2 : 0) | (reg >= 0 ? 4 : 0));
            U16(b, unsigned(tryBody.size()));
            U16(b, unsigned(catchBody.size()));
            U16(b, unsigned(finallyBody.size()));
            if (reg >= 0) U8(b, unsigned(reg));
            else Str(b, name);
            Record(out, 0x8F, b);
            out.insert(out.end(), tryBody.begin(), tryBody.end());
            out.insert(out.end(), catchBody.begin(), catchBody.end());
            out.insert(out.end(), finallyBody.begin(), finallyBody.end());
        } else if (op == "raw") {
            while (!AtStatementEnd()) U8(out, unsigned(std::strtoul(Next().c_str(), nullptr, 0)));
        } else {
            Fail("unknown statement: " + op);
        }
    }

    std::vector<Token> Tokens;
    size_t Pos = 0;
    std::string Err;
};

// The byte code of the text followed by the End action; a text that does not
// assemble gives the error in *error (or aborts the program's intent: callers
// check it).
inline Bytes Code(const std::string& text, std::string* error = nullptr)
{
    Assembler a;
    Bytes out = a.Assemble(text);
    out.push_back(0);
    if (error) *error = a.Error();
    return out;
}

// One PlaceObject2: what is set is written.
struct Place {
    uint16_t depth = 1;
    int id = -1;  // no character when negative
    bool move = false;
    std::string name;
    bool hasMatrix = false;
    int32_t x = 0, y = 0;  // twips
    int clipDepth = -1;
    Bytes clipActions;  // the whole clip-actions field when not empty
};

// A list of tags: a movie's or a sprite's timeline.
class Timeline {
public:
    Timeline& Tag(unsigned code, const Bytes& body)
    {
        if (body.size() < 0x3F) {
            U16(Out, (code << 6) | unsigned(body.size()));
        } else {
            U16(Out, (code << 6) | 0x3F);
            U32(Out, uint32_t(body.size()));
        }
        Out.insert(Out.end(), body.begin(), body.end());
        return *this;
    }
    Timeline& ShowFrame()
    {
        ++Frames;
        return Tag(1, {});
    }
    // DoAction of the assembled text; a text that does not assemble is kept
    // in AsmError for the test to check.
    Timeline& Actions(const std::string& text)
    {
        std::string error;
        Bytes code = Code(text, &error);
        if (!error.empty() && AsmError.empty()) AsmError = error;
        return Tag(12, code);
    }
    Timeline& InitActions(uint16_t spriteId, const std::string& text)
    {
        std::string error;
        Bytes body;
        U16(body, spriteId);
        const Bytes code = Code(text, &error);
        if (!error.empty() && AsmError.empty()) AsmError = error;
        body.insert(body.end(), code.begin(), code.end());
        return Tag(59, body);
    }
    // ExportAssets and ImportAssets of (character id, symbol name) pairs.
    Timeline& Export(const std::vector<std::pair<uint16_t, std::string>>& symbols)
    {
        Bytes b;
        U16(b, unsigned(symbols.size()));
        for (const auto& [id, name] : symbols) {
            U16(b, id);
            Str(b, name);
        }
        return Tag(56, b);
    }
    Timeline& Import(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& symbols)
    {
        Bytes b;
        Str(b, url);
        U16(b, unsigned(symbols.size()));
        for (const auto& [id, name] : symbols) {
            U16(b, id);
            Str(b, name);
        }
        return Tag(57, b);
    }
    Timeline& BackgroundColor(uint8_t r, uint8_t g, uint8_t b) { return Tag(9, {r, g, b}); }
    Timeline& FrameLabel(const std::string& label)
    {
        Bytes b;
        Str(b, label);
        return Tag(43, b);
    }
    Timeline& Sprite(uint16_t id, const Timeline& inner)
    {
        Bytes b;
        U16(b, id);
        U16(b, inner.Frames);
        b.insert(b.end(), inner.Out.begin(), inner.Out.end());
        U16(b, 0);
        if (!inner.AsmError.empty() && AsmError.empty()) AsmError = inner.AsmError;
        return Tag(39, b);
    }
    Timeline& PlaceObject2(const Place& p)
    {
        Bytes b;
        uint8_t flags = 0;
        if (!p.clipActions.empty()) flags |= 0x80;
        if (p.clipDepth >= 0) flags |= 0x40;
        if (!p.name.empty()) flags |= 0x20;
        if (p.hasMatrix) flags |= 0x04;
        if (p.id >= 0) flags |= 0x02;
        if (p.move) flags |= 0x01;
        U8(b, flags);
        U16(b, p.depth);
        if (p.id >= 0) U16(b, unsigned(p.id));
        if (p.hasMatrix) {
            const Bytes m = TranslateMatrix(p.x, p.y);
            b.insert(b.end(), m.begin(), m.end());
        }
        if (!p.name.empty()) Str(b, p.name);
        if (p.clipDepth >= 0) U16(b, unsigned(p.clipDepth));
        b.insert(b.end(), p.clipActions.begin(), p.clipActions.end());
        return Tag(26, b);
    }
    Timeline& Place(uint16_t depth, int id, const std::string& name = "")
    {
        swfasm::Place p;
        p.depth = depth;
        p.id = id;
        p.name = name;
        return PlaceObject2(p);
    }
    Timeline& Remove(uint16_t depth)
    {
        Bytes b;
        U16(b, depth);
        return Tag(28, b);
    }
    // A filled rectangle shape (twips, solid RGB fill) under id.
    Timeline& RectShape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g,
                        uint8_t bl)
    {
        Bytes b;
        U16(b, id);
        const Bytes bounds = Rect(x0, x1, y0, y1);
        b.insert(b.end(), bounds.begin(), bounds.end());
        U8(b, 1);  // one fill style
        U8(b, 0x00);
        U8(b, r);
        U8(b, g);
        U8(b, bl);
        U8(b, 0);  // no line styles
        U8(b, 0x10);  // one fill bit, no line bits
        BitWriter s;
        s.Put(0, 1);        // style change record
        s.Put(0, 1);        // no new styles
        s.Put(0, 1);        // no line style
        s.Put(1, 1);        // fill style 1
        s.Put(0, 1);        // no fill style 0
        s.Put(1, 1);        // move to
        s.Put(31, 5);
        s.PutSigned(x0, 31);
        s.PutSigned(y0, 31);
        s.Put(1, 1);        // fill style 1 index
        const int32_t dx[4] = {x1 - x0, 0, x0 - x1, 0};
        const int32_t dy[4] = {0, y1 - y0, 0, y0 - y1};
        for (int i = 0; i < 4; ++i) {
            s.Put(1, 1);    // edge
            s.Put(1, 1);    // straight
            s.Put(17 - 2, 4);  // 17 bits per delta, the most the 4-bit field allows (num bits - 2)
            const bool vertical = dx[i] == 0;
            s.Put(0, 1);    // not a general line
            s.Put(vertical ? 1 : 0, 1);
            s.PutSigned(vertical ? dy[i] : dx[i], 17);
        }
        s.Put(0, 6);  // end of shape
        const Bytes records = s.Take();
        b.insert(b.end(), records.begin(), records.end());
        return Tag(2, b);
    }

    Bytes Out;
    unsigned Frames = 0;
    std::string AsmError;
};

// A whole uncompressed movie: header (stage in pixels, frame rate in frames
// a second) and its timeline; the frame count is the ShowFrames written
// unless given.
class Movie : public Timeline {
public:
    explicit Movie(unsigned version = 8, unsigned width = 550, unsigned height = 400, unsigned fps = 12)
        : Version(version), Width(width), Height(height), Fps(fps)
    {
    }
    Bytes Finish(int frameCount = -1) const
    {
        Bytes body = Rect(0, int32_t(Width * 20), 0, int32_t(Height * 20));
        U16(body, Fps << 8);
        U16(body, frameCount >= 0 ? unsigned(frameCount) : Frames);
        body.insert(body.end(), Out.begin(), Out.end());
        U16(body, 0);  // End
        Bytes file = {'F', 'W', 'S', uint8_t(Version)};
        U32(file, uint32_t(body.size() + 8));
        file.insert(file.end(), body.begin(), body.end());
        return file;
    }

    unsigned Version, Width, Height, Fps;
};

// The usual one-frame movie: the program in frame 1's DoAction.
inline Bytes ProgramMovie(const std::string& program, unsigned version = 8, std::string* error = nullptr)
{
    Movie m(version);
    m.Actions(program).ShowFrame();
    if (error) *error = m.AsmError;
    return m.Finish();
}

}  // namespace swfasm
