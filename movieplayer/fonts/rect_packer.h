#pragma once

// Packs rectangles into as few bins of one size as it can: the tallest first,
// each into the first free space of a bin's split tree that holds it.

#include <cstdint>
#include <vector>

class GRectPacker {
public:
    struct RectType {
        uint32_t x, y, Id;  // x and y are the width and height of a source rectangle
    };
    struct PackType {
        uint32_t StartIndex, NumRects;
    };
    struct NodeType {
        int32_t x, y, w, h;
        int32_t Id;            // the rectangle placed here, -1 none
        int32_t Node1, Node2;  // the free strips right of it and below it, -1 none
    };

    void SetWidth(uint32_t w) { Width = w; }
    void SetHeight(uint32_t h) { Height = h; }
    uint32_t GetWidth() const { return Width; }
    uint32_t GetHeight() const { return Height; }

    // Empties every list; the memory stays.
    void Clear();
    // A rectangle that is empty or larger than a bin goes to the failed list.
    void AddRect(uint32_t w, uint32_t h, uint32_t id);
    void Pack();

    unsigned GetNumPacks() const { return unsigned(Packs.size()); }
    const PackType& GetPack(unsigned i) const { return Packs[i]; }
    const RectType& GetRect(const PackType& pack, unsigned i) const { return Packed[pack.StartIndex + i]; }
    unsigned GetNumFailed() const { return unsigned(Failed.size()); }
    uint32_t GetFailed(unsigned i) const { return Failed[i]; }
    unsigned GetNumBytes() const;

private:
    static constexpr uint32_t PlacedBit = 0x80000000u;
    void packRects(unsigned node);
    void splitSpace(unsigned node, const RectType& rect);
    void emitPacked();

    uint32_t Width = 1024, Height = 1024;
    uint32_t NumPacked = 0;
    uint32_t MinWidth = 0, MinHeight = 0;
    std::vector<RectType> SrcRects;
    std::vector<RectType> Packed;
    std::vector<PackType> Packs;
    std::vector<NodeType> Nodes;
    std::vector<uint32_t> Failed;
    std::vector<unsigned> Stack;
};
