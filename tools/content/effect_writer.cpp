#include "tools/content/effect_writer.h"

#include <mojoshader.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <utility>

namespace fxwriter {

namespace {

constexpr uint32_t kEffectTag = 0xFEFF0901u;
// Pass state types that name a pass's shaders.
constexpr uint32_t kVertexShaderState = 146;
constexpr uint32_t kPixelShaderState = 147;

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

void Pad4(std::vector<uint8_t>& out)
{
    while (out.size() % 4) out.push_back(0);
}

// The block of strings, types and values that the records point into; offsets
// count from its start. Offset 0 holds an empty string, so 0 means "none".
class DataBlock {
public:
    DataBlock() { Put32(mBytes, 0); }

    uint32_t String(const std::string& s)
    {
        if (s.empty()) return 0;
        uint32_t at = uint32_t(mBytes.size());
        Put32(mBytes, uint32_t(s.size() + 1));
        mBytes.insert(mBytes.end(), s.begin(), s.end());
        mBytes.push_back(0);
        Pad4(mBytes);
        return at;
    }
    uint32_t NumericType(const std::string& name, const std::string& semantic, Class cls, Type type, uint32_t rows,
                         uint32_t columns, uint32_t elements)
    {
        uint32_t n = String(name), s = String(semantic);
        uint32_t at = uint32_t(mBytes.size());
        for (uint32_t v : {uint32_t(type), uint32_t(cls), n, s, elements, columns, rows}) Put32(mBytes, v);
        return at;
    }
    uint32_t ObjectType(const std::string& name, Type type)
    {
        uint32_t n = String(name);
        uint32_t at = uint32_t(mBytes.size());
        for (uint32_t v : {uint32_t(type), uint32_t(kObject), n, 0u, 0u}) Put32(mBytes, v);
        return at;
    }
    uint32_t Words(const std::vector<uint32_t>& words)
    {
        uint32_t at = uint32_t(mBytes.size());
        for (uint32_t v : words) Put32(mBytes, v);
        return at;
    }
    uint32_t Floats(const std::vector<float>& values)
    {
        uint32_t at = uint32_t(mBytes.size());
        for (float f : values) PutFloat(mBytes, f);
        return at;
    }
    std::vector<uint8_t> mBytes;
};

// Usage codes of declarations, by the names the assembly uses.
int UsageCode(const std::string& name)
{
    static const char* const kNames[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                         "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                         "color",    "fog",         "depth",        "sample"};
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (name == kNames[i]) return i;
    return -1;
}

// The assembler leaves the usage of pixel shader input declarations at 0
// (position); the runtime then pairs them with no vertex output. Writes the
// usage and index each "dcl_<usage><index> vN" line names into its token.
void PatchPixelInputUsages(const std::string& source, std::vector<uint8_t>& code)
{
    std::vector<std::pair<int, int>> usages;  // in declaration order
    size_t at = 0;
    while ((at = source.find("dcl_", at)) != std::string::npos) {
        size_t end = at + 4;
        while (end < source.size() && std::isalpha(static_cast<unsigned char>(source[end]))) ++end;
        std::string name = source.substr(at + 4, end - at - 4);
        int index = 0;
        while (end < source.size() && std::isdigit(static_cast<unsigned char>(source[end])))
            index = index * 10 + (source[end++] - '0');
        while (end < source.size() && source[end] == ' ') ++end;
        if (end < source.size() && source[end] == 'v' && UsageCode(name) >= 0)
            usages.emplace_back(UsageCode(name), index);
        at = end;
    }
    auto word = [&code](size_t i) {
        return uint32_t(code[4 * i]) | uint32_t(code[4 * i + 1]) << 8 | uint32_t(code[4 * i + 2]) << 16 |
               uint32_t(code[4 * i + 3]) << 24;
    };
    const size_t words = code.size() / 4;
    size_t next = 0;
    for (size_t i = 1; i < words;) {
        uint32_t token = word(i);
        if ((token & 0xFFFF) == 0xFFFF) break;  // end
        if ((token & 0xFFFF) == 0xFFFE) {       // comment
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        uint32_t length = (token >> 24) & 0xF;
        if ((token & 0xFFFF) == 0x1F && i + 2 < words) {  // dcl
            uint32_t dest = word(i + 2);
            uint32_t regType = ((dest >> 28) & 0x7) | ((dest >> 8) & 0x18);
            if (regType == 1 && next < usages.size()) {  // input register
                uint32_t usage = 0x80000000u | uint32_t(usages[next].first) | uint32_t(usages[next].second) << 16;
                for (int b = 0; b < 4; ++b) code[4 * (i + 1) + size_t(b)] = uint8_t(usage >> (8 * b));
                ++next;
            }
        }
        i += 1 + length;
    }
}

}  // namespace

bool Assemble(const Shader& shader, std::vector<uint8_t>& bytecode, std::string& error)
{
    std::vector<MOJOSHADER_symbol> symbols(shader.symbols.size());
    for (size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& s = shader.symbols[i];
        MOJOSHADER_symbol& m = symbols[i];
        std::memset(&m, 0, sizeof m);
        m.name = s.name.c_str();
        m.register_set = MOJOSHADER_symbolRegisterSet(s.set);
        m.register_index = s.index;
        m.register_count = s.count;
        m.info.parameter_class = MOJOSHADER_symbolClass(s.cls);
        m.info.parameter_type = MOJOSHADER_symbolType(s.type);
        m.info.rows = s.rows;
        m.info.columns = s.columns;
    }
    const MOJOSHADER_parseData* pd =
        MOJOSHADER_assemble("effect", shader.source.c_str(), unsigned(shader.source.size()), nullptr, 0,
                            symbols.data(), unsigned(symbols.size()), nullptr, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
    bool ok = pd && pd->error_count == 0 && pd->output && pd->output_len > 0;
    if (ok) {
        bytecode.assign(pd->output, pd->output + pd->output_len);
        if (shader.source.compare(0, 4, "ps_3") == 0) PatchPixelInputUsages(shader.source, bytecode);
    } else {
        error = pd && pd->error_count > 0 ? pd->errors[0].error : "assembly failed";
        if (pd && pd->error_count > 0 && pd->errors[0].error_position >= 0)
            error += " (line " + std::to_string(pd->errors[0].error_position) + ")";
    }
    if (pd) MOJOSHADER_freeParseData(pd);
    return ok;
}

bool Write(const Effect& effect, std::vector<uint8_t>& out, std::string& error)
{
    DataBlock data;
    std::vector<uint8_t> records;

    uint32_t objectCount = 1;  // object 0 stays unused
    for (const Technique& t : effect.techniques) objectCount += uint32_t(2 * t.passes.size());

    Put32(records, uint32_t(effect.params.size()));
    Put32(records, uint32_t(effect.techniques.size()));
    Put32(records, 0);
    Put32(records, objectCount);

    for (const Param& p : effect.params) {
        uint32_t type, value;
        if (p.cls == kObject) {
            type = data.ObjectType(p.name, p.type);
            // A sampler carries a state count (none here); other objects an index.
            value = data.Words({0u});
        } else {
            type = data.NumericType(p.name, p.semantic, p.cls, p.type, p.rows, p.columns, p.elements);
            std::vector<float> v = p.initial;
            v.resize(size_t(p.rows) * p.columns * (p.elements ? p.elements : 1), 0.0f);
            value = data.Floats(v);
        }
        for (uint32_t w : {type, value, 0u, 0u}) Put32(records, w);
    }

    struct LargeObject {
        uint32_t technique, pass, state;
        std::vector<uint8_t> bytes;
    };
    std::vector<LargeObject> large;
    uint32_t nextObject = 1;
    for (uint32_t ti = 0; ti < effect.techniques.size(); ++ti) {
        const Technique& t = effect.techniques[ti];
        Put32(records, data.String(t.name));
        Put32(records, 0);
        Put32(records, uint32_t(t.passes.size()));
        for (uint32_t pi = 0; pi < t.passes.size(); ++pi) {
            const Pass& p = t.passes[pi];
            Put32(records, data.String(p.name));
            Put32(records, 0);
            Put32(records, 2);
            const Shader* shaders[2] = {&p.vertex, &p.pixel};
            for (uint32_t si = 0; si < 2; ++si) {
                uint32_t object = nextObject++;
                uint32_t type = data.ObjectType("", si == 0 ? kVertexShader : kPixelShader);
                uint32_t value = data.Words({object});
                for (uint32_t w : {si == 0 ? kVertexShaderState : kPixelShaderState, 0u, type, value})
                    Put32(records, w);
                LargeObject lo{ti, pi, si, {}};
                if (!Assemble(*shaders[si], lo.bytes, error)) {
                    error = t.name + "/" + p.name + (si == 0 ? " vertex: " : " pixel: ") + error;
                    return false;
                }
                large.push_back(std::move(lo));
            }
        }
    }

    Put32(records, 0);  // no small objects
    Put32(records, uint32_t(large.size()));
    for (const LargeObject& lo : large) {
        for (uint32_t w : {lo.technique, lo.pass, 0u, lo.state, 0u, uint32_t(lo.bytes.size())}) Put32(records, w);
        records.insert(records.end(), lo.bytes.begin(), lo.bytes.end());
        Pad4(records);
    }

    out.clear();
    Put32(out, kEffectTag);
    Put32(out, uint32_t(data.mBytes.size()));
    out.insert(out.end(), data.mBytes.begin(), data.mBytes.end());
    out.insert(out.end(), records.begin(), records.end());
    return true;
}

Param MatrixParam(const char* name, const char* semantic)
{
    Param p;
    p.name = name;
    p.semantic = semantic ? semantic : "";
    p.cls = kMatrixRows;
    p.rows = 4;
    p.columns = 4;
    return p;
}

Param VectorParam(const char* name, const char* semantic, std::vector<float> initial)
{
    Param p;
    p.name = name;
    p.semantic = semantic ? semantic : "";
    p.initial = std::move(initial);
    return p;
}

Param SamplerParam(const char* name)
{
    Param p;
    p.name = name;
    p.cls = kObject;
    p.type = kSampler2D;
    p.rows = p.columns = 1;
    return p;
}

Symbol MatrixSymbol(const char* name, uint32_t reg)
{
    return Symbol{name, kRegFloat4, reg, 4, kMatrixRows, kFloat, 4, 4};
}

Symbol VectorSymbol(const char* name, uint32_t reg, uint32_t count)
{
    return Symbol{name, kRegFloat4, reg, count, kVector, kFloat, 1, 4};
}

Symbol SamplerSymbol(const char* name, uint32_t reg)
{
    return Symbol{name, kRegSampler, reg, 1, kObject, kSampler2D, 1, 1};
}

}  // namespace fxwriter
