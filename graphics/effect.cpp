#define MOJOSHADER_EFFECT_SUPPORT
#include "graphics/effect.h"

#include <mojoshader.h>
#include <mojoshader_effects.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/file_util.h"
#include "graphics/data_file.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "graphics/device.h"

namespace Rendering {

namespace {

// Vertex colours are stored blue, green, red, alpha: exchange red and blue.
const MOJOSHADER_swizzle kColourSwizzle = {MOJOSHADER_USAGE_COLOR, 0, {2, 1, 0, 3}};

// Pass state types naming a pass's vertex and pixel shader.
constexpr unsigned kVertexShaderState = MOJOSHADER_RS_VERTEXSHADER;
constexpr unsigned kPixelShaderState = MOJOSHADER_RS_PIXELSHADER;

// ---- The GL backend: every call goes to the shader library's GL layer. ----

struct LinkedPair {
    void* vertex;
    void* pixel;
    MOJOSHADER_glProgram* program;  // null: linking failed, not retried
};
// Programs live as long as both of their shaders.
std::vector<LinkedPair> gLinked;
void* gBoundVertex = nullptr;
void* gBoundPixel = nullptr;

MOJOSHADER_glProgram* LinkOnce(void* vertex, void* pixel)
{
    for (const LinkedPair& p : gLinked)
        if (p.vertex == vertex && p.pixel == pixel) return p.program;
    MOJOSHADER_glProgram* program = MOJOSHADER_glLinkProgram(static_cast<MOJOSHADER_glShader*>(vertex),
                                                             static_cast<MOJOSHADER_glShader*>(pixel));
    if (!program) db::Log(db::GAME_ID, "Effect pass failed to link: %s", MOJOSHADER_glGetError());
    gLinked.push_back(LinkedPair{vertex, pixel, program});
    return program;
}

void* GLCompileShader(const char*, const unsigned char* tokens, const unsigned int size,
                      const MOJOSHADER_swizzle* swizzles, const unsigned int swizzleCount,
                      const MOJOSHADER_samplerMap* samplers, const unsigned int samplerCount)
{
    // The colour swizzle is meant for vertex inputs; the library would apply
    // it to pixel shader colour inputs too and turn the colour back.
    const bool pixel = size >= 4 && tokens[2] == 0xFF && tokens[3] == 0xFF;
    MOJOSHADER_glShader* shader = MOJOSHADER_glCompileShader(tokens, size, pixel ? nullptr : swizzles,
                                                             pixel ? 0 : swizzleCount, samplers, samplerCount);
    if (!shader) db::Log(db::GAME_ID, "Effect shader failed to compile: %s", MOJOSHADER_glGetError());
    return shader;
}

void GLShaderAddRef(void* shader)
{
    MOJOSHADER_glShaderAddRef(static_cast<MOJOSHADER_glShader*>(shader));
}

void GLDeleteShader(void* shader)
{
    // Shaders that failed to compile are "deleted" too.
    if (!shader) return;
    auto uses = [shader](const LinkedPair& p) { return p.vertex == shader || p.pixel == shader; };
    for (const LinkedPair& p : gLinked) {
        if (!uses(p) || !p.program) continue;
        if (QGraphics::CurrentShaderProgram == p.program) QGraphics::CurrentShaderProgram = nullptr;
        MOJOSHADER_glDeleteProgram(p.program);
    }
    gLinked.erase(std::remove_if(gLinked.begin(), gLinked.end(), uses), gLinked.end());
    if (gBoundVertex == shader) gBoundVertex = nullptr;
    if (gBoundPixel == shader) gBoundPixel = nullptr;
    MOJOSHADER_glDeleteShader(static_cast<MOJOSHADER_glShader*>(shader));
}

MOJOSHADER_parseData* GLGetParseData(void* shader)
{
    return const_cast<MOJOSHADER_parseData*>(
        MOJOSHADER_glGetShaderParseData(static_cast<MOJOSHADER_glShader*>(shader)));
}

void GLBindShaders(void* vertex, void* pixel)
{
    gBoundVertex = vertex;
    gBoundPixel = pixel;
    MOJOSHADER_glProgram* program = (vertex || pixel) ? LinkOnce(vertex, pixel) : nullptr;
    MOJOSHADER_glBindProgram(program);
    QGraphics::CurrentShaderProgram = program;
}

void GLGetBoundShaders(void** vertex, void** pixel)
{
    *vertex = gBoundVertex;
    *pixel = gBoundPixel;
}

void GLMapUniforms(float** vsf, int** vsi, unsigned char** vsb, float** psf, int** psi, unsigned char** psb)
{
    MOJOSHADER_glMapUniformBufferMemory(vsf, vsi, vsb, psf, psi, psb);
}

void GLUnmapUniforms()
{
    MOJOSHADER_glUnmapUniformBufferMemory();
}

const char* GLGetError()
{
    return MOJOSHADER_glGetError();
}

void* GLLinkPass(void* vertex, void* pixel)
{
    return LinkOnce(vertex, pixel);
}

const MOJOSHADER_effectShaderContext kGLContext = {
    GLCompileShader, GLShaderAddRef, GLDeleteShader,  GLGetParseData,     GLBindShaders,
    GLGetBoundShaders, GLMapUniforms, GLUnmapUniforms, GLGetError,
    QGraphics::MojoShaderMalloc, QGraphics::MojoShaderFree, nullptr,
};
const EffectShaderBackend kGLBackend = {&kGLContext, GLLinkPass};

bool IsNumeric(const MOJOSHADER_effectValue& v)
{
    switch (v.type.parameter_class) {
    case MOJOSHADER_SYMCLASS_SCALAR:
    case MOJOSHADER_SYMCLASS_VECTOR:
    case MOJOSHADER_SYMCLASS_MATRIX_ROWS:
    case MOJOSHADER_SYMCLASS_MATRIX_COLUMNS:
        return v.type.parameter_type == MOJOSHADER_SYMTYPE_FLOAT;
    default:
        return false;
    }
}

// The shader object a pass state names, or null.
void* PassShader(const MOJOSHADER_effect* fx, const MOJOSHADER_effectPass& pass, unsigned stateType)
{
    for (unsigned s = 0; s < pass.state_count; ++s) {
        const MOJOSHADER_effectState& st = pass.states[s];
        if (unsigned(st.type) != stateType || st.value.value_count < 1 || !st.value.valuesI) continue;
        int index = st.value.valuesI[0];
        if (index < 0 || index >= fx->object_count) return nullptr;
        const MOJOSHADER_effectObject& object = fx->objects[index];
        bool isShader = object.type == MOJOSHADER_SYMTYPE_VERTEXSHADER || object.type == MOJOSHADER_SYMTYPE_PIXELSHADER;
        if (!isShader || object.shader.is_preshader) return nullptr;
        return object.shader.shader;
    }
    return nullptr;
}

}  // namespace

const EffectShaderBackend* GLEffectShaderBackend()
{
    return &kGLBackend;
}

unsigned GetNumRows(Parameter::Type type)
{
    if (type > 41) return 0;
    unsigned code = type % 21;
    if (code <= 12) return 1;
    return code <= 16 ? 3 : 4;
}

unsigned GetNumColumns(Parameter::Type type)
{
    if (type > 41) return 0;
    unsigned code = type % 21;
    if (code == 0) return 1;
    if (code <= 12) return (code - 1) % 4 + 1;
    return (code - 13) % 4 + 1;
}

// ---- Effect ----

Effect::Effect(const EffectShaderBackend* backend, std::string name)
    : mBackend(backend ? backend : GLEffectShaderBackend()), mName(std::move(name))
{
}

Effect::~Effect()
{
    OnDestroyDevice();
}

void Effect::Init(unsigned size, const void* bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (p && size)
        mFileBytes.assign(p, p + size);
    else
        mFileBytes.clear();
}

void Effect::OnCreateDevice()
{
    OnDestroyDevice();
    if (mFileBytes.empty()) {
        db::Log(db::GAME_ID, "Effect %s has no data", mName.c_str());
        return;
    }
    MOJOSHADER_effect* fx = MOJOSHADER_compileEffect(mFileBytes.data(), unsigned(mFileBytes.size()), &kColourSwizzle,
                                                     1, nullptr, 0, mBackend->context);
    if (!fx) {
        db::Log(db::GAME_ID, "Effect %s could not be read", mName.c_str());
        return;
    }
    if (fx->error_count > 0) {
        for (int i = 0; i < fx->error_count; ++i)
            db::Log(db::GAME_ID, "Effect %s: %s", mName.c_str(), fx->errors[i].error ? fx->errors[i].error : "error");
        // Files the library cannot read at all give its static error effect,
        // which has no allocator and must not be deleted.
        if (fx->ctx.f) MOJOSHADER_deleteEffect(fx);
        return;
    }
    mEffect = fx;
    mStateChanges.assign(sizeof(MOJOSHADER_effectStateChanges), 0);
    mParamValues.assign(size_t(std::max(fx->param_count, 0)), HWEffect::ParamValues{});
    for (int i = 0; i < fx->param_count; ++i) {
        const MOJOSHADER_effectValue& v = fx->params[i].value;
        if (IsNumeric(v) && v.value_count > kMaxFloats)
            db::Log(db::GAME_ID, "Effect %s: parameter %s needs %u registers; only %u are set", mName.c_str(),
                    v.name ? v.name : "?", (v.value_count + 3) / 4, kMaxRegisters);
    }
    for (int t = 0; t < fx->technique_count; ++t) {
        const MOJOSHADER_effectTechnique& tech = fx->techniques[t];
        for (unsigned p = 0; p < tech.pass_count; ++p) {
            void* vs = PassShader(fx, tech.passes[p], kVertexShaderState);
            void* ps = PassShader(fx, tech.passes[p], kPixelShaderState);
            void* program = (vs || ps) ? mBackend->linkPass(vs, ps) : nullptr;
            if (!program)
                db::Log(db::GAME_ID, "Effect %s: pass %u of technique %s is skipped", mName.c_str(), p,
                        tech.name ? tech.name : "?");
            const MOJOSHADER_effectShaderContext* c = mBackend->context;
            mPassPrograms.push_back(HWEffect::PassProgram{uint32_t(t), p, program, vs ? c->getParseData(vs) : nullptr,
                                                          ps ? c->getParseData(ps) : nullptr});
        }
    }
}

void Effect::OnDestroyDevice()
{
    if (mBegun) End();
    mCurrentPassProgram = nullptr;
    mPassPrograms.clear();
    mParamValues.clear();
    mCurrentTechnique = 0;
    mCurrentPass = 0;
    if (mEffect) {
        MOJOSHADER_deleteEffect(mEffect);
        mEffect = nullptr;
    }
}

unsigned Effect::GetTechniqueHandle(unsigned index) const
{
    return mEffect && index < unsigned(mEffect->technique_count) ? index + 1 : 0;
}

unsigned Effect::GetTechniqueHandleByName(const char* name) const
{
    if (!mEffect || !name) return 0;
    for (int i = 0; i < mEffect->technique_count; ++i) {
        const char* n = mEffect->techniques[i].name;
        if (n && std::strcmp(n, name) == 0) return unsigned(i) + 1;
    }
    return 0;
}

void Effect::SetTechnique(unsigned handle)
{
    if (!mEffect || handle == 0 || handle > unsigned(mEffect->technique_count)) return;
    mCurrentTechnique = handle - 1;
    MOJOSHADER_effectSetTechnique(mEffect, &mEffect->techniques[mCurrentTechnique]);
}

unsigned Effect::GetParameterHandle(const char* name) const
{
    if (!mEffect || !name) return 0;
    for (int i = 0; i < mEffect->param_count; ++i) {
        const char* n = mEffect->params[i].value.name;
        if (n && std::strcmp(n, name) == 0) return unsigned(i) + 1;
    }
    return HandleBySemantic(name);
}

unsigned Effect::HandleBySemantic(const char* semantic) const
{
    if (!mEffect || !semantic) return 0;
    for (int i = 0; i < mEffect->param_count; ++i) {
        const char* s = mEffect->params[i].value.semantic;
        if (s && std::strcmp(s, semantic) == 0) return unsigned(i) + 1;
    }
    return 0;
}

float* Effect::Block(unsigned handle)
{
    if (handle == 0 || handle > mParamValues.size()) return nullptr;
    return mParamValues[handle - 1].f;
}

void Effect::Write(unsigned handle, const float* values, unsigned count)
{
    float* block = Block(handle);
    if (!block || !values) return;
    if (count > kMaxFloats) {
        db::Log(db::GAME_ID, "Effect %s: %u values for one parameter; only %u are kept", mName.c_str(), count, kMaxFloats);
        count = kMaxFloats;
    }
    std::memcpy(block, values, count * sizeof(float));
}

void Effect::Set(unsigned handle, float value)
{
    Write(handle, &value, 1);
}

void Effect::Set(unsigned handle, const Mat4& value)
{
    Write(handle, value.m, 16);
}

void Effect::SetVector(unsigned handle, const float* four)
{
    Write(handle, four, 4);
}

void Effect::Set(unsigned handle, unsigned count, const float* values)
{
    Write(handle, values, count);
}

void Effect::SetVectorArray(unsigned handle, const float* values, unsigned count)
{
    Write(handle, values, count);
}

void Effect::Set(const char* semantic, float value)
{
    Set(HandleBySemantic(semantic), value);
}

void Effect::Set(const char* semantic, const Mat4& value)
{
    Set(HandleBySemantic(semantic), value);
}

void Effect::Set(const char* semantic, unsigned count, const float* values)
{
    Set(HandleBySemantic(semantic), count, values);
}

unsigned Effect::Begin()
{
    if (!mEffect) return 0;
    unsigned passes = 0;
    MOJOSHADER_effectBegin(mEffect, &passes, 0,
                           reinterpret_cast<MOJOSHADER_effectStateChanges*>(mStateChanges.data()));
    mBegun = true;
    return passes;
}

void Effect::CopyValuesIn()
{
    for (int i = 0; i < mEffect->param_count; ++i) {
        const MOJOSHADER_effectParam& param = mEffect->params[i];
        if (!IsNumeric(param.value)) continue;
        // Never past the parameter's own storage, nor past our block.
        unsigned bytes = std::min<unsigned>(param.value.value_count, kMaxFloats) * unsigned(sizeof(float));
        MOJOSHADER_effectSetRawValueHandle(&param, mParamValues[size_t(i)].f, 0, bytes);
    }
}

bool Effect::BeginPass(unsigned pass)
{
    mCurrentPass = pass;
    if (!mEffect || !mBegun) return false;
    HWEffect::PassProgram* found = nullptr;
    for (HWEffect::PassProgram& p : mPassPrograms) {
        if (p.technique == mCurrentTechnique && p.pass == pass) {
            found = &p;
            break;
        }
    }
    if (!found) return false;
    if (mCurrentPassProgram) MOJOSHADER_effectEndPass(mEffect);
    mCurrentPassProgram = nullptr;
    if (!found->program) return false;
    mCurrentPassProgram = found;
    CopyValuesIn();
    MOJOSHADER_effectBeginPass(mEffect, pass);
    return true;
}

void Effect::Commit()
{
    if (!mEffect || !mCurrentPassProgram) return;
    CopyValuesIn();
    MOJOSHADER_effectCommitChanges(mEffect);
}

void Effect::EndPass()
{
    if (mEffect && mCurrentPassProgram) MOJOSHADER_effectEndPass(mEffect);
    mCurrentPassProgram = nullptr;
    QGraphics::CurrentShaderProgram = nullptr;
}

void Effect::End()
{
    if (mCurrentPassProgram) EndPass();
    if (mEffect && mBegun) MOJOSHADER_effectEnd(mEffect);
    mBegun = false;
    // Bind no program.
    if (mEffect) mBackend->context->bindShaders(nullptr, nullptr);
}

// ---- EffectManager ----

EffectManager::EffectManager(const EffectShaderBackend* backend) : mBackend(backend) {}

EffectManager::~EffectManager()
{
    CriticalRegion map(&mMapLock);
    CriticalRegion retire(&mRetireLock);
    for (auto& list : mRetired) {
        for (Effect* e : list) delete e;
        list.clear();
    }
    for (auto& [key, data] : mEffects) delete data.mEffect;
    mEffects.clear();
}

Effect* EffectManager::Create(const char* path)
{
    Effect* effect = new Effect(mBackend, path);
    std::vector<unsigned char> bytes;
    if (QGraphics::ReadDataFile(path, bytes))
        effect->Init(unsigned(bytes.size()), bytes.data());
    else
        db::Log(db::GAME_ID, "Effect file %s could not be read", path);
    return effect;
}

void EffectManager::Retire(Effect* effect)
{
    CriticalRegion retire(&mRetireLock);
    mRetired[mRetireIndex].push_back(effect);
}

uint32_t EffectManager::Load(const char* path, bool reload)
{
    if (!path) return 0;
    uint32_t key = Util::HashI(path);
    CriticalRegion map(&mMapLock);
    auto it = mEffects.find(key);
    if (it != mEffects.end()) {
        if (reload) {
            Retire(it->second.mEffect);
            it->second.mEffect = Create(path);
        } else {
            ++it->second.mRefCount;
        }
        return key;
    }
    mEffects.emplace(key, EffectData{1, Create(path)});
    return key;
}

void EffectManager::Unload(unsigned key)
{
    CriticalRegion map(&mMapLock);
    auto it = mEffects.find(key);
    if (it == mEffects.end()) return;
    if (--it->second.mRefCount > 0) return;
    Retire(it->second.mEffect);
    mEffects.erase(it);
}

Effect* EffectManager::GetEffect(unsigned key)
{
    CriticalRegion map(&mMapLock);
    auto it = mEffects.find(key);
    return it == mEffects.end() ? nullptr : it->second.mEffect;
}

void EffectManager::FrameOver()
{
    CriticalRegion retire(&mRetireLock);
    mRetireIndex ^= 1;
    for (Effect* e : mRetired[mRetireIndex]) delete e;
    mRetired[mRetireIndex].clear();
}

size_t EffectManager::GetRetiredCount()
{
    CriticalRegion retire(&mRetireLock);
    return mRetired[0].size() + mRetired[1].size();
}

}  // namespace Rendering
