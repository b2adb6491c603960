#pragma once

// Writes compiled effect files (".fxc") from shader assembly: each pass's
// vertex and pixel shader is assembled to shader model 3 bytecode and wrapped,
// with the effect's parameters and techniques, in the effect container the
// shader library's effect reader takes. Used by the tests and by
// make_effects_main.cpp, which writes the standard effects under data/bootstrap/shaders.

#include <cstdint>
#include <string>
#include <vector>

namespace fxwriter {

// Parameter classes and types as the container stores them.
enum Class : uint32_t { kScalar = 0, kVector = 1, kMatrixRows = 2, kMatrixColumns = 3, kObject = 4 };
enum Type : uint32_t {
    kBool = 1,
    kInt = 2,
    kFloat = 3,
    kTexture = 5,
    kSampler2D = 12,
    kPixelShader = 15,
    kVertexShader = 16,
};
// Register sets of a shader's constant table.
enum RegisterSet : uint32_t { kRegBool = 0, kRegInt4 = 1, kRegFloat4 = 2, kRegSampler = 3 };

struct Param {
    std::string name;
    std::string semantic;  // empty: none
    Class cls = kVector;
    Type type = kFloat;
    uint32_t rows = 1;
    uint32_t columns = 4;
    uint32_t elements = 0;  // 0: not an array
    std::vector<float> initial;  // rows * columns * max(1, elements) floats, zero when empty
};

// One entry of a shader's constant table; its name must match a parameter.
struct Symbol {
    std::string name;
    RegisterSet set = kRegFloat4;
    uint32_t index = 0;
    uint32_t count = 1;
    Class cls = kVector;
    Type type = kFloat;
    uint32_t rows = 1;
    uint32_t columns = 4;
};

struct Shader {
    std::string source;  // assembly, starting with its version line
    std::vector<Symbol> symbols;
};

struct Pass {
    std::string name;
    Shader vertex;
    Shader pixel;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

struct Effect {
    std::vector<Param> params;
    std::vector<Technique> techniques;
};

// Assembles one shader with its constant table; false with `error` set.
bool Assemble(const Shader& shader, std::vector<uint8_t>& bytecode, std::string& error);

// The whole container; false with `error` set when a shader fails to assemble.
bool Write(const Effect& effect, std::vector<uint8_t>& out, std::string& error);

// Common building blocks.
Param MatrixParam(const char* name, const char* semantic);
Param VectorParam(const char* name, const char* semantic, std::vector<float> initial = {});
Param SamplerParam(const char* name);
Symbol MatrixSymbol(const char* name, uint32_t reg);
Symbol VectorSymbol(const char* name, uint32_t reg, uint32_t count = 1);
Symbol SamplerSymbol(const char* name, uint32_t reg);

}  // namespace fxwriter
