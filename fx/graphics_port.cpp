#include "fx/graphics_port.h"

#include "graphics/bloom.h"
#include "graphics/device.h"
#include "graphics/draw_state.h"
#include "graphics/effect.h"
#include "graphics/effect_helpers.h"
#include "graphics/matrices.h"
#include "graphics/event_pump.h"
#include "graphics/frame.h"
#include "graphics/level_vertex_buffers.h"
#include "graphics/standard_effects.h"
#include "graphics/texture_manager.h"

namespace Rendering {

namespace {

class QGraphicsPort final : public GraphicsPort {
public:
    explicit QGraphicsPort(QGraphics::FrameObserver observer = nullptr) : mObserver(observer) {}

    int GetStatus() override { return QGraphics::GetStatus(); }
    void AcquireThreadOwnership() override { QGraphics::AcquireThreadOwnership(); }
    void BeginScene() override { QGraphics::BeginScene(); }
    void EndScene() override { QGraphics::EndScene(); }
    void PresentBackbuffer() override { QGraphics::PresentBackbuffer(mObserver); }
    void ClearColour(float r, float g, float b, float a) override { QGraphics::ClearColour(r, g, b, a); }
    void SetViewport(const Vect2& position, const Vect2& size, float minZ, float maxZ) override
    {
        QGraphics::SetViewport(position, size, minZ, maxZ);
    }
    void SetWaitFlipCount(unsigned count) override { QGraphics::SetWaitFlipCount(count); }
    void SetProjectionMatrix(float l, float t, float r, float b, float n, float f) override
    {
        QGraphics::SetProjectionMatrix(l, t, r, b, n, f);
    }
    void PushMatrix(int mode, const Mat4& m) override { QGraphics::PushMatrix(QGraphics::MatrixMode(mode), m); }
    void PopMatrix(int mode) override { QGraphics::PopMatrix(QGraphics::MatrixMode(mode)); }
    void UploadViewTransform(const Vect2& position, const Vect2& size, float screenWidth, float screenHeight) override
    {
        QGraphics::SetViewTransform(position, size, screenWidth, screenHeight);
    }
    void SetMatrix(int mode, const Mat4& m) override { QGraphics::SetMatrix(QGraphics::MatrixMode(mode), m); }

    void SetCurrentDepth(int value, int count) override { QGraphics::SetCurrentDepth(value, count); }
    void EnableZPrepass() override { QGraphics::EnableZPrepass(); }
    void DisableZPrepass() override { QGraphics::DisableZPrepass(); }
    void EnableZPostpass() override { QGraphics::EnableZPostpass(); }
    void DisableZPostpass() override { QGraphics::DisableZPostpass(); }
    void SetDepthTest(bool on, unsigned compare) override
    {
        QGraphics::SetDepthTest(on, QGraphics::CompareFunc(compare));
    }
    void SetAlphaTest(bool on, unsigned compare, unsigned reference) override
    {
        QGraphics::SetAlphaTest(on, QGraphics::CompareFunc(compare), reference);
    }
    void SetBlendMode(unsigned mode) override { QGraphics::SetBlendMode(QGraphics::BlendMode(mode)); }
    void SetEffect(unsigned effect, unsigned technique, unsigned vertexType) override
    {
        QGraphics::SetEffect(QGraphics::EffectType(effect), technique, QGraphics::VertexType(vertexType));
    }
    void SetTextureState(unsigned stage, unsigned u, unsigned v, unsigned minFilter, unsigned magFilter,
                         unsigned mipFilter) override
    {
        QGraphics::SetTextureState(stage, QGraphics::UVMode::Type(u), QGraphics::UVMode::Type(v),
                                   QGraphics::FilterMode::Type(minFilter), QGraphics::FilterMode::Type(magFilter),
                                   QGraphics::FilterMode::Type(mipFilter));
    }
    void SetMipBias(unsigned stage, float bias) override { QGraphics::SetMipBias(stage, bias); }
    void ApplyTexture(const SubTexture& texture) override { texture.Apply(); }
    void SetTexture(unsigned unit, const SubTexture* texture) override
    {
        const HWTexture* device = texture && texture->mTexture ? texture->mTexture->GetHWTexture() : nullptr;
        if (device)
            QGraphics::SetTexture(unit, device);
        else
            QGraphics::SetDefaultTexture(int(unit));
    }
    void SetEffectParameter(unsigned effect, const char* name, float value) override
    {
        if (Effect* e = QGraphics::GetEffect(QGraphics::EffectType(effect))) e->Set(name, value);
    }

