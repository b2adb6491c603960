#include "movieplayer/script/as_paged_stack.h"

namespace {

class HeapPageSource : public GASPageSource {
public:
    void* Alloc(const void* owner, unsigned bytes) override { return G_AllocLocalOrGlobal(owner, bytes, 323); }
    void Free(void* block) override { GMemoryHeap::Free(block); }
};

}  // namespace

GASPageSource* GASPageSource::GetDefault()
{
    static HeapPageSource source;
    return &source;
}
