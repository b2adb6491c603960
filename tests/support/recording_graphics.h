#pragma once

// Records every call a renderer makes on its graphics port, one text line
// per call with its arguments, so tests compare whole call sequences.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fx/graphics_port.h"
#include "graphics/texture_manager.h"

namespace test_support {

class RecordingGraphics : public Rendering::GraphicsPort {
public:
    std::vector<std::string> calls;
    std::vector<QGraphics::sTexQuad> quads;
    std::vector<QGraphics::sLine> lines;
    std::vector<std::pair<int, int>> depths;
    std::vector<float> displacementAlphas;
    // One deferred actor quad as submitted.
    struct ActorQuad {
        Vect2 corners[4];
        float sortKey;
        QGraphics::MAdd colour;
        std::shared_ptr<Rendering::SubTexture> sprite;
        float hdrMultiplier;
        float hdrAdd;
    };
    std::vector<ActorQuad> actorQuads;
    // The slot information of every actor opened, none where it had none.
    std::vector<std::optional<QGraphics::ActorSlotInfo>> slotInfos;
    int status = 0;
    // Sub-textures the fake texture manager knows, by (bank, element).
    std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<Rendering::SubTexture>> subTextures;

    // Only calls whose text starts with the prefix.
    std::vector<std::string> Only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    int Count(const std::string& prefix) const { return int(Only(prefix).size()); }

    static std::string F(float v)
    {
        char b[32];
        std::snprintf(b, sizeof b, "%g", double(v));
        return b;
    }
    static std::string V(const Vect2& v) { return "(" + F(v.x) + "," + F(v.y) + ")"; }
    void Add(std::string s) { calls.push_back(std::move(s)); }

