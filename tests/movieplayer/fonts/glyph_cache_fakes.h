#pragma once

// Fakes of the glyph caches' neighbours: a renderer whose textures record
// their uploads, a log that keeps its lines, and a font of box glyphs.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/path_data.h"

class GcFakeRenderer;

class GcFakeTexture : public GTexture {
public:
    struct UpdateCall {
        std::vector<UpdateRect> Rects;
        const GImageBase* Image;
    };

    explicit GcFakeTexture(GcFakeRenderer* owner) : pOwner(owner) {}

    bool InitTexture(GImageBase*, unsigned) override { return true; }
    bool InitTexture(int w, int h, GImageBase::ImageFormat format, int mips) override
    {
        ++InitCalls;
        Width = w, Height = h, Format = format, Mips = mips;
        return !FailInit;
    }
    void Update(int level, int count, const UpdateRect* rects, const GImageBase* image) override
    {
        EXPECT_EQ(level, 0);
        Updates.push_back({std::vector<UpdateRect>(rects, rects + count), image});
    }
    bool InitMappableTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    int Map(int, int, MapRect*, int) override { return 0; }
    bool Unmap(int, int, MapRect*, int) override { return true; }
    GRenderer* GetRenderer() const override;
    bool IsDataValid() const override { return true; }
    void* GetUserData() const override { return nullptr; }
    void SetUserData(void*) override {}
    void AddChangeHandler(ChangeHandler* h) override { Handlers.push_back(h); }
    void RemoveChangeHandler(ChangeHandler* h) override
    {
        Handlers.erase(std::remove(Handlers.begin(), Handlers.end(), h), Handlers.end());
    }
    void Raise(ChangeEvent event)
    {
        const std::vector<ChangeHandler*> copy = Handlers;
        for (ChangeHandler* h : copy) h->OnChange(GetRenderer(), event);
    }

    GcFakeRenderer* pOwner;
    std::vector<ChangeHandler*> Handlers;
    std::vector<UpdateCall> Updates;
    int InitCalls = 0;
    int Width = 0, Height = 0, Mips = -1;
    GImageBase::ImageFormat Format = GImageBase::Image_None;
    bool FailInit = false;
};

class GcFakeRenderer : public NullRendererBase {
public:
    ~GcFakeRenderer() override
    {
        for (GcFakeTexture* t : Textures) t->Release();
    }
    bool GetRenderCaps(RenderCaps* caps) override
    {
        caps->CapBits = CapBits;
        return true;
    }
    GTexture* CreateTexture() override
    {
        ++CreateCalls;
        if (FailCreates > 0) {
            --FailCreates;
            return nullptr;
        }
        auto* t = new GcFakeTexture(this);
        t->AddRef();  // one for the caller, one kept here to read after release
        Textures.push_back(t);
        return t;
    }
    bool AddEventHandler(EventHandler* h) override
    {
        Handlers.push_back(h);
        return true;
    }
    void RemoveEventHandler(EventHandler* h) override
    {
        Handlers.erase(std::remove(Handlers.begin(), Handlers.end(), h), Handlers.end());
    }
    void RaiseEvent(int type)
    {
        const std::vector<EventHandler*> copy = Handlers;
        for (EventHandler* h : copy) h->OnEvent(this, type);
    }

    uint32_t CapBits = 0;
    int CreateCalls = 0;
    int FailCreates = 0;
    std::vector<GcFakeTexture*> Textures;
    std::vector<EventHandler*> Handlers;
};

inline GRenderer* GcFakeTexture::GetRenderer() const { return pOwner; }

class GcRecordingLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buf[1024];
        vsnprintf(buf, sizeof(buf), format, args);
        Lines.emplace_back(buf);
    }
    std::vector<std::string> Lines;
};

// A rectangle outline in font units (y down), one path.
inline GMvShapeNoStyles* GcMakeBox(int x0, int y0, int x1, int y1)
{
    auto* shape = new GMvShapeNoStyles(242);
    GMvPathPacker packer;
    packer.Reset();
    packer.Fill0 = 1;
    packer.Fill1 = 0;
    packer.SetMoveTo(x0, y0, 0);
    packer.LineToAbs(x1, y0);
    packer.LineToAbs(x1, y1);
    packer.LineToAbs(x0, y1);
    packer.ClosePath();
    packer.Pack(shape->GetAllocator(), shape->GetPathsInfo());
    return shape;
}

// Glyphs 0..9 are the box (100, -700) - (500, 0); glyph 99 has no outline.
// No character maps to a glyph, so the font has no hinting letters.
class GcBoxFont : public GMvFont {
public:
    explicit GcBoxFont(uint32_t flags = 0) { Flags = flags; }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    unsigned GetGlyphIndex(uint16_t) const override { return InvalidGlyph; }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return HintVector; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned glyphIndex, unsigned pixelSize) override
    {
        ++ShapeCalls;
        LastPixelSize = pixelSize;
        if (glyphIndex >= 10) return nullptr;
        return GcMakeBox(100, -700, 500, 0);
    }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return pRaster.GetPtr(); }
    float GetAdvance(unsigned) const override { return 600; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(unsigned) const override { return 400; }
    float GetGlyphHeight(unsigned) const override { return 700; }
    GRect<float>& GetGlyphBounds(unsigned, GRect<float>* bounds) const override
    {
        *bounds = GRect<float>(100, -700, 500, 0);
        return *bounds;
    }
    const char* GetName() const override { return "Boxwood"; }

    bool HintVector = false;
    int ShapeCalls = 0;
    unsigned LastPixelSize = 0;
    GPtr<GMvGlyphRaster> pRaster;
};

inline GMvFontResource* GcMakeResource(GMvFont* font)
{
    return new GMvFontResource(font, static_cast<GMvResourceBinding*>(nullptr));
}
