#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/recording_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/fill_style.h"

// A style reader over bytes in memory, with resources by id and a record of
// what reading registered.
class MemoryStyleReader : public GMvStyleReader {
public:
    explicit MemoryStyleReader(std::vector<uint8_t> bytes) : Bytes(std::move(bytes))
    {
        Stream =
            std::make_unique<GMvStream>(Bytes.data(), unsigned(Bytes.size()), GMemory::pGlobalHeap, nullptr, nullptr);
    }
    GMvStream* GetStream() override { return Stream.get(); }
    GMemoryHeap* GetDataHeap() override { return GMemory::pGlobalHeap; }
    uint32_t NextGradientId() override { return NextId++; }
    bool AreGradientImagesExported() override { return Exported; }
    bool GetResourceHandle(GMvResourceHandle* handle, uint32_t id) override
    {
        LookedUp.push_back(id);
        auto it = Resources.find(id);
        if (it == Resources.end()) return false;
        *handle = it->second;
        return true;
    }
    GMvResourceHandle AddDataResource(uint32_t id, const GMvResourceData& data) override
    {
        Added.push_back(id);
        AddedData.push_back(data);
        return GMvResourceHandle(int(Added.size() - 1));
    }
    void AddRepeatingBitmap(const GMvResourceHandle& handle) override { Repeating.push_back(handle.GetBindIndex()); }

    std::vector<uint8_t> Bytes;
    std::unique_ptr<GMvStream> Stream;
    uint32_t NextId = 0x50000;
    bool Exported = false;
    std::map<uint32_t, GMvResourceHandle> Resources;
    std::vector<uint32_t> LookedUp;
    std::vector<uint32_t> Added;
    std::vector<GMvResourceData> AddedData;
    std::vector<int> Repeating;
};

// A renderer, its configuration, a resource library and a binding, wired into
// a display context as a movie display would.
class StyleTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Renderer = GPtr<RecordingRenderer>::Adopt(new RecordingRenderer);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull));
        Lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
        Creator = GPtr<GMvImageCreator>::Adopt(new GMvImageCreator);
        Binding = std::make_unique<GMvResourceBinding>(Global);
        Context.pRenderConfig = Config.GetPtr();
        Context.pWeakLib = Lib->GetWeakLib();
        Context.pImageCreator = Creator.GetPtr();
        Context.pResourceBinding = Binding.get();
    }
    void TearDown() override
    {
        Binding.reset();
        Creator = nullptr;
        Lib = nullptr;
        Config = nullptr;
        Renderer = nullptr;
        EXPECT_EQ(Global->GetUsedSpace(), 0u) << "a style, gradient, image or resource leaked";
        GameHeapTest::TearDown();
    }

    // An image resource over a fresh RGBA image of the size.
    static GPtr<GMvImageResource> ImageResource(unsigned width, unsigned height)
    {
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_RGBA_8888, width, height));
        GPtr<GImageInfo> info = GPtr<GImageInfo>::Adopt(new GImageInfo(image.GetPtr(), false));
        return GPtr<GMvImageResource>::Adopt(new GMvImageResource(info.GetPtr(), GMvResourceKey(), 1));
    }
    static GPoint<float> Apply(const GMatrix2D& m, float x, float y)
    {
        GPoint<float> out;
        m.Transform(&out, GPoint<float>(x, y));
        return out;
    }

    GPtr<RecordingRenderer> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvResourceLib> Lib;
    GPtr<GMvImageCreator> Creator;
    std::unique_ptr<GMvResourceBinding> Binding;
    GMvDisplayContext Context;
};
