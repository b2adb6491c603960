#pragma once

// Movies built with the movie writer, served from memory by an opener that
// counts its opens, and loaded through the loader with small tag loaders for
// exports, imports, fonts, characters and images.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/binding/font_resource_creator.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/binding/fake_font.h"
#include "movieplayer/binding/font_lib.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/fonts/glyph_packer.h"
#include "movieplayer/loader/load_fixture.h"
#include "movieplayer/loader/mem_opener.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/movie_info.h"
#include "movieplayer/loader/resource_creators.h"
#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/renderer/render_config.h"

namespace moviefixture {

class CountingTexture : public GTexture {
public:
    bool InitTexture(GImageBase*, unsigned) override { return true; }
    bool InitTexture(int, int, GImageBase::ImageFormat, int) override { return true; }
    void Update(int, int, const UpdateRect*, const GImageBase*) override {}
    bool InitMappableTexture(int, int, GImageBase::ImageFormat, int) override { return false; }
    int Map(int, int, MapRect*, int) override { return 0; }
    bool Unmap(int, int, MapRect*, int) override { return false; }
    GRenderer* GetRenderer() const override { return nullptr; }
    bool IsDataValid() const override { return true; }
    void* GetUserData() const override { return nullptr; }
    void SetUserData(void*) override {}
    void AddChangeHandler(ChangeHandler*) override {}
    void RemoveChangeHandler(ChangeHandler*) override {}
};

// Makes textures and counts them.
class CountingRenderer : public NullRendererBase {
public:
    int Textures = 0;
    GTexture* CreateTexture() override { return ++Textures, new CountingTexture; }
};

// Tag codes the test loaders take.
enum TagCode : int {
    Tag_Export = 56,
    Tag_Import = 57,
    Tag_Font = 10,
    Tag_Sprite = 39,
    Tag_Bits = 6,
    Tag_ExternalImage = 21,
    Tag_SubImage = 36,
    Tag_InitAction = 59,
};

// An init action that does nothing.
inline void InitActionLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    p->AddInitAction(GMvDataAllocNew<GASExecuteTag>(p->GetAllocator()));
}

// Export: count, then (id, name).
inline void ExportLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* s = p->GetStream();
    const unsigned count = s->ReadU16();
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t id = s->ReadU16();
        GString name;
        s->ReadString(&name);
        GMvResourceHandle handle;
        if (p->GetLoadTaskData()->GetResourceHandle(&handle, id))
            p->GetLoadTaskData()->ExportResource(name.ToCStr(), id, handle);
    }
}

// Import: url, count, then (id, name); each symbol gets a binding index.
inline void ImportLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* s = p->GetStream();
    GMvImportData* data = GMvDataAllocNew<GMvImportData>(p->GetAllocator());
    if (!data) return;
    GString url;
    s->ReadString(&url);
    data->SourceUrl = url.ToCStr();
    const unsigned count = s->ReadU16();
    for (unsigned i = 0; i < count; ++i) {
        GMvImportData::Symbol symbol;
        symbol.CharacterId = s->ReadU16();
        GString name;
        s->ReadString(&name);
        symbol.SymbolName = name.ToCStr();
        symbol.BindIndex = p->GetLoadTaskData()->AddNewResourceHandle(uint32_t(symbol.CharacterId)).GetBindIndex();
        data->Imports.push_back(symbol);
    }
    data->Frame = p->GetLoadTaskData()->GetLoadingFrame();
    p->AddImportData(data);
}

// Font: id, name, flags, glyph count.
inline void FontLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* s = p->GetStream();
    const uint16_t id = s->ReadU16();
    GString name;
    s->ReadString(&name);
    const uint16_t flags = s->ReadU16();
    const uint16_t glyphs = s->ReadU16();
    GMvFont* font = new FakeFont(name.ToCStr(), flags, glyphs, glyphs > 0);
    p->AddFontDataResource(id, GMvFontResourceCreator::MakeData(font));
    font->Release();
}

