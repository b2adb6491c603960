#pragma once

// The renderer's one way into the graphics layer. Drawing code calls a port,
// never QGraphics directly, so that tests can record the calls in order; the
// game's port forwards each call to the graphics layer unchanged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/colour.h"
#include "foundation/maths.h"
#include "graphics/deferred_actors.h"
#include "graphics/draw_state.h"
#include "graphics/frame.h"
#include "graphics/matrices.h"
#include "graphics/primitives.h"
#include "graphics/tile_bin.h"
#include "graphics/vertex_types.h"

namespace Rendering {

class SubTexture;

class GraphicsPort {
public:
    virtual ~GraphicsPort() = default;

    // Frame.
    virtual int GetStatus() = 0;
    virtual void AcquireThreadOwnership() = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual void PresentBackbuffer() = 0;
    virtual void ClearColour(float r, float g, float b, float a) = 0;
    virtual void SetViewport(const Vect2& position, const Vect2& size, float minZ, float maxZ) = 0;
    virtual void SetWaitFlipCount(unsigned count) = 0;
    virtual void SetProjectionMatrix(float left, float top, float right, float bottom, float zNear, float zFar) = 0;
    virtual void PushMatrix(int mode, const Mat4& matrix) = 0;
    virtual void PopMatrix(int mode) = 0;
    // The view matrix that maps the view rectangle onto the screen size.
    virtual void UploadViewTransform(const Vect2& position, const Vect2& size, float screenWidth,
                                     float screenHeight) = 0;
    virtual void SetMatrix(int mode, const Mat4& matrix) = 0;

    // Depth and draw state.
    virtual void SetCurrentDepth(int value, int count) = 0;
    virtual void EnableZPrepass() = 0;
    virtual void DisableZPrepass() = 0;
    virtual void EnableZPostpass() = 0;
    virtual void DisableZPostpass() = 0;
    virtual void SetDepthTest(bool on, unsigned compare) = 0;
    virtual void SetAlphaTest(bool on, unsigned compare, unsigned reference) = 0;
    virtual void SetBlendMode(unsigned mode) = 0;
    virtual void SetEffect(unsigned effect, unsigned technique, unsigned vertexType) = 0;
    virtual void SetTextureState(unsigned stage, unsigned u, unsigned v, unsigned minFilter, unsigned magFilter,
                                 unsigned mipFilter) = 0;
    virtual void SetMipBias(unsigned stage, float bias) = 0;
    // Binds the sub-texture's texture with its rectangle and HDR terms.
    virtual void ApplyTexture(const SubTexture& texture) = 0;
    // Binds a device texture on a unit directly: the sub-texture's texture,
    // or the default texture for none (or one not uploaded yet).
    virtual void SetTexture(unsigned unit, const SubTexture* texture) = 0;
    // Sets a float parameter of one of the standard effects.
    virtual void SetEffectParameter(unsigned effect, const char* name, float value) = 0;

    // Primitives.
    virtual void Submit_Batch() = 0;
    virtual void Submit_Quad(unsigned effect, unsigned technique, const QGraphics::sTexQuad& quad) = 0;
    virtual void Submit_Quad(unsigned effect, unsigned technique, const Vect3* corners, const Vect2* uvs,
                             const Colour& colour, float value, float hdrMultiplier, float hdrAdd) = 0;
    virtual void Queue_DisplacementQuadCW(const Vect3& c1, const Vect3& c2, const Vect3& c3, const Vect3& c4,
                                          float strength, float alpha, std::shared_ptr<SubTexture> texture) = 0;
    virtual void Submit_TexturedQuadAA(const Vect2& min, const Vect2& max, const QGraphics::ColourHDR& colour,
                                       uint32_t bank, uint32_t texture) = 0;
    virtual void Submit_TexturedSplat(const Vect2& position, const Vect2& vector, float value, uint32_t bank,
                                      uint32_t texture) = 0;
    virtual void Submit_TexturedQuadCW(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3,
                                       std::shared_ptr<SubTexture> texture) = 0;
    virtual void Submit_Lines(const QGraphics::PoolAllocatingVector<QGraphics::sLine>& lines) = 0;

