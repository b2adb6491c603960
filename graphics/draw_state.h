#pragma once

// The low end of the drawing layer: vertex types bound to the effect's
// shaders, the streaming batch the primitive submitters queue triangles in,
// and the texture, blend, test, depth, clear and viewport state around it.

#include <cstdint>

#include "foundation/colour.h"
#include "foundation/maths.h"
#include "graphics/gl_functions.h"
#include "graphics/vertex_types.h"

class HWTexture;
struct MOJOSHADER_glProgram;
namespace QGHelper {
class PVWEffect;
}

namespace QGraphics {

// The shader library's calls that make a program ready to draw. The drawing
// code reaches them through this table, as it reaches GL through its own.
struct ShaderProgramCalls {
    void (*bindProgram)(MOJOSHADER_glProgram* program);
    void (*setVertexAttribute)(int usage, int index, unsigned size, int type, int normalized, unsigned stride,
                               const void* pointer);
    void (*programReady)();
};
extern ShaderProgramCalls m_ShaderProgramCalls;
// The library's own functions (what the table holds at start).
ShaderProgramCalls LibraryShaderProgramCalls();

struct BatchRecord {
    GLuint buffer = 0;
    GLuint secondBuffer = 0;
    int used = 0;
    int capacity = 30000;
    int lockOffset = 0;
    int lockSize = 0;
    void* lockPointer = nullptr;
};
constexpr int kBatchCapacity = 30000;

extern BatchRecord m_BatchPC, m_BatchPCU, m_BatchPCUAdv, m_BatchActor, m_BatchParticleErode, m_DeferedActor;
// The record of a batched vertex type (1 to 5), else null.
BatchRecord* GetBatchRecord(VertexType type);

enum BlendMode : uint32_t { BlendNone = 0, BlendAlpha = 1, BlendAdditive = 2 };
enum CompareFunc : uint32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum EffectType : uint32_t { EffectDefault = 0, EffectActor = 1, EffectErode = 2, EffectParticleErode = 3 };
enum SubmitInformation : uint32_t { SubmitInfoFlush = 0 };

extern VertexType CurrentVertexType;
extern int m_BatchPrimitiveCount;
extern QGHelper::PVWEffect* m_BatchEffect;
extern uint32_t m_BatchTechnique;
extern VertexType m_BatchVertexType;
extern HWTexture* m_BatchTexture;
extern HWTexture* m_pDefaultTexture;

extern Vect2 m_vtxUVTranslate;
extern Vect2 m_vtxUVScale;
extern Vect2 m_vtxUVSize;
extern float m_fUVw;
extern float m_fHDRMul;
extern float m_fHDRAdd;
extern float m_fCurrentDepth;

// Back to the program-start state (tests).
void ResetDrawState();

void SetVertexAttributes(VertexType type);
void InitializeVertexType();
void FinalizeVertexType();
void CommitDrawState(unsigned buffer, const void* base);

void* LockBatchBuffer(VertexType type, void** out, int triangles);
void UnlockBatchBuffer(VertexType type);
void Submit_Batch();
void Clear_BatchInfo();
void ClearCachedBatchInfo();

void SetEffect(EffectType kind, unsigned technique, VertexType type);
void SetBlendMode(BlendMode mode);
BlendMode GetBlendMode();
// Draws the pending batch when the mode changes, then sets GL state.
void ChangeBlendMode(BlendMode mode);

void SetTexture(unsigned unit, const HWTexture* texture);
void SetDefaultTexture(int unit);
void SetTexture(HWTexture* texture, float u, float v, float w, float h, float hdrMultiplier, float hdrAdd,
                Vect2 sizeInTexels);
void SetDefaultTexture();
namespace UVMode {
enum Type : uint32_t { Wrap = 0, Clamp = 1, Mirror = 2 };
}
namespace FilterMode {
enum Type : uint32_t { Point = 0, Linear = 1, Anisotropic = 2, None = 3 };
}
void SetTextureState(unsigned unit, UVMode::Type uv, FilterMode::Type min, FilterMode::Type mag,
                     FilterMode::Type mip);
void SetTextureState(unsigned unit, UVMode::Type u, UVMode::Type v, FilterMode::Type min, FilterMode::Type mag,
                     FilterMode::Type mip);
void DisableTextures();
void SetMipBias(unsigned unit, float bias);
void SetHDRParams(float multiplier, float add);

void SetAlphaTest(bool on, CompareFunc func, unsigned reference);
void SetDepthTest(bool on, CompareFunc func);
void EnableZPrepass();
void DisableZPrepass();
void EnableZPostpass();
void DisableZPostpass();

void SetCurrentDepth(float depth);
void SetCurrentDepth(int index, int count);
float GetCurrentDepth();

void ClearColour(float r, float g, float b, float a);
void ClearColour(const Colour& colour);
void ClearColour(unsigned argb);

void SetViewport(Vect2 origin, Vect2 size, float minZ, float maxZ);
void Submit_Information(SubmitInformation kind, unsigned value);

}  // namespace QGraphics
