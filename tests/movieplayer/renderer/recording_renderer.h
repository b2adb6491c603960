#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "movieplayer/renderer/renderer.h"
#include "movieplayer/renderer/null_renderer.h"

class RecordingRenderer;

// A texture that remembers what filled it and whom to tell of changes.
class RecordingTexture : public GTexture {
public:
    RecordingTexture(RecordingRenderer* renderer, int* liveCount) : pRenderer(renderer), pLive(liveCount)
    {
        if (pLive) ++*pLive;
    }
    ~RecordingTexture() override
    {
        if (pLive) --*pLive;
    }

    bool InitTexture(GImageBase* image, unsigned usage) override
    {
        ++InitCount;
        LastUsage = usage;
        InitWidth = image ? image->Width : 0;
        InitHeight = image ? image->Height : 0;
        LastImage = image;
        return !FailInit;
    }
    bool InitTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    bool InitMappableTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    int Map(int, int, MapRect*, int) override { return 0; }
    bool Unmap(int, int, MapRect*, int) override { return true; }
    GRenderer* GetRenderer() const override;
    bool IsDataValid() const override { return true; }
    void* GetUserData() const override { return nullptr; }
    void SetUserData(void*) override {}
    void AddChangeHandler(ChangeHandler* handler) override { Handlers.push_back(handler); }
    void RemoveChangeHandler(ChangeHandler* handler) override
    {
        Handlers.erase(std::remove(Handlers.begin(), Handlers.end(), handler), Handlers.end());
    }

    // Tells every handler, as a renderer does; handlers may unregister meanwhile.
    void Raise(ChangeEvent event)
    {
        const std::vector<ChangeHandler*> copy = Handlers;
        for (ChangeHandler* h : copy) h->OnChange(GetRenderer(), event);
    }

    RecordingRenderer* pRenderer;
    int* pLive;
    std::vector<ChangeHandler*> Handlers;
    int InitCount = 0;
    unsigned LastUsage = 0;
    unsigned InitWidth = 0, InitHeight = 0;
    const GImageBase* LastImage = nullptr;
    bool FailInit = false;
};

// Records the calls that styles and meshes make.
class RecordingRenderer : public NullRendererBase {
public:
    struct Gouraud {
        GouraudFillType Type;
        bool HasTexture[3];
        FillTexture Textures[3];
    };
    struct Draw {
        int BaseVertex, MinIndex, NumVertices, StartIndex, TriangleCount;
    };

    bool GetRenderCaps(RenderCaps* caps) override
    {
        ++CapsCalls;
        if (!CapsOk) return false;
        caps->CapBits = CapBits;
        caps->VertexFormats = VertexFormats;
        return true;
    }
    GTexture* CreateTexture() override
    {
        ++CreateTextureCalls;
        if (FailCreate) return nullptr;
        auto* t = new RecordingTexture(this, &LiveTextures);
        t->FailInit = FailInit;
        Textures.push_back(t);
        return t;
    }
    void SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider* cache) override
    {
        const auto* p = static_cast<const uint16_t*>(indices);
        IndexData.assign(p, p + count);
        LastIndexFormat = format;
        if (KeepIndexCache && cache && cache->pCache) {
            cache->pCache->pRenderer = this;
            cache->pCache->hData = this;
        }
    }
    void ReleaseCachedData(CachedData* data, CachedDataType type) override
    {
        Released.push_back(type);
        data->pRenderer = nullptr;
        data->hData = nullptr;
    }
    void DrawIndexedTriList(int base, int minIndex, int numVertices, int start, int triangles) override
    {
        Draws.push_back({base, minIndex, numVertices, start, triangles});
    }
    void LineStyleColor(GColor color) override { LineColors.push_back(color.Raw); }
    void FillStyleColor(GColor color) override { FillColors.push_back(color.Raw); }
    void FillStyleBitmap(const FillTexture* fill) override { Bitmaps.push_back(*fill); }
    void FillStyleGouraud(GouraudFillType type, const FillTexture* t0, const FillTexture* t1,
                          const FillTexture* t2) override
    {
        Gouraud g{type, {t0 != nullptr, t1 != nullptr, t2 != nullptr}, {}};
        const FillTexture* in[3] = {t0, t1, t2};
        for (int i = 0; i < 3; ++i)
            if (in[i]) g.Textures[i] = *in[i];
        Gourauds.push_back(g);
    }

    // Fill calls of any kind.
    size_t FillCalls() const { return FillColors.size() + Bitmaps.size() + Gourauds.size(); }

    bool CapsOk = true;
    uint32_t CapBits = 0x8F30C;
    uint32_t VertexFormats = 0x1E;
    bool FailCreate = false;
    bool FailInit = false;
    bool KeepIndexCache = false;
    int CapsCalls = 0;
    int CreateTextureCalls = 0;
    int LiveTextures = 0;
    std::vector<RecordingTexture*> Textures;  // not owned
    std::vector<uint16_t> IndexData;
    IndexFormat LastIndexFormat = Index_None;
    std::vector<CachedDataType> Released;
    std::vector<Draw> Draws;
    std::vector<uint32_t> LineColors, FillColors;
    std::vector<FillTexture> Bitmaps;
    std::vector<Gouraud> Gourauds;
};

inline GRenderer* RecordingTexture::GetRenderer() const
{
    return pRenderer;
}