// A character held directly by the data (a sprite definition).
inline void SpriteLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    const uint16_t id = p->GetStream()->ReadU16();
    GMvSpriteDef* def = new (p->GetLoadTaskData()->GetHeap()) GMvSpriteDef();
    p->GetLoadTaskData()->AddResource(id, def);
    def->Release();
}

// A bitmap made at bind time: id, width, height.
inline void BitsLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* s = p->GetStream();
    const uint16_t id = s->ReadU16();
    const unsigned w = s->ReadU8(), h = s->ReadU8();
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, w, h));
    p->AddDataResource(id, GMvCreateImageResourceData(image.GetPtr()));
}

// An image file: id, format number, file name.
inline void ExternalImageLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* s = p->GetStream();
    const uint16_t id = s->ReadU16();
    const unsigned format = s->ReadU8();
    GString name;
    s->ReadString(&name);
    GPtr<GMvImageFileInfo> info = GPtr<GMvImageFileInfo>::Adopt(new GMvImageFileInfo);
    info->FileFormat = format;
    info->Path = name;
    info->ShownWidth = 4;
    info->ShownHeight = 2;
    const GMvExporterInfoImpl& exporter = p->GetLoadTaskData()->GetHeader().ExporterInfo;
    info->Exporter = const_cast<GMvExporterInfoImpl*>(&exporter);
    p->AddDataResource(id, GMvCreateImageFileResourceData(info.GetPtr()));
}

// A sub-image: id, base id, left, top, right, bottom.
inline void SubImageLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    GMvStream* s = p->GetStream();
    GPtr<GMvSubImageResourceInfo> info = GPtr<GMvSubImageResourceInfo>::Adopt(new GMvSubImageResourceInfo);
    const uint16_t id = s->ReadU16();
    info->BaseId = s->ReadU16();
    info->Rect.Left = s->ReadU16();
    info->Rect.Top = s->ReadU16();
    info->Rect.Right = s->ReadU16();
    info->Rect.Bottom = s->ReadU16();
    p->AddDataResource(id, GMvCreateSubImageResourceData(info.GetPtr()));
}

inline const GMvTagLoaderTables& Tables()
{
    static GMvTagLoaderTables t = [] {
        GMvTagLoaderTables r = GMvTagLoaderTables::Default();
        r.SWF[Tag_Export] = ExportLoader;
        r.SWF[Tag_Import] = ImportLoader;
        r.SWF[Tag_Font] = FontLoader;
        r.SWF[Tag_Sprite] = SpriteLoader;
        r.SWF[Tag_Bits] = BitsLoader;
        r.SWF[Tag_ExternalImage] = ExternalImageLoader;
        r.SWF[Tag_SubImage] = SubImageLoader;
        r.SWF[Tag_InitAction] = InitActionLoader;
        return r;
    }();
    return t;
}

// Tag bodies for the loaders above.
struct Tags {
    moviewriter::Writer W;
    uint16_t Frames = 0;