    int GetStatus() override
    {
        Add("GetStatus");
        return status;
    }
    void AcquireThreadOwnership() override { Add("AcquireThreadOwnership"); }
    void BeginScene() override { Add("BeginScene"); }
    void EndScene() override { Add("EndScene"); }
    void PresentBackbuffer() override { Add("PresentBackbuffer"); }
    void ClearColour(float r, float g, float b, float a) override
    {
        Add("ClearColour " + F(r) + " " + F(g) + " " + F(b) + " " + F(a));
    }
    void SetViewport(const Vect2& p, const Vect2& s, float a, float b) override
    {
        Add("SetViewport " + V(p) + " " + V(s) + " " + F(a) + " " + F(b));
    }
    void SetWaitFlipCount(unsigned n) override { Add("SetWaitFlipCount " + std::to_string(n)); }
    void SetProjectionMatrix(float l, float t, float r, float b, float n, float f) override
    {
        Add("SetProjectionMatrix " + F(l) + " " + F(t) + " " + F(r) + " " + F(b) + " " + F(n) + " " + F(f));
    }
    void PushMatrix(int mode, const Mat4& m) override
    {
        Add("PushMatrix " + std::to_string(mode) + " " + F(m(0, 0)) + " " + F(m(1, 1)) + " " + F(m(0, 3)) + " " +
            F(m(1, 3)) + " " + F(m(2, 3)));
    }
    void PopMatrix(int mode) override { Add("PopMatrix " + std::to_string(mode)); }
    void UploadViewTransform(const Vect2& p, const Vect2& s, float w, float h) override
    {
        Add("UploadViewTransform " + V(p) + " " + V(s) + " " + F(w) + " " + F(h));
    }
    void SetMatrix(int mode, const Mat4& m) override
    {
        Add("SetMatrix " + std::to_string(mode) + " " + F(m(0, 3)) + " " + F(m(1, 3)) + " " + F(m(2, 3)));
    }
    void SetCurrentDepth(int v, int c) override
    {
        depths.emplace_back(v, c);
        Add("SetCurrentDepth " + std::to_string(v) + " " + std::to_string(c));
    }
    void EnableZPrepass() override { Add("EnableZPrepass"); }
    void DisableZPrepass() override { Add("DisableZPrepass"); }
    void EnableZPostpass() override { Add("EnableZPostpass"); }
    void DisableZPostpass() override { Add("DisableZPostpass"); }
    void SetDepthTest(bool on, unsigned c) override
    {
        Add("SetDepthTest " + std::to_string(on) + " " + std::to_string(c));
    }
    void SetAlphaTest(bool on, unsigned c, unsigned r) override
    {
        Add("SetAlphaTest " + std::to_string(on) + " " + std::to_string(c) + " " + std::to_string(r));
    }
    void SetBlendMode(unsigned m) override { Add("SetBlendMode " + std::to_string(m)); }
    void SetEffect(unsigned e, unsigned t, unsigned v) override
    {
        Add("SetEffect " + std::to_string(e) + " " + std::to_string(t) + " " + std::to_string(v));
    }
    void SetTextureState(unsigned s, unsigned u, unsigned v, unsigned a, unsigned b, unsigned c) override
    {
        Add("SetTextureState " + std::to_string(s) + " " + std::to_string(u) + " " + std::to_string(v) + " " +
            std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void ApplyTexture(const Rendering::SubTexture& t) override
    {
        Add("ApplyTexture " + F(t.mU) + " " + F(t.mV) + " " + F(t.mW) + " " + F(t.mH));
    }
    void SetTexture(unsigned unit, const Rendering::SubTexture* t) override
    {
        Add("SetTexture " + std::to_string(unit) + (t ? " " + F(t->mU) + " " + F(t->mV) : std::string(" default")));
    }
    void SetEffectParameter(unsigned e, const char* name, float v) override
    {
        Add("SetEffectParameter " + std::to_string(e) + " " + name + " " + F(v));
    }
    void Submit_Batch() override { Add("Submit_Batch"); }
    void Submit_Quad(unsigned e, unsigned t, const QGraphics::sTexQuad& q) override
    {
        quads.push_back(q);
        Add("Submit_Quad " + std::to_string(e) + " " + std::to_string(t));
    }
    void Submit_Quad(unsigned e, unsigned t, const Vect3*, const Vect2*, const Colour& c, float v, float m,
                     float a) override
    {
        char b[32];
        std::snprintf(b, sizeof b, "%08X", c.mColour);
        Add("Submit_QuadColour " + std::to_string(e) + " " + std::to_string(t) + " " + b + " " + F(v) + " " + F(m) +
            " " + F(a));
    }
    void Queue_DisplacementQuadCW(const Vect3&, const Vect3&, const Vect3&, const Vect3&, float s, float a,
                                  std::shared_ptr<Rendering::SubTexture>) override
    {
        displacementAlphas.push_back(a);
        Add("Queue_DisplacementQuadCW " + F(s) + " " + F(a));
    }
    void Submit_TexturedQuadAA(const Vect2& mn, const Vect2& mx, const QGraphics::ColourHDR& c, uint32_t bank,
                               uint32_t tex) override
    {
        Add("Submit_TexturedQuadAA " + V(mn) + " " + V(mx) + " " + F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a) +
            " " + std::to_string(bank) + " " + std::to_string(tex));
    }
    void Submit_TexturedSplat(const Vect2& p, const Vect2& v, float f, uint32_t bank, uint32_t tex) override
    {
        Add("Submit_TexturedSplat " + V(p) + " " + V(v) + " " + F(f) + " " + std::to_string(bank) + " " +
            std::to_string(tex));
    }
    void Submit_Lines(const QGraphics::PoolAllocatingVector<QGraphics::sLine>& l) override
    {
        lines.insert(lines.end(), l.begin(), l.end());
        Add("Submit_Lines " + std::to_string(l.size()));
    }
    void Submit_TexturedQuadCW(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3,
                               std::shared_ptr<Rendering::SubTexture>) override
    {
        Add("Submit_TexturedQuadCW " + V(p0) + " " + V(p1) + " " + V(p2) + " " + V(p3));
    }
    void SetMipBias(unsigned s, float b) override { Add("SetMipBias " + std::to_string(s) + " " + F(b)); }
    void BeginStencilTag() override { Add("BeginStencilTag"); }
    void EndStencilTag() override { Add("EndStencilTag"); }
    void Begin_DeferedActors() override { Add("Begin_DeferedActors"); }
    void Begin_DeferedActor(const QGraphics::ActorSlotInfo* info) override
    {
        slotInfos.push_back(info ? std::optional<QGraphics::ActorSlotInfo>(*info) : std::nullopt);
        Add("Begin_DeferedActor");
    }
    void Submit_DeferedActorQuad(const Vect2& p0, const Vect2& p1, const Vect2& p2, const Vect2& p3, float key,
                                 const QGraphics::MAdd& c, std::shared_ptr<Rendering::SubTexture> sprite, float hdrMul,
                                 float hdrAdd) override
    {
        actorQuads.push_back(ActorQuad{{p0, p1, p2, p3}, key, c, sprite, hdrMul, hdrAdd});
        Add("Submit_DeferedActorQuad " + V(p0) + " " + V(p1) + " " + V(p2) + " " + V(p3) + " " + F(key));
    }
    void End_DeferedActor() override { Add("End_DeferedActor"); }
    void End_DeferedActors() override { Add("End_DeferedActors"); }
    void RenderOverlay(unsigned x0, unsigned x1, unsigned y0, unsigned y1, float a, uint32_t bank,
                       uint32_t tex) override
    {
        Add("RenderOverlay " + std::to_string(x0) + " " + std::to_string(x1) + " " + std::to_string(y0) + " " +
            std::to_string(y1) + " " + F(a) + " " + std::to_string(bank) + " " + std::to_string(tex));
    }
    void SetBloomVariables(float m, float d) override { Add("SetBloomVariables " + F(m) + " " + F(d)); }
    void BeginBloom() override { Add("BeginBloom"); }
    void EndBloom() override { Add("EndBloom"); }
    void SetZoomBlurVariables(const Vect2& c, float s, float l, float a) override
    {
        Add("SetZoomBlurVariables " + V(c) + " " + F(s) + " " + F(l) + " " + F(a));
    }
    void ProcessZoomBlur(const Vect2& c, float s) override { Add("ProcessZoomBlur " + V(c) + " " + F(s)); }
    void ProcessDisplacements() override { Add("ProcessDisplacements"); }
    void SetHSLMaskSettings(const Vect4* m, unsigned n) override
    {
        std::string s = "SetHSLMaskSettings " + std::to_string(n);
        for (unsigned i = 0; i < n; ++i) s += " " + F(m[i].x) + "," + F(m[i].y) + "," + F(m[i].z) + "," + F(m[i].w);
        Add(s);
    }
    void SetHSLModifiers(float h, float s, float l, float f) override
    {
        Add("SetHSLModifiers " + F(h) + " " + F(s) + " " + F(l) + " " + F(f));
    }
    void ClearHSLModifiers() override { Add("ClearHSLModifiers"); }
    void SetTintModifiers(const Vect4& t) override
    {
        Add("SetTintModifiers " + F(t.x) + " " + F(t.y) + " " + F(t.z) + " " + F(t.w));
    }
    void ClearTintModifiers() override { Add("ClearTintModifiers"); }
    void SetLayerBloomSettings(float v, float a, float b) override
    {
        Add("SetLayerBloomSettings " + F(v) + " " + F(a) + " " + F(b));
    }
    void ZLevelTile_Begin() override { Add("ZLevelTile_Begin"); }
    void ZLevelTile_SetInfo() override { Add("ZLevelTile_SetInfo"); }
    void ZLevelTile_Submit(uint32_t h) override { Add("ZLevelTile_Submit " + std::to_string(h)); }
    void ZLevelTile_End() override { Add("ZLevelTile_End"); }
    void TexturedLevelTile_Begin(bool p) override { Add("TexturedLevelTile_Begin " + std::to_string(p)); }
    void TexturedLevelTile_SetInfo() override { Add("TexturedLevelTile_SetInfo"); }
    void TexturedLevelTile_Submit(const std::string& path, uint32_t h, int a, int b, uint32_t p) override
    {
        Add("TexturedLevelTile_Submit " + path + " " + std::to_string(h) + " " + std::to_string(a) + " " +
            std::to_string(b) + " " + std::to_string(p));
    }
    void TexturedLevelTile_End() override { Add("TexturedLevelTile_End"); }
    void CacheLevelTile(const std::string& path, uint32_t h, int a, int b, uint32_t p) override
    {
        Add("CacheLevelTile " + path + " " + std::to_string(h) + " " + std::to_string(a) + " " + std::to_string(b) +
            " " + std::to_string(p));
    }
    void LoadPredictedTextures(std::vector<QGraphics::PredictionData>& p) override
    {
        Add("LoadPredictedTextures " + std::to_string(p.size()));
    }
    void PrintImageLoadReport() override { Add("PrintImageLoadReport"); }
    bool GetSubTexture(uint32_t bank, uint32_t element, std::shared_ptr<Rendering::SubTexture>& out) override
    {
        Add("GetSubTexture " + std::to_string(bank) + " " + std::to_string(element));
        auto it = subTextures.find({bank, element});
        if (it == subTextures.end()) return false;
        out = it->second;
        return true;
    }
    void UpdateTextures() override { Add("UpdateTextures"); }
};

}  // namespace test_support
