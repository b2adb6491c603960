#pragma once

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/tessellator.h"

// A compound shape and a tessellator on the movie heap, as the renderer holds
// them (both are too large for the stack).
class ShapeTessTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Shape = new (Global->Alloc(sizeof(GCompoundShape))) GCompoundShape;
        Tess = new (Global->Alloc(sizeof(GTessellator))) GTessellator;
    }
    void TearDown() override
    {
        Tess->~GTessellator();
        GMemoryHeap::Free(Tess);
        Shape->~GCompoundShape();
        GMemoryHeap::Free(Shape);
        GameHeapTest::TearDown();
    }

    GCompoundShape* Shape = nullptr;
    GTessellator* Tess = nullptr;
};