    Tags& Export(std::vector<std::pair<uint16_t, std::string>> assets)
    {
        W.ExportAssets(assets);
        return *this;
    }
    Tags& Import(const std::string& url, std::vector<std::pair<uint16_t, std::string>> symbols)
    {
        moviewriter::Writer b;
        b.String(url);
        b.U16(uint32_t(symbols.size()));
        for (auto& [id, name] : symbols) {
            b.U16(id);
            b.String(name);
        }
        W.Tag(Tag_Import, b.Take());
        return *this;
    }
    Tags& Font(uint16_t id, const std::string& name, uint16_t flags, uint16_t glyphs)
    {
        moviewriter::Writer b;
        b.U16(id);
        b.String(name);
        b.U16(flags);
        b.U16(glyphs);
        W.Tag(Tag_Font, b.Take());
        return *this;
    }
    Tags& Sprite(uint16_t id)
    {
        moviewriter::Writer b;
        b.U16(id);
        W.Tag(Tag_Sprite, b.Take());
        return *this;
    }
    Tags& Bits(uint16_t id, uint8_t w, uint8_t h)
    {
        moviewriter::Writer b;
        b.U16(id);
        b.U8(w);
        b.U8(h);
        W.Tag(Tag_Bits, b.Take());
        return *this;
    }
    Tags& ExternalImage(uint16_t id, uint8_t format, const std::string& name)
    {
        moviewriter::Writer b;
        b.U16(id);
        b.U8(format);
        b.String(name);
        W.Tag(Tag_ExternalImage, b.Take());
        return *this;
    }
    Tags& SubImage(uint16_t id, uint16_t base, uint16_t l, uint16_t t, uint16_t r, uint16_t bottom)
    {
        moviewriter::Writer b;
        for (uint16_t v : {id, base, l, t, r, bottom}) b.U16(v);
        W.Tag(Tag_SubImage, b.Take());
        return *this;
    }
    Tags& InitAction()
    {
        W.Tag(Tag_InitAction, {});
        return *this;
    }
    Tags& ShowFrame()
    {
        ++Frames;
        W.ShowFrame();
        return *this;
    }
    std::vector<uint8_t> Movie(moviewriter::Signature sig = moviewriter::Signature::GMV, uint16_t frames = 0,
                               int32_t width = 11000, int32_t height = 8000)
    {
        W.End();
        std::vector<uint8_t> tags = W.Take();
        moviewriter::MovieHeader h;
        h.xMax = width;
        h.yMax = height;
        h.frameCount = frames;
        if (frames == 0) h.frameCount = Frames ? Frames : 1;  // one per ShowFrame written
        return moviewriter::SimpleMovie(sig, h, tags);
    }
};

// A loader with the memory opener, zlib, a recording log and the test tag
// loaders. It is built here rather than by the player's set-up: the libraries
// these tests cover lie below the set-up and may not use it.
class MovieTest : public GameHeapTest {
public:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(Lib.GetPtr(), false));
        Impl->SetTagLoaderTables(&Tables());
        Log = GPtr<RecordingLog>::Adopt(new RecordingLog);
        Impl->SetState(GMvState_Log, Log.GetPtr());
        Opener = GPtr<MemOpener>::Adopt(new MemOpener);
        Impl->SetState(GMvState_FileOpener, Opener.GetPtr());
        GMvZlibSupport* zlib = new GMvZlibSupport;
        Impl->SetState(GMvState_ZlibSupport, zlib);
        zlib->Release();
        // Images stay image data unless a test installs a renderer.
        GMvImageCreator* creator = new GMvImageCreator(true);
        Impl->SetState(GMvState_ImageCreator, creator);
        creator->Release();
    }
    void TearDown() override
    {
        Impl = nullptr;
        Lib = nullptr;
        Opener = nullptr;
        Log = nullptr;
        GameHeapTest::TearDown();
    }

    void Add(const std::string& url, std::vector<uint8_t> bytes) { Opener->Files[url] = std::move(bytes); }
    GPtr<GMvMovieDefImpl> Create(const std::string& url, uint32_t flags = 1)
    {
        return Impl->CreateMovie(url.c_str(), flags);
    }
    bool Logged(const std::string& text) const
    {
        for (const auto& e : Log->Entries)
            if (e.Text == text) return true;
        return false;
    }
    int CountLogged(const std::string& part) const
    {
        int n = 0;
        for (const auto& e : Log->Entries) n += e.Text.find(part) != std::string::npos;
        return n;
    }
    std::string AllLog() const
    {
        std::string s;
        for (const auto& e : Log->Entries) s += e.Text;
        return s;
    }

    GPtr<GMvResourceLib> Lib;
    GPtr<GMvLoaderImpl> Impl;
    GPtr<RecordingLog> Log;
    GPtr<MemOpener> Opener;
};

}  // namespace moviefixture