    void Submit_Batch() override { QGraphics::Submit_Batch(); }
    void Submit_Quad(unsigned effect, unsigned technique, const QGraphics::sTexQuad& quad) override
    {
        QGraphics::Submit_Quad(QGraphics::EffectType(effect), technique, quad);
    }
    void Submit_Quad(unsigned effect, unsigned technique, const Vect3* corners, const Vect2* uvs, const Colour& colour,
                     float value, float hdrMultiplier, float hdrAdd) override
    {
        QGraphics::Submit_Quad(QGraphics::EffectType(effect), technique, corners, uvs, colour, value, hdrMultiplier,
                               hdrAdd);
    }
    void Queue_DisplacementQuadCW(const Vect3& c1, const Vect3& c2, const Vect3& c3, const Vect3& c4, float strength,
                                  float alpha, std::shared_ptr<SubTexture> texture) override
    {
        QGraphics::Queue_DisplacementQuadCW(c1, c2, c3, c4, strength, alpha, std::move(texture));
    }
    void Submit_TexturedQuadAA(const Vect2& min, const Vect2& max, const QGraphics::ColourHDR& colour, uint32_t bank,
                               uint32_t texture) override
    {
        QGraphics::Submit_TexturedQuadAA(min, max, colour, bank, texture);
    }
    void Submit_TexturedSplat(const Vect2& position, const Vect2& vector, float value, uint32_t bank,
                              uint32_t texture) override
    {
        QGraphics::Submit_TexturedSplat(position, vector, value, bank, texture);
    }
    void Submit_TexturedQuadCW(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3,
                               std::shared_ptr<SubTexture> texture) override
    {
        QGraphics::Submit_TexturedQuadCW(p0, p1, p2, p3, std::move(texture));
    }
    void Submit_Lines(const QGraphics::PoolAllocatingVector<QGraphics::sLine>& lines) override
    {
        QGraphics::Submit_Lines(lines);
    }
    void Begin_DeferedActors() override { QGraphics::Begin_DeferedActors(); }
    void Begin_DeferedActor(const QGraphics::ActorSlotInfo* info) override { QGraphics::Begin_DeferedActor(info); }
    void Submit_DeferedActorQuad(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3, float sortKey,
                                 const QGraphics::MAdd& colour, std::shared_ptr<SubTexture> sprite, float hdrMultiplier,
                                 float hdrAdd) override
    {
        QGraphics::Submit_DeferedActorQuad(p0, p1, p2, p3, sortKey, colour, std::move(sprite), hdrMultiplier, hdrAdd);
    }
    void End_DeferedActor() override { QGraphics::End_DeferedActor(); }
    void End_DeferedActors() override { QGraphics::End_DeferedActors(); }
    void BeginStencilTag() override { QGraphics::BeginStencilTag(); }
    void EndStencilTag() override { QGraphics::EndStencilTag(); }
    void RenderOverlay(unsigned x0, unsigned x1, unsigned y0, unsigned y1, float alpha, uint32_t bank,
                       uint32_t texture) override
    {
        QGHelper::RenderOverlay(x0, x1, y0, y1, alpha, bank, texture);
    }

