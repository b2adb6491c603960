#include "movieplayer/loader/timeline_snapshot.h"

#include <algorithm>

#include "movieplayer/loader/timeline_sprite.h"

// Sources

void GMvTimelineSnapshot::SourceTags::SetAll(GMvPlaceObjectBase* tag)
{
    PlaceTag = MatrixTag = CxformTag = FiltersTag = BlendModeTag = DepthTag = ClipDepthTag = RatioTag = CharacterTag =
        tag;
}

void GMvTimelineSnapshot::SourceTags::SetByFlags(GMvPlaceObjectBase* tag, unsigned flags)
{
    if (flags & GMvCharPosInfo::Flag_HasMatrix) MatrixTag = tag;
    if (flags & GMvCharPosInfo::Flag_HasCxform) CxformTag = tag;
    if (flags & GMvCharPosInfo::Flag_HasFilters) FiltersTag = tag;
    if (flags & GMvCharPosInfo::Flag_HasBlendMode) BlendModeTag = tag;
    if (flags & GMvCharPosInfo::Flag_HasDepth) DepthTag = tag;
    if (flags & GMvCharPosInfo::Flag_HasClipDepth) ClipDepthTag = tag;
    if (flags & GMvCharPosInfo::Flag_HasRatio) RatioTag = tag;
    if (flags & GMvCharPosInfo::Flag_HasId) CharacterTag = tag;
}

void GMvTimelineSnapshot::SourceTags::Unpack(GMvPlaceObjectUnpackedData& out) const
{
    out = GMvPlaceObjectUnpackedData();
    if (PlaceTag) PlaceTag->Unpack(out);

    // Each other tag is unpacked once, whatever number of properties it gives.
    struct Scratch {
        GMvPlaceObjectBase* Tag;
        GMvPlaceObjectUnpackedData Data;
    };
    Scratch scratch[8];
    unsigned used = 0;
    auto from = [&](GMvPlaceObjectBase* tag) -> const GMvPlaceObjectUnpackedData* {
        if (!tag || tag == PlaceTag) return nullptr;
        for (unsigned i = 0; i < used; ++i)
            if (scratch[i].Tag == tag) return &scratch[i].Data;
        scratch[used].Tag = tag;
        tag->Unpack(scratch[used].Data);
        return &scratch[used++].Data;
    };
    GMvCharPosInfo& pos = out.Pos;
    if (const auto* d = from(DepthTag)) {
        pos.Depth = d->Pos.Depth;
        pos.Flags |= GMvCharPosInfo::Flag_HasDepth;
    }
    if (const auto* d = from(CharacterTag)) {
        pos.Id = d->Pos.Id;
        pos.Flags |= GMvCharPosInfo::Flag_HasId;
    }
    if (const auto* d = from(MatrixTag)) {
        pos.Matrix = d->Pos.Matrix;
        pos.Flags |= GMvCharPosInfo::Flag_HasMatrix;
    }
    if (const auto* d = from(CxformTag)) {
        pos.Cxform = d->Pos.Cxform;
        pos.Flags |= GMvCharPosInfo::Flag_HasCxform;
    }
    if (const auto* d = from(BlendModeTag)) {
        pos.BlendMode = d->Pos.BlendMode;
        pos.Flags |= GMvCharPosInfo::Flag_HasBlendMode;
    }
    if (const auto* d = from(ClipDepthTag)) {
        pos.ClipDepth = d->Pos.ClipDepth;
        pos.Flags |= GMvCharPosInfo::Flag_HasClipDepth;
    }
    if (const auto* d = from(RatioTag)) {
        pos.Ratio = d->Pos.Ratio;
        pos.Flags |= GMvCharPosInfo::Flag_HasRatio;
    }
    if (const auto* d = from(FiltersTag)) {
        out.pFilters = d->pFilters;
        out.FiltersSize = d->FiltersSize;
        pos.pTextFilter = d->Pos.pTextFilter;
        pos.Flags |= GMvCharPosInfo::Flag_HasFilters;
    }
}

// Storage and lookups

GMvTimelineSnapshot::~GMvTimelineSnapshot()
{
    for (Page* page = pFirstPage; page;) {
        Page* next = page->pNext;
        delete page;
        page = next;
    }
}

size_t GMvTimelineSnapshot::UpperBound(int depth) const
{
    auto it = std::upper_bound(SortedElements.begin(), SortedElements.end(), depth,
                               [](int d, const SnapshotElement* e) { return d < e->Depth; });
    return size_t(it - SortedElements.begin());
}

GMvTimelineSnapshot::SnapshotElement* GMvTimelineSnapshot::FindAny(int depth) const
{
    const size_t at = UpperBound(depth);
    if (at == 0) return nullptr;
    SnapshotElement* e = SortedElements[at - 1];
    return e->Depth == depth ? e : nullptr;
}

GMvTimelineSnapshot::SnapshotElement* GMvTimelineSnapshot::FindCandidate(int depth) const
{
    SnapshotElement* e = FindAny(depth);
    return e && !(e->Flags & Flag_Removed) ? e : nullptr;
}

GMvTimelineSnapshot::SnapshotElement* GMvTimelineSnapshot::Add(int depth)
{
    SnapshotElement* e;
    if (pFreeList) {
        e = pFreeList;
        pFreeList = e->pNext;
    } else {
        if (!pLastPage || pLastPage->Used == PageSize) {
            Page* page = new Page;
            if (pLastPage)
                pLastPage->pNext = page;
            else
                pFirstPage = page;
            pLastPage = page;
        }
        e = &pLastPage->Elements[pLastPage->Used++];
    }
    *e = SnapshotElement();
    e->Depth = depth;
    e->pPrev = pTail;
    if (pTail)
        pTail->pNext = e;
    else
        pHead = e;
    pTail = e;
    SortedElements.insert(SortedElements.begin() + ptrdiff_t(UpperBound(depth)), e);
    return e;
}

