#include "movieplayer/kernel/heap_pagetable.h"

#include <cstring>

void GHeapPageTable::Init(GHeapStarter* starter)
{
    pStarter = starter;
    std::memset(Top, 0, sizeof Top);
}

bool GHeapPageTable::mapMiB(UPInt mib)
{
    Mid*& mid = Top[mib >> 10];
    if (!mid) {
        mid = static_cast<Mid*>(pStarter->Alloc(sizeof(Mid), 256));
        if (!mid) return false;
        std::memset(mid, 0, sizeof(Mid));
    }
    MidEntry& e = mid->Entries[mib & (kMidEntries - 1)];
    if (!e.pTable) {
        e.pTable = static_cast<GHeapSegment**>(pStarter->Alloc(kLeafSlots * sizeof(GHeapSegment*), 256));
        if (!e.pTable) {
            if (mid->UseCount == 0) {
                pStarter->Free(mid, sizeof(Mid), 256);
                mid = nullptr;
            }
            return false;
        }
        std::memset(e.pTable, 0, kLeafSlots * sizeof(GHeapSegment*));
        mid->UseCount++;
    }
    e.UseCount++;
    return true;
}

void GHeapPageTable::unmapMiB(UPInt mib)
{
    Mid*& mid = Top[mib >> 10];
    MidEntry& e = mid->Entries[mib & (kMidEntries - 1)];
    if (--e.UseCount != 0) return;
    pStarter->Free(e.pTable, kLeafSlots * sizeof(GHeapSegment*), 256);
    e.pTable = nullptr;
    if (--mid->UseCount == 0) {
        pStarter->Free(mid, sizeof(Mid), 256);
        mid = nullptr;
    }
}

bool GHeapPageTable::MapRange(void* p, UPInt size)
{
    const UPInt start = reinterpret_cast<UPInt>(p);
    if (size == 0 || start >= kAddressLimit || size > kAddressLimit - start) return false;
    const UPInt first = start >> 20, last = (start + size - 1) >> 20;
    for (UPInt mib = first; mib <= last; ++mib) {
        if (!mapMiB(mib)) {
            while (mib-- > first) unmapMiB(mib);
            return false;
        }
    }
    return true;
}

void GHeapPageTable::UnmapRange(void* p, UPInt size)
{
    const UPInt start = reinterpret_cast<UPInt>(p);
    if (size == 0) return;
    for (UPInt mib = start >> 20; mib <= (start + size - 1) >> 20; ++mib) unmapMiB(mib);
}

void GHeapPageTable::SetSegmentInRange(UPInt start, UPInt size, GHeapSegment* seg)
{
    if (size == 0) return;
    for (UPInt page = start >> 12; page <= (start + size - 1) >> 12; ++page)
        Top[page >> 18]->Entries[(page >> 8) & (kMidEntries - 1)].pTable[page & (kLeafSlots - 1)] = seg;
}

bool GHeapPageTable::RemapRange(void* p, UPInt newSize, UPInt oldSize)
{
    if (newSize == oldSize) return true;
    const UPInt start = reinterpret_cast<UPInt>(p);
    const UPInt oldLast = (start + oldSize - 1) >> 20;
    const UPInt newLast = (start + newSize - 1) >> 20;
    if (newSize > oldSize) {
        if (start + newSize > kAddressLimit) return false;
        for (UPInt mib = oldLast + 1; mib <= newLast; ++mib) {
            if (!mapMiB(mib)) {
                while (mib-- > oldLast + 1) unmapMiB(mib);
                return false;
            }
        }
        SetSegmentInRange(start + oldSize, newSize - oldSize, GetSegment(start));
        return true;
    }
    for (UPInt mib = newLast + 1; mib <= oldLast; ++mib) unmapMiB(mib);
    return true;
}
