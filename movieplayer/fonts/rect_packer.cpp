#include "movieplayer/fonts/rect_packer.h"

#include <algorithm>

void GRectPacker::Clear()
{
    SrcRects.clear();
    Packed.clear();
    Packs.clear();
    Nodes.clear();
    Failed.clear();
    NumPacked = 0;
}

void GRectPacker::AddRect(uint32_t w, uint32_t h, uint32_t id)
{
    if (w == 0 || h == 0 || w > Width || h > Height)
        Failed.push_back(id);
    else
        SrcRects.push_back(RectType{w, h, id});
}

unsigned GRectPacker::GetNumBytes() const
{
    // As paged storage: whole pages and a page-table slot for each.
    auto paged = [](size_t count, size_t perPage, size_t elementSize) {
        const size_t pages = (count + perPage - 1) / perPage;
        return pages * perPage * elementSize + pages * 4;
    };
    return unsigned(paged(SrcRects.size(), 256, sizeof(RectType)) + paged(Packed.size(), 256, sizeof(RectType)) +
                    paged(Packs.size(), 16, sizeof(PackType)) + paged(Nodes.size(), 256, sizeof(NodeType)) +
                    paged(Failed.size(), 64, sizeof(uint32_t)));
}

void GRectPacker::splitSpace(unsigned node, const RectType& rect)
{
    const NodeType n = Nodes[node];
    const int32_t w = int32_t(rect.x), h = int32_t(rect.y);
    Nodes.push_back(NodeType{n.x + w, n.y, n.w - w, h, -1, -1, -1});
    Nodes.push_back(NodeType{n.x, n.y + h, n.w, n.h - h, -1, -1, -1});
    NodeType& placed = Nodes[node];
    placed.w = w, placed.h = h;
    placed.Id = int32_t(rect.Id & ~PlacedBit);
    placed.Node1 = int32_t(Nodes.size() - 2);
    placed.Node2 = int32_t(Nodes.size() - 1);
}

void GRectPacker::packRects(unsigned root)
{
    // Depth first, the strip to the right before the strip below, without
    // recursion: a bin of many small glyphs makes long chains.
    Stack.clear();
    Stack.push_back(root);
    while (!Stack.empty()) {
        const unsigned node = Stack.back();
        Stack.pop_back();
        const NodeType n = Nodes[node];
        if (n.w < int32_t(MinWidth) || n.h < int32_t(MinHeight)) continue;
        RectType* found = nullptr;
        for (RectType& r : SrcRects)
            if ((r.Id & PlacedBit) == 0 && int64_t(r.x) <= n.w && int64_t(r.y) <= n.h) {
                found = &r;
                break;
            }
        if (!found) continue;
        splitSpace(node, *found);
        found->Id |= PlacedBit;
        ++NumPacked;
        Stack.push_back(unsigned(Nodes[node].Node2));
        Stack.push_back(unsigned(Nodes[node].Node1));
    }
}

void GRectPacker::emitPacked()
{
    const uint32_t start = uint32_t(Packed.size());
    for (const NodeType& n : Nodes)
        if (n.Id >= 0) Packed.push_back(RectType{uint32_t(n.x), uint32_t(n.y), uint32_t(n.Id)});
    Packs.push_back(PackType{start, uint32_t(Packed.size()) - start});
}

void GRectPacker::Pack()
{
    Packed.clear();
    Packs.clear();
    Nodes.clear();
    if (SrcRects.empty()) return;
    std::stable_sort(SrcRects.begin(), SrcRects.end(), [](const RectType& a, const RectType& b) {
        return a.y != b.y ? a.y > b.y : a.x > b.x;
    });
    MinWidth = SrcRects.back().x;
    MinHeight = SrcRects.back().y;
    NumPacked = 0;
    while (NumPacked < SrcRects.size()) {
        const uint32_t before = NumPacked;
        Nodes.clear();
        Nodes.push_back(NodeType{0, 0, int32_t(Width), int32_t(Height), -1, -1, -1});
        packRects(0);
        // A pass that places nothing would repeat forever: what is left fails.
        if (NumPacked == before) {
            for (const RectType& r : SrcRects)
                if ((r.Id & PlacedBit) == 0) Failed.push_back(r.Id);
            break;
        }
        emitPacked();
    }
    for (RectType& r : SrcRects) r.Id &= ~PlacedBit;
}