void GMvTimelineSnapshot::Drop(SnapshotElement* e)
{
    // The element is found among those of its depth by identity.
    size_t at = UpperBound(e->Depth);
    while (at > 0 && SortedElements[at - 1] != e) --at;
    if (at > 0) SortedElements.erase(SortedElements.begin() + ptrdiff_t(at - 1));
    if (e->pPrev)
        e->pPrev->pNext = e->pNext;
    else
        pHead = e->pNext;
    if (e->pNext)
        e->pNext->pPrev = e->pPrev;
    else
        pTail = e->pPrev;
    e->pPrev = nullptr;
    e->pNext = pFreeList;
    pFreeList = e;
}

// What the tags add

void GMvTimelineSnapshot::AddFrames(const GMvTimelineDef* def, unsigned first, unsigned last)
{
    if (!def) return;
    // A definition may hold more frames than it declares; play stops at the
    // smaller of the two.
    const unsigned loaded = std::min(def->GetLoadingFrame(), def->GetFrameCount());
    if (loaded == 0) return;
    last = std::min(last, loaded - 1);
    for (unsigned frame = first; frame <= last; ++frame) {
        const GMvTimelineDef::Frame tags = def->GetPlaylist(frame);
        for (unsigned i = 0; i < tags.GetTagCount(); ++i)
            if (GASExecuteTag* tag = tags.GetTag(i)) tag->AddToTimelineSnapshot(this, frame);
    }
}

void GMvTimelineSnapshot::AddPlaceObject(GMvPlaceObjectBase* tag, unsigned frame)
{
    SnapshotElement* e = FindCandidate(tag->GetDepth());
    if (!e) {
        e = Add(tag->GetDepth());
        e->PlaceType = Place_Add;
    }
    e->Tags.SetAll(tag);
    e->CreateFrame = frame;
}

void GMvTimelineSnapshot::AddPlaceObject2(GMvPlaceObjectBase* tag, unsigned frame)
{
    const int depth = tag->GetDepth();
    const int type = tag->GetPlaceType();
    SnapshotElement* e = FindCandidate(depth);
    if (!e) {
        e = Add(depth);
        e->PlaceType = uint8_t(type);
        e->Tags.SetAll(tag);
        e->CreateFrame = frame;
        return;
    }
    switch (type) {
        case GMvPlaceObjectBase::Place_Move: e->Tags.SetByFlags(tag, tag->GetFlags()); break;
        case GMvPlaceObjectBase::Place_Replace:
            // An object the snapshot creates stays an add, of the new character.
            if (e->PlaceType != Place_Add) e->PlaceType = Place_Replace;
            e->Tags.SetByFlags(tag, tag->GetFlags());
            e->CreateFrame = frame;
            break;
        default:
            e->Tags.SetAll(tag);
            e->CreateFrame = frame;
            break;
    }
}

void GMvTimelineSnapshot::AddRemoveObject(int depth)
{
    if (SnapshotElement* e = FindAny(depth)) {
        if (e->PlaceType == Place_Add) {
            // An object the snapshot would create: it need not be, unless
            // going forward it has an unload handler to run.
            if (e->Tags.PlaceTag && Dir == Forward) {
                if (const GMvSwfEventArray* events = e->Tags.PlaceTag->UnpackEventHandlers()) {
                    for (const GMvSwfEvent& ev : *events) {
                        if (ev.Event.Id & GMvEventId::Event_Unload) {
                            e->Flags |= Flag_Removed;
                            return;
                        }
                    }
                }
            }
            Drop(e);
            return;
        }
        Drop(e);
    }
    if (Dir == Forward) {
        SnapshotElement* r = Add(depth);
        r->PlaceType = Place_Remove;
        r->Flags |= Flag_Removed;
    }
}

// Applying

void GMvTimelineSnapshot::Execute(GMvTimelineSprite* sprite) const
{
    if (!sprite) return;
    for (const SnapshotElement* e = pHead; e; e = e->pNext) {
        switch (e->PlaceType) {
            case Place_Move: {
                GMvPlaceObjectUnpackedData data;
                e->Tags.Unpack(data);
                sprite->MoveDisplayObject(data);
                break;
            }
            case Place_Add: {
                GMvPlaceObjectUnpackedData data;
                e->Tags.Unpack(data);
                if (e->Flags & Flag_Removed) {
                    // Placed and removed within the skipped frames, with an
                    // unload handler: it is made so that the handler runs,
                    // then removed again, leaving no stray object.
                    sprite->AddDisplayObject(data, e->CreateFrame,
                                             GMvTimelineSprite::Place_Timeline | GMvTimelineSprite::Place_Removed);
                    sprite->RemoveDisplayObject(e->Depth, GMvCharPosInfo::InvalidId);
                } else {
                    sprite->AddDisplayObject(data, e->CreateFrame, GMvTimelineSprite::Place_Timeline);
                }
                break;
            }
            case Place_Replace: {
                GMvPlaceObjectUnpackedData data;
                e->Tags.Unpack(data);
                sprite->ReplaceDisplayObject(data);
                break;
            }
            case Place_Remove: sprite->RemoveDisplayObject(e->Depth, GMvCharPosInfo::InvalidId); break;
            default: break;
        }
    }
}
