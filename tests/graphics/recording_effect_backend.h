#pragma once

// A shader backend for effects that needs no GL: shaders are parsed, never
// compiled for a GPU, and uniforms land in register files a test can read.
#define MOJOSHADER_EFFECT_SUPPORT
#include <mojoshader.h>
#include <mojoshader_effects.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "graphics/effect.h"

namespace gfxtest {

// The backend's callbacks take no context, so the recording lives here.
struct Recording {
    float vsf[256 * 4];
    float psf[224 * 4];
    int vsi[64], psi[64];
    unsigned char vsb[32], psb[32];
    std::vector<std::pair<void*, void*>> binds;
    std::vector<void*> shaders;  // live
    int links = 0;
    bool failLinks = false;

    void Clear(float fill)
    {
        std::fill(std::begin(vsf), std::end(vsf), fill);
        std::fill(std::begin(psf), std::end(psf), fill);
        binds.clear();
    }
};
inline Recording gRec;

struct FakeShader {
    const MOJOSHADER_parseData* parse;
};

inline void* Compile(const char* mainfn, const unsigned char* tokens, const unsigned int size, const MOJOSHADER_swizzle* sw,
              const unsigned int swc, const MOJOSHADER_samplerMap* sm, const unsigned int smc)
{
    const MOJOSHADER_parseData* pd =
        MOJOSHADER_parse(MOJOSHADER_PROFILE_GLSL, mainfn, tokens, size, sw, swc, sm, smc, nullptr, nullptr, nullptr);
    if (pd->error_count) {
        MOJOSHADER_freeParseData(pd);
        return nullptr;
    }
    FakeShader* s = new FakeShader{pd};
    gRec.shaders.push_back(s);
    return s;
}
inline void AddRef(void*) {}
inline void Delete(void* shader)
{
    if (!shader) return;
    auto* s = static_cast<FakeShader*>(shader);
    gRec.shaders.erase(std::remove(gRec.shaders.begin(), gRec.shaders.end(), shader), gRec.shaders.end());
    MOJOSHADER_freeParseData(s->parse);
    delete s;
}
inline MOJOSHADER_parseData* ParseData(void* shader)
{
    return const_cast<MOJOSHADER_parseData*>(static_cast<FakeShader*>(shader)->parse);
}
inline void Bind(void* v, void* p)
{
    gRec.binds.emplace_back(v, p);
}
inline void Bound(void** v, void** p)
{
    *v = gRec.binds.empty() ? nullptr : gRec.binds.back().first;
    *p = gRec.binds.empty() ? nullptr : gRec.binds.back().second;
}
inline void Map(float** vsf, int** vsi, unsigned char** vsb, float** psf, int** psi, unsigned char** psb)
{
    *vsf = gRec.vsf;
    *vsi = gRec.vsi;
    *vsb = gRec.vsb;
    *psf = gRec.psf;
    *psi = gRec.psi;
    *psb = gRec.psb;
}
inline void Unmap() {}
inline const char* Error()
{
    return "recorded";
}
inline void* Link(void* v, void* p)
{
    ++gRec.links;
    return gRec.failLinks ? nullptr : (v ? v : p);
}

inline void* Alloc(int bytes, void*)
{
    return std::malloc(size_t(bytes));
}
inline void Free(void* p, void*)
{
    std::free(p);
}

inline const MOJOSHADER_effectShaderContext kContext = {Compile, AddRef, Delete, ParseData, Bind, Bound, Map, Unmap, Error,
                                                 Alloc,   Free,   nullptr};
inline const Rendering::EffectShaderBackend kRecordingBackend = {&kContext, Link};


}  // namespace gfxtest