    // Deferred actors: quads collected per actor, sorted and drawn at the end.
    virtual void Begin_DeferedActors() = 0;
    virtual void Begin_DeferedActor(const QGraphics::ActorSlotInfo* info) = 0;
    virtual void Submit_DeferedActorQuad(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3,
                                         float sortKey, const QGraphics::MAdd& colour,
                                         std::shared_ptr<SubTexture> sprite, float hdrMultiplier, float hdrAdd) = 0;
    virtual void End_DeferedActor() = 0;
    virtual void End_DeferedActors() = 0;
    virtual void BeginStencilTag() = 0;
    virtual void EndStencilTag() = 0;
    virtual void RenderOverlay(unsigned x0, unsigned x1, unsigned y0, unsigned y1, float alpha, uint32_t bank,
                               uint32_t texture) = 0;

    // Post effects.
    virtual void SetBloomVariables(float multiplier, float deviation) = 0;
    virtual void BeginBloom() = 0;
    virtual void EndBloom() = 0;
    virtual void SetZoomBlurVariables(const Vect2& centre, float size, float lerp, float amount) = 0;
    virtual void ProcessZoomBlur(const Vect2& centre, float size) = 0;
    virtual void ProcessDisplacements() = 0;
    virtual void SetHSLMaskSettings(const Vect4* masks, unsigned count) = 0;
    virtual void SetHSLModifiers(float h, float s, float l, float fourth) = 0;
    virtual void ClearHSLModifiers() = 0;
    virtual void SetTintModifiers(const Vect4& tint) = 0;
    virtual void ClearTintModifiers() = 0;
    virtual void SetLayerBloomSettings(float value, float minimum, float maximum) = 0;

    // Level tiles.
    virtual void ZLevelTile_Begin() = 0;
    virtual void ZLevelTile_SetInfo() = 0;
    virtual void ZLevelTile_Submit(uint32_t hash) = 0;
    virtual void ZLevelTile_End() = 0;
    virtual void TexturedLevelTile_Begin(bool playPlane) = 0;
    virtual void TexturedLevelTile_SetInfo() = 0;
    virtual void TexturedLevelTile_Submit(const std::string& path, uint32_t hash, int tile1, int tile2,
                                          uint32_t parameter) = 0;
    virtual void TexturedLevelTile_End() = 0;
    virtual void CacheLevelTile(const std::string& path, uint32_t hash, int tile1, int tile2, uint32_t parameter) = 0;
    virtual void LoadPredictedTextures(std::vector<QGraphics::PredictionData>& predictions) = 0;
    virtual void PrintImageLoadReport() = 0;