    void SetBloomVariables(float multiplier, float deviation) override
    {
        QGraphics::SetBloomVariables(multiplier, deviation);
    }
    void BeginBloom() override { QGraphics::BeginBloom(); }
    void EndBloom() override { QGraphics::EndBloom(); }
    void SetZoomBlurVariables(const Vect2& centre, float size, float lerp, float amount) override
    {
        Vect2 c = centre;
        QGraphics::SetZoomBlurVariables(c, size, lerp, amount);
    }
    void ProcessZoomBlur(const Vect2& centre, float size) override { QGraphics::ProcessZoomBlur(centre, size); }
    void ProcessDisplacements() override { QGraphics::ProcessDisplacements(); }
    void SetHSLMaskSettings(const Vect4* masks, unsigned count) override
    {
        QGraphics::SetHSLMaskSettings(masks, count);
    }
    void SetHSLModifiers(float h, float s, float l, float fourth) override
    {
        QGraphics::SetHSLModifiers(h, s, l, fourth);
    }
    void ClearHSLModifiers() override { QGraphics::ClearHSLModifiers(); }
    void SetTintModifiers(const Vect4& tint) override { QGraphics::SetTintModifiers(tint); }
    void ClearTintModifiers() override { QGraphics::ClearTintModifiers(); }
    void SetLayerBloomSettings(float value, float minimum, float maximum) override
    {
        QGraphics::SetLayerBloomSettings(value, minimum, maximum);
    }

    void ZLevelTile_Begin() override { QGraphics::ZLevelTile_Begin(); }
    void ZLevelTile_SetInfo() override { QGraphics::ZLevelTile_SetInfo(); }
    void ZLevelTile_Submit(uint32_t hash) override { QGraphics::ZLevelTile_Submit(hash); }
    void ZLevelTile_End() override { QGraphics::ZLevelTIle_End(); }
    void TexturedLevelTile_Begin(bool playPlane) override { QGraphics::TexturedLevelTile_Begin(playPlane); }
    void TexturedLevelTile_SetInfo() override { QGraphics::TexturedLevelTile_SetInfo(); }
    void TexturedLevelTile_Submit(const std::string& path, uint32_t hash, int tile1, int tile2,
                                  uint32_t parameter) override
    {
        QGraphics::TexturedLevelTile_Submit(path, hash, tile1, tile2, int(parameter));
    }
    void TexturedLevelTile_End() override { QGraphics::TexturedLevelTile_End(); }
    void CacheLevelTile(const std::string& path, uint32_t hash, int tile1, int tile2, uint32_t parameter) override
    {
        QGraphics::CacheLevelTile(path, hash, tile1, tile2, int(parameter));
    }
    void LoadPredictedTextures(std::vector<QGraphics::PredictionData>& predictions) override
    {
        QGraphics::LoadPredictedTextures(predictions);
    }
    void PrintImageLoadReport() override { QGraphics::PrintImageLoadReport(); }

    bool GetSubTexture(uint32_t bank, uint32_t element, std::shared_ptr<SubTexture>& out) override
    {
        TextureManager* manager = TextureManager::s_instance;
        return manager && manager->GetSubTexture(bank, element, out);
    }
    void UpdateTextures() override
    {
        if (TextureManager::s_instance) TextureManager::s_instance->Update();
    }

private:
    QGraphics::FrameObserver mObserver;
};

// No device: nothing is drawn; texture lookups and updates still run.
class HeadlessPort final : public NullGraphicsPort {
public:
    bool GetSubTexture(uint32_t bank, uint32_t element, std::shared_ptr<SubTexture>& out) override
    {
        TextureManager* manager = TextureManager::s_instance;
        return manager && manager->GetSubTexture(bank, element, out);
    }
    void UpdateTextures() override
    {
        if (TextureManager::s_instance) TextureManager::s_instance->Update();
    }
};

}  // namespace

GraphicsPort& GetGraphics()
{
    static QGraphicsPort device;
    static HeadlessPort headless;
    if (!GSDLWindow) return headless;
    return device;
}

std::unique_ptr<GraphicsPort> MakeObservedGraphics(QGraphics::FrameObserver observer)
{
    return std::make_unique<QGraphicsPort>(observer);
}

}  // namespace Rendering
