#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "movieplayer/display/character.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/kernel/gsystem.h"
#include "tests/movieplayer/kernel/fake_host.h"
#include "movieplayer/kernel/memory_heap.h"

// What a probe saw of one display call.
struct ProbeDraw {
    int Tag;
    unsigned MasksInForce;  // the context's mask stack index
    unsigned MaskDrawing;   // above 0: drawn into the stencil
};

// A character that records its events and draws, with a blend mode, a name
// and optional unload handlers (it then waits before leaving its list).
class ProbeCharacter : public GMvCharacter {
public:
    explicit ProbeCharacter(int tag, std::vector<ProbeDraw>* draws = nullptr, GMvCharacter* parent = nullptr)
        : GMvCharacter(parent, uint32_t(tag)), Tag(tag), pDraws(draws)
    {
    }
    bool OnEvent(const GMvEventId& id) override
    {
        Events.push_back(id.Id);
        return true;
    }
    bool OnUnloading() override { return !HasUnloadHandler; }
    void Display(GMvDisplayContext& context) override
    {
        if (pDraws) pDraws->push_back({Tag, context.MaskStackIndex, context.MaskDepth});
    }
    GRenderer::BlendType GetBlendMode() const override { return Blend; }
    void SetBlendMode(GRenderer::BlendType mode) override { Blend = mode; }
    bool GetVisible() const override { return Visible; }
    const char* GetCharacterName() override { return Name.c_str(); }
    void SetScriptName(const std::string& name)
    {
        Name = name;
        Flags = uint8_t(Flags | Flag_ScriptCharacter);
    }
    unsigned CountEvents(uint32_t id) const
    {
        unsigned n = 0;
        for (uint32_t e : Events) n += e == id;
        return n;
    }
    void RemoveFromTopmostLevel() override { ++TopmostRemovals; }

    int Tag;
    std::vector<ProbeDraw>* pDraws;
    std::vector<uint32_t> Events;
    GRenderer::BlendType Blend = GRenderer::Blend_None;
    bool Visible = true;
    bool HasUnloadHandler = false;
    std::string Name;
    unsigned TopmostRemovals = 0;
};

// The movie heaps, so that characters can be made and counted.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GMemoryHeap::HeapDesc desc;
        desc.MinAlign = 16;
        desc.Granularity = 0x4000;
        desc.Reserve = 0x4000;
        desc.Threshold = 0x40000;
        desc.HeapId = 1;
        GSystem::Init(desc, &Host);
        ASSERT_NE(GMemory::pGlobalHeap, nullptr);
    }
    void TearDown() override { GSystem::Destroy(); }

    MallocTestHost Host;
};
