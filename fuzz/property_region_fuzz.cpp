// A level's property-region set over arbitrary bytes. An accepted set lists
// only its own top-level regions in its cells, within the entry limit, answers
// lookups anywhere, and writes a form that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "level/property_region.h"

using PropertyRegion::RegionPtr;
using PropertyRegion::SparsePropertyRegion;

namespace {

std::vector<char> Write(const SparsePropertyRegion& set)
{
    BinaryWriter out;
    set.SerializeOut(out);
    return std::vector<char>(out.GetData(), out.GetData() + out.GetDataSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BinaryReaderChecked in(reinterpret_cast<const char*>(data), int(size));
    SparsePropertyRegion set;
    if (!set.SerializeIn(in)) {
        if (!set.mCells.empty()) std::abort();  // a failed set is never indexed
        return 0;
    }
    std::set<const PropertyRegion::Region*> own;
    for (const RegionPtr& region : set.mRegions) own.insert(region.get());
    int64_t entries = 0;
    for (const auto& [key, list] : set.mCells) {
        entries += int64_t(list.size());
        for (const RegionPtr& region : list)
            if (!own.count(region.get())) std::abort();
    }
    if (entries > SparsePropertyRegion::kMaxCellEntries) std::abort();

    // Lookups at each region's corners and centre, for every stored type.
    for (const RegionPtr& region : set.mRegions) {
        const float xs[] = {float(region->mLeft), float(region->mRight), float(region->mLeft) / 2 + float(region->mRight) / 2};
        const float ys[] = {float(region->mBottom), float(region->mTop), float(region->mBottom) / 2 + float(region->mTop) / 2};
        for (float x : xs)
            for (float y : ys)
                for (uint32_t hash : {0u, 1u, 5u}) {
                    float f;
                    bool b;
                    std::string s;
                    set.GetProperty(x, y, hash, f);
                    set.GetProperty(x, y, hash, b);
                    set.GetProperty(x, y, hash, s);
                    region->GetSqrDistance(x, y);
                }
    }

    const std::vector<char> first = Write(set);
    SparsePropertyRegion again;
    BinaryReaderChecked reread(first);
    if (!again.SerializeIn(reread) || reread.BytesLeft() != 0) std::abort();
    if (Write(again) != first) std::abort();
    return 0;
}
