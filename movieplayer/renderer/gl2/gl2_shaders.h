#pragma once

// GLSL sources of the OpenGL 2 movie renderer.
namespace gl2shaders {

constexpr int VertexStageCount = 6;
constexpr int ProgramTableSize = 19;  // index = program type; entry 0 unused

extern const char* const VertexSources[VertexStageCount];
extern const char* const FragmentSources[ProgramTableSize];
extern const int ProgramVertexStage[ProgramTableSize];

}  // namespace gl2shaders
