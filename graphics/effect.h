#pragma once

// Effect programs: compiled effect files (".fxc") whose techniques and passes
// the shader library compiles into GL programs when the device is created,
// and the process-wide cache that loads each file once.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/singleton.h"
#include "foundation/threads.h"

struct MOJOSHADER_effect;
struct MOJOSHADER_effectShaderContext;
struct MOJOSHADER_parseData;

namespace Rendering {

// How effects compile, link and bind their shaders. The device uses the GL
// backend; tests record the calls without a GL context.
struct EffectShaderBackend {
    const MOJOSHADER_effectShaderContext* context;
    // Links a pass's two shaders (either may be null) once and keeps the
    // program; null, with a log line, when linking fails.
    void* (*linkPass)(void* vertexShader, void* pixelShader);
};
const EffectShaderBackend* GLEffectShaderBackend();

namespace HWEffect {
struct PassProgram {
    uint32_t technique;
    uint32_t pass;
    void* program;  // null when the pass failed to link: the pass is skipped
    const MOJOSHADER_parseData* vertex;
    const MOJOSHADER_parseData* pixel;
};
// Room for six four-component registers.
struct ParamValues {
    float f[24];
};
static_assert(sizeof(ParamValues) == 96);
}  // namespace HWEffect

namespace Parameter {
using Type = uint32_t;
}
unsigned GetNumRows(Parameter::Type type);
unsigned GetNumColumns(Parameter::Type type);

class Effect {
public:
    static constexpr unsigned kMaxFloats = 24;
    static constexpr unsigned kMaxRegisters = 6;

    explicit Effect(const EffectShaderBackend* backend = GLEffectShaderBackend(), std::string name = {});
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    void Init(unsigned size, const void* bytes);

    void OnCreateDevice();
    void OnDestroyDevice();
    void OnLostDevice() {}
    void OnResetDevice() {}

    unsigned GetTechniqueHandle(unsigned index) const;
    unsigned GetTechniqueHandleByName(const char* name) const;
    // Handle 0 and unknown handles are ignored.
    void SetTechnique(unsigned handle);
    unsigned GetParameterHandle(const char* name) const;

    void Set(unsigned handle, float value);
    void Set(unsigned handle, const Mat4& value);
    void SetVector(unsigned handle, const float* four);
    void Set(unsigned handle, unsigned count, const float* values);
    void SetVectorArray(unsigned handle, const float* values, unsigned count);
    void Set(const char* semantic, float value);
    void Set(const char* semantic, const Mat4& value);
    void Set(const char* semantic, unsigned count, const float* values);
    void Set(const char*, int) {}
    void Set(unsigned, int) {}
    void SetBoolArray(unsigned, const int*, unsigned) {}
    void SetManualRegisterUpdate(unsigned, bool) {}

    // Number of passes of the current technique; 0 when the effect did not compile.
    unsigned Begin();
    // False when the pass does not exist or failed to link: draw nothing then.
    bool BeginPass(unsigned pass);
    void Commit();
    void EndPass();
    void End();

    const MOJOSHADER_effect* GetParsedEffect() const { return mEffect; }
    const std::vector<HWEffect::PassProgram>& GetPassPrograms() const { return mPassPrograms; }
    const std::vector<HWEffect::ParamValues>& GetParamValues() const { return mParamValues; }
    unsigned GetCurrentTechnique() const { return mCurrentTechnique; }
    unsigned GetCurrentPass() const { return mCurrentPass; }
    const HWEffect::PassProgram* GetCurrentPassProgram() const { return mCurrentPassProgram; }
    size_t GetFileSize() const { return mFileBytes.size(); }

private:
    float* Block(unsigned handle);
    unsigned HandleBySemantic(const char* semantic) const;
    void Write(unsigned handle, const float* values, unsigned count);
    void CopyValuesIn();

    const EffectShaderBackend* mBackend;
    std::string mName;
    MOJOSHADER_effect* mEffect = nullptr;
    std::vector<HWEffect::PassProgram> mPassPrograms;
    std::vector<HWEffect::ParamValues> mParamValues;
    unsigned mCurrentTechnique = 0;
    unsigned mCurrentPass = 0;
    HWEffect::PassProgram* mCurrentPassProgram = nullptr;
    std::vector<unsigned char> mFileBytes;
    // Filled by the shader library with each pass's render states; unused here.
    std::vector<unsigned char> mStateChanges;
    bool mBegun = false;
};

class EffectManager : public cSingleton<EffectManager> {
public:
    struct EffectData {
        int mRefCount;
        Effect* mEffect;
    };

    explicit EffectManager(const EffectShaderBackend* backend = GLEffectShaderBackend());
    virtual ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    uint32_t Load(const char* path, bool reload);
    void Unload(unsigned key);
    Effect* GetEffect(unsigned key);
    // Deletes the effects retired before the previous call.
    void FrameOver();

    size_t GetRetiredCount();

private:
    void Retire(Effect* effect);
    Effect* Create(const char* path);

    const EffectShaderBackend* mBackend;
    std::map<uint32_t, EffectData> mEffects;
    int mRetireIndex = 0;
    cCriticalSection mMapLock;
    cCriticalSection mRetireLock;
    std::vector<Effect*> mRetired[2];
};

}  // namespace Rendering
