#pragma once

#include <string>
#include <vector>

#include "movieplayer/style/cached_stroke.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/style/mesh_set.h"
#include "movieplayer/style/style_fixture.h"
#include "movieplayer/vector/compound_shape.h"

// A recording renderer that also logs the calls meshes, strokes and mesh
// sets make, in order, as short words.
class CallLogRenderer : public RecordingRenderer {
public:
    struct Vertices {
        const void* Data;
        int Count;
        VertexFormat Format;
    };
    void SetMatrix(const GMatrix2D& m) override
    {
        Log.push_back("matrix");
        Matrices.push_back(m);
    }
    void SetCxform(const Cxform&) override { Log.push_back("cxform"); }
    void SetVertexData(const void* data, int count, VertexFormat format, CacheProvider* cache) override
    {
        Log.push_back(data ? "vertices" : "novertices");
        VertexCalls.push_back({data, count, format});
        if (KeepVertexCache && data && cache && cache->pCache) {
            cache->pCache->pRenderer = this;
            cache->pCache->hData = this;
        }
    }
    void SetIndexData(const void* indices, int count, IndexFormat format, CacheProvider* cache) override
    {
        Log.push_back(indices ? "indices" : "noindices");
        if (indices) RecordingRenderer::SetIndexData(indices, count, format, cache);
    }
    void DrawIndexedTriList(int base, int minIndex, int numVertices, int start, int triangles) override
    {
        Log.push_back("draw");
        RecordingRenderer::DrawIndexedTriList(base, minIndex, numVertices, start, triangles);
    }
    void DrawLineStrip(int base, int lines) override
    {
        Log.push_back("lines");
        Strips.push_back({base, lines});
    }
    void LineStyleColor(GColor c) override
    {
        Log.push_back("linecolor");
        RecordingRenderer::LineStyleColor(c);
    }
    void FillStyleColor(GColor c) override
    {
        Log.push_back("fillcolor");
        RecordingRenderer::FillStyleColor(c);
    }
    void FillStyleGouraud(GouraudFillType type, const FillTexture* t0, const FillTexture* t1,
                          const FillTexture* t2) override
    {
        Log.push_back("gouraud");
        RecordingRenderer::FillStyleGouraud(type, t0, t1, t2);
    }
    void DrawBitmaps(BitmapDesc*, int, int, int count, const GTexture*, const GMatrix2D&, CacheProvider*) override
    {
        Log.push_back("bitmaps");
        BitmapCounts.push_back(count);
    }
    // The log without entries of the named kinds.
    std::vector<std::string> Without(std::initializer_list<const char*> drop) const
    {
        std::vector<std::string> out;
        for (const std::string& s : Log) {
            bool keep = true;
            for (const char* d : drop) keep = keep && s != d;
            if (keep) out.push_back(s);
        }
        return out;
    }

    bool KeepVertexCache = false;
    std::vector<std::string> Log;
    std::vector<GMatrix2D> Matrices;
    std::vector<Vertices> VertexCalls;
    std::vector<std::pair<int, int>> Strips;
    std::vector<int> BitmapCounts;
};

// A style test whose context carries a call-logging renderer and a mesh-cache
// manager (so its working set is used).
class MeshFixture : public StyleTest {
protected:
    void SetUp() override
    {
        StyleTest::SetUp();
        Log = GPtr<CallLogRenderer>::Adopt(new CallLogRenderer);
        Config->SetRenderer(Log.GetPtr());
        Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        Context.pMeshCacheManager = Manager.GetPtr();
        Context.pStats = &Stats;
    }
    void TearDown() override
    {
        Context.pMeshCacheManager = nullptr;
        Manager = nullptr;
        Config->SetRenderer(Renderer.GetPtr());
        Log = nullptr;
        StyleTest::TearDown();
    }
    // A closed axis-aligned rectangle path.
    static void AddRect(GCompoundShape& shape, int left, int right, int line, float x1, float y1, float x2, float y2)
    {
        shape.BeginPath(left, right, line, x1, y1);
        shape.AddVertex(x2, y1);
        shape.AddVertex(x2, y2);
        shape.AddVertex(x1, y2);
        shape.AddVertex(x1, y1);
    }
    static GMvLineStyle Line(uint16_t width, uint32_t color, uint16_t flags = 0)
    {
        GMvLineStyle s;
        s.Width = width;
        s.Color = GColor(color);
        s.StyleFlags = flags;
        return s;
    }

    GPtr<CallLogRenderer> Log;
    GPtr<GMvMeshCacheManager> Manager;
    GRenderer::Stats Stats;
};
