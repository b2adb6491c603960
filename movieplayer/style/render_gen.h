#pragma once

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/vertex_array.h"
#include "movieplayer/style/edge_aa_generator.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/stroker.h"
#include "movieplayer/vector/stroker_aa.h"
#include "movieplayer/vector/tessellator.h"

class GMemoryHeap;

// The scratch buffers that turning a shape into meshes needs, borrowed by one
// tessellation at a time so their pages are reused shape after shape. Users
// clear and set up the members they use; nothing is kept for them between
// calls. Buffers go back only through ClearAndRelease.
class GMvRenderGen : public GRefCountBaseNTS<GMvRenderGen, 2> {
public:
    static constexpr unsigned DefaultMemLimit = 0x40000;

    // The paged members allocate on the heap holding this object; only the
    // vertex array takes `heap`.
    explicit GMvRenderGen(GMemoryHeap* heap);
    virtual ~GMvRenderGen() = default;
    GMvRenderGen(const GMvRenderGen&) = delete;
    GMvRenderGen& operator=(const GMvRenderGen&) = delete;

    // Bytes held by the buffers: allocated pages and tables, not used entries.
    unsigned GetNumBytes() const;
    // Frees every buffer; settings and counters stay.
    void ClearAndRelease();
    // The end-of-display trim: releases the buffers when a limit is set and
    // they hold more than it. True when it released.
    bool ReleaseIfOverLimit();

    GCompoundShape Shape;
    GCompoundShape StrokeShape;
    GStroker Stroker;
    GTessellator Tessellator;
    GStrokerAA StrokerAA;
    GMvEdgeAAGenerator EdgeAAGen;
    GMvVertexArray VertexArray;
    unsigned NumTessellatedShapes = 0;
    unsigned MemLimit = DefaultMemLimit;
};
