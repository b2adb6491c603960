#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/shape/shape.h"
#include "tools/movie/movie_shape_writer.h"

class ShapeLog : public GMvLog {
public:
    std::vector<std::string> Lines;
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof buffer, format, args);
        Lines.push_back(buffer);
    }
    bool Has(const std::string& part) const
    {
        for (const std::string& l : Lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Shape tag bytes in memory, read as the tag loader would after the id.
class BytesStyleReader : public GMvStyleReader {
public:
    BytesStyleReader(std::vector<uint8_t> bytes, GMvLog* log) : Bytes(std::move(bytes))
    {
        Stream = std::make_unique<GMvStream>(Bytes.data(), unsigned(Bytes.size()), GMemory::pGlobalHeap, log, nullptr);
    }
    GMvStream* GetStream() override { return Stream.get(); }
    GMemoryHeap* GetDataHeap() override { return GMemory::pGlobalHeap; }
    uint32_t NextGradientId() override { return NextId++; }
    bool AreGradientImagesExported() override { return false; }
    bool GetResourceHandle(GMvResourceHandle*, uint32_t) override { return false; }
    GMvResourceHandle AddDataResource(uint32_t, const GMvResourceData&) override { return GMvResourceHandle(0); }
    void AddRepeatingBitmap(const GMvResourceHandle&) override {}

    std::vector<uint8_t> Bytes;
    std::unique_ptr<GMvStream> Stream;
    uint32_t NextId = 0x50000;
};

class ShapeTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Log = new ShapeLog;
    }
    void TearDown() override
    {
        Log->Release();
        Alloc.Clear();
        GameHeapTest::TearDown();
    }

    // A DefineShape body (id first) read into a shape with styles.
    std::unique_ptr<GMvConstShapeCharacterDef> ReadDefineShape(int tag, const std::vector<uint8_t>& body,
                                                                 int lengthAdjust = 0, bool* ok = nullptr)
    {
        BytesStyleReader reader(body, Log);
        reader.GetStream()->ReadU16();
        auto def = std::make_unique<GMvConstShapeCharacterDef>();
        const bool r = def->Read(&reader, tag, unsigned(int(body.size()) - 2 + lengthAdjust), true, &Alloc);
        if (ok) *ok = r;
        return def;
    }

    // Records alone (glyphs, morph edges) read into a style-less shape.
    std::unique_ptr<GMvConstShapeNoStyles> ReadRecords(int tag, const std::vector<uint8_t>& records,
                                                         int lengthAdjust = 0, bool* ok = nullptr)
    {
        BytesStyleReader reader(records, Log);
        auto shape = std::make_unique<GMvConstShapeNoStyles>();
        const bool r = shape->Read(&reader, tag, unsigned(int(records.size()) + lengthAdjust), false, &Alloc);
        if (ok) *ok = r;
        return shape;
    }

    static moviewriter::FillStyle Solid(uint8_t r, uint8_t g, uint8_t b)
    {
        moviewriter::FillStyle f;
        f.color = {r, g, b, 255};
        return f;
    }

    ShapeLog* Log = nullptr;
    GMvPathAllocator Alloc;
};

// What a walk of a shape's records gives, path by path (new-style groups
// as paths with Group set).
struct WalkedPath {
    bool Group = false;
    unsigned Fill0 = 0, Fill1 = 0, Line = 0;
    float X = 0, Y = 0;
    std::vector<GMvPathData::EdgesIterator::Edge> Edges;
};

inline std::vector<WalkedPath> WalkSwf(const GMvConstShapeNoStyles& shape, bool linesAsCurves = false)
{
    std::vector<WalkedPath> out;
    GMvSwfPathData::PathsIterator it(&shape);
    for (int guard = 0; guard < 100000; ++guard) {
        if (it.GetRecord() == GMvSwfPathData::Rec_StyleChange) it.ReadNextEdge();
        if (it.IsFinished()) break;
        WalkedPath p;
        if (it.IsNewShape()) {
            p.Group = true;
            out.push_back(p);
            it.ReadNextEdge();
            continue;
        }
        it.GetStyles(&p.Fill0, &p.Fill1, &p.Line);
        it.GetMoveXY(&p.X, &p.Y);
        GMvSwfPathData::EdgesIterator e(it);
        while (!e.IsFinished()) {
            GMvPathData::EdgesIterator::Edge edge{};
            e.GetEdge(&edge, linesAsCurves);
            p.Edges.push_back(edge);
        }
        out.push_back(p);
    }
    return out;
}
