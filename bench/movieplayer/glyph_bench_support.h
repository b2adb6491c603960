#pragma once

// What the glyph and text benches share: the DejaVu font the project
// installs, the steady clock, a texture that accepts every upload without a
// GPU (so the benches time the caches rather than a driver), a renderer that
// counts what it is asked to draw, and the set-up of the scenes that draw a
// line buffer or lay out text through a document view.

#include <cstdint>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_line_buffer.h"
#include "tests/movieplayer/renderer/null_renderer.h"

inline const char* const GlyphBenchFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class GlyphBenchTexture : public GTexture {
public:
    explicit GlyphBenchTexture(GRenderer* r) : pRenderer(r) {}
    bool InitTexture(GImageBase*, unsigned) override { return true; }
    bool InitTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    bool InitMappableTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    int Map(int, int, MapRect*, int) override { return 0; }
    bool Unmap(int, int, MapRect*, int) override { return true; }
    GRenderer* GetRenderer() const override { return pRenderer; }
    bool IsDataValid() const override { return true; }
    void* GetUserData() const override { return nullptr; }
    void SetUserData(void*) override {}
    void AddChangeHandler(ChangeHandler*) override {}
    void RemoveChangeHandler(ChangeHandler*) override {}
    GRenderer* pRenderer;
};

// Draws nothing and counts the glyph images it is asked to draw.
class GlyphBenchRenderer : public NullRendererBase {
public:
    GTexture* CreateTexture() override { return new GlyphBenchTexture(this); }
    void DrawBitmaps(BitmapDesc*, int, int, int count, const GTexture*, const GMatrix2D&, CacheProvider*) override
    {
        Drawn += unsigned(count);
    }
    unsigned Drawn = 0;
};

// DejaVu Sans as "Plainface", a handle to it for the glyphs, a render config
// on a renderer R, and an empty line buffer for the bench to fill. Manager,
// when the bench keeps a font cache, is released after the buffer.
template <class R = GlyphBenchRenderer>
struct GlyphBenchLineScene {
    bench::MovieMemory Memory;
    GMvFontProviderFT2* Provider = new GMvFontProviderFT2(nullptr);
    GMvFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    GMvFontHandle* Handle = nullptr;
    R* Renderer = new R();
    GMvRenderConfig* Config = nullptr;
    GMvFontCacheManager* Manager = nullptr;
    GMvTextFieldParam Param;
    GMvTextLineBuffer* Buffer = nullptr;

    // Font stays null when the font did not open.
    GlyphBenchLineScene()
    {
        Provider->MapFontToFile("Plainface", 0, GlyphBenchFontPath);
        Font = Provider->CreateFont("Plainface", 0);
        if (!Font) return;
        Resource = new GMvFontResource(Font, static_cast<GMvResourceBinding*>(nullptr));
        Handle = new GMvFontHandle(nullptr, Resource, nullptr, 0, nullptr);
        Config = new GMvRenderConfig(Renderer, 0);
    }
    ~GlyphBenchLineScene()
    {
        delete Buffer;
        if (Manager) Manager->Release();
        if (Config) Config->Release();
        if (Handle) Handle->Release();
        if (Resource) Resource->Release();
        if (Font) Font->Release();
        Provider->Release();
        Renderer->Release();
    }
    GlyphBenchLineScene(const GlyphBenchLineScene&) = delete;
    GlyphBenchLineScene& operator=(const GlyphBenchLineScene&) = delete;

    // Adds line l of `count` one-character glyphs at y, each `advance` twips
    // wide; the first glyph carries the font handle and white.
    template <class IndexOf>
    bool AddGlyphLine(unsigned l, unsigned count, int32_t y, unsigned height, unsigned baseLine, int advance,
                      float fontSize, IndexOf indexOf)
    {
        GMvTextLineBuffer::Line* line = Buffer->InsertNewLine(l, count, 2, GMvTextLineBuffer::Line_Short);
        if (!line) return false;
        line->SetOffset(0, y);
        line->SetHeight(height);
        line->SetWidth(count * unsigned(advance));
        line->SetBaseLineOffset(baseLine);
        line->SetTextPos(l * count);
        line->SetTextLength(count);
        GMvTextLineBuffer::GlyphInserter ins(line);
        for (unsigned i = 0; i < count; ++i) {
            GMvTextLineBuffer::GlyphEntry& g = ins.GetGlyph();
            g = GMvTextLineBuffer::GlyphEntry{};
            g.SetIndex(indexOf(i));
            g.SetFontSize(fontSize);
            g.SetLength(1);
            g.SetAdvance(advance);
            if (i == 0) {
                g.SetFlag(GMvTextLineBuffer::GlyphEntry::Flag_NextFormat |
                          GMvTextLineBuffer::GlyphEntry::Flag_FontHandle | GMvTextLineBuffer::GlyphEntry::Flag_Color);
                ins.AddFontHandle(Handle);
                ins.AddColor(GColor(0xFFFFFFFFu));
            }
            ++ins;
        }
        return true;
    }
};

// A document view whose font manager finds DejaVu Sans as "Plainface", for
// the bench to give options, a format and text.
struct GlyphBenchDocScene {
    bench::MovieMemory Memory;
    GMemoryHeap* Heap = GMemory::pGlobalHeap->CreateHeap("movie", GMemoryHeap::HeapDesc());
    GPtr<GMvResourceLib> Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
    GPtr<GMvFontProviderFT2> Provider = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    GPtr<GMvFontManagerStates> States = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(nullptr));
    GPtr<GMvFontManager> Fonts;
    GPtr<GMvTextAllocator> Allocator;
    GPtr<GMvTextDocView> View;

    GlyphBenchDocScene()
    {
        Provider->MapFontToFile("Plainface", 0, GlyphBenchFontPath);
        States->CheckStateChange(nullptr, nullptr, Provider.GetPtr(), nullptr);
        Fonts = GPtr<GMvFontManager>::Adopt(new GMvFontManager(Lib->GetWeakLib(), States.GetPtr()));
        Allocator = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(Heap));
        View = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(Allocator.GetPtr(), Fonts.GetPtr(), nullptr));
    }
    ~GlyphBenchDocScene()
    {
        ReleaseView();
        Heap->Release();
    }
    GlyphBenchDocScene(const GlyphBenchDocScene&) = delete;
    GlyphBenchDocScene& operator=(const GlyphBenchDocScene&) = delete;

    // The view and what it uses, newest first; a bench that draws calls it
    // before releasing its renderer.
    void ReleaseView()
    {
        View = nullptr;
        Allocator = nullptr;
        Fonts = nullptr;
        States = nullptr;
        Provider = nullptr;
        Lib = nullptr;
    }
};