    // Texture manager: true when the bank exists; `out` set only when the element exists too.
    virtual bool GetSubTexture(uint32_t bank, uint32_t element, std::shared_ptr<SubTexture>& out) = 0;
    virtual void UpdateTextures() = 0;
};

// A port that draws nothing and finds no textures: the base of headless
// ports and of benchmark sinks that count what reaches them.
class NullGraphicsPort : public GraphicsPort {
public:
    int GetStatus() override { return 0; }
    void AcquireThreadOwnership() override {}
    void BeginScene() override {}
    void EndScene() override {}
    void PresentBackbuffer() override {}
    void ClearColour(float, float, float, float) override {}
    void SetViewport(const Vect2&, const Vect2&, float, float) override {}
    void SetWaitFlipCount(unsigned) override {}
    void SetProjectionMatrix(float, float, float, float, float, float) override {}
    void PushMatrix(int, const Mat4&) override {}
    void PopMatrix(int) override {}
    void UploadViewTransform(const Vect2&, const Vect2&, float, float) override {}
    void SetMatrix(int, const Mat4&) override {}
    void SetCurrentDepth(int, int) override {}
    void EnableZPrepass() override {}
    void DisableZPrepass() override {}
    void EnableZPostpass() override {}
    void DisableZPostpass() override {}
    void SetDepthTest(bool, unsigned) override {}
    void SetAlphaTest(bool, unsigned, unsigned) override {}
    void SetBlendMode(unsigned) override {}
    void SetEffect(unsigned, unsigned, unsigned) override {}
    void SetTextureState(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) override {}
    void SetMipBias(unsigned, float) override {}
    void ApplyTexture(const SubTexture&) override {}
    void SetTexture(unsigned, const SubTexture*) override {}
    void SetEffectParameter(unsigned, const char*, float) override {}
    void Submit_Batch() override {}
    void Submit_Quad(unsigned, unsigned, const QGraphics::sTexQuad&) override {}
    void Submit_Quad(unsigned, unsigned, const Vect3*, const Vect2*, const Colour&, float, float, float) override {}
    void Queue_DisplacementQuadCW(const Vect3&, const Vect3&, const Vect3&, const Vect3&, float, float,
                                  std::shared_ptr<SubTexture>) override
    {
    }
    void Submit_TexturedQuadAA(const Vect2&, const Vect2&, const QGraphics::ColourHDR&, uint32_t, uint32_t) override {}
    void Submit_TexturedSplat(const Vect2&, const Vect2&, float, uint32_t, uint32_t) override {}
    void Submit_TexturedQuadCW(const Vect2&, const Vect2&, const Vect2&, const Vect2&,
                               std::shared_ptr<SubTexture>) override
    {
    }
    void Submit_Lines(const QGraphics::PoolAllocatingVector<QGraphics::sLine>&) override {}
    void Begin_DeferedActors() override {}
    void Begin_DeferedActor(const QGraphics::ActorSlotInfo*) override {}
    void Submit_DeferedActorQuad(const Vect2&, const Vect2&, const Vect2&, const Vect2&, float, const QGraphics::MAdd&,
                                 std::shared_ptr<SubTexture>, float, float) override
    {
    }
    void End_DeferedActor() override {}
    void End_DeferedActors() override {}
    void BeginStencilTag() override {}
    void EndStencilTag() override {}
    void RenderOverlay(unsigned, unsigned, unsigned, unsigned, float, uint32_t, uint32_t) override {}
    void SetBloomVariables(float, float) override {}
    void BeginBloom() override {}
    void EndBloom() override {}
    void SetZoomBlurVariables(const Vect2&, float, float, float) override {}
    void ProcessZoomBlur(const Vect2&, float) override {}
    void ProcessDisplacements() override {}
    void SetHSLMaskSettings(const Vect4*, unsigned) override {}
    void SetHSLModifiers(float, float, float, float) override {}
    void ClearHSLModifiers() override {}
    void SetTintModifiers(const Vect4&) override {}
    void ClearTintModifiers() override {}
    void SetLayerBloomSettings(float, float, float) override {}
    void ZLevelTile_Begin() override {}
    void ZLevelTile_SetInfo() override {}
    void ZLevelTile_Submit(uint32_t) override {}
    void ZLevelTile_End() override {}
    void TexturedLevelTile_Begin(bool) override {}
    void TexturedLevelTile_SetInfo() override {}
    void TexturedLevelTile_Submit(const std::string&, uint32_t, int, int, uint32_t) override {}
    void TexturedLevelTile_End() override {}
    void CacheLevelTile(const std::string&, uint32_t, int, int, uint32_t) override {}
    void LoadPredictedTextures(std::vector<QGraphics::PredictionData>&) override {}
    void PrintImageLoadReport() override {}
    bool GetSubTexture(uint32_t, uint32_t, std::shared_ptr<SubTexture>&) override { return false; }
    void UpdateTextures() override {}
};

// The game's port: every call goes to the graphics layer. Without a window
// (a process that never opened the device) a port that draws nothing stands
// in, so headless runs still drain messages, run jobs and update textures.
GraphicsPort& GetGraphics();

// The game's port for an open window, showing each finished frame to the
// observer before it is presented (for reading frames back).
std::unique_ptr<GraphicsPort> MakeObservedGraphics(QGraphics::FrameObserver observer);

}  // namespace Rendering
