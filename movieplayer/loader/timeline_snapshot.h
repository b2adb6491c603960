#pragma once

// The summary of skipped frames that a sprite applies in one pass when it
// jumps: per depth, which place tag last set each property of the object
// that must end up there, or that the object must go. Only place and remove
// tags add to it.

#include <cstdint>
#include <vector>

#include "movieplayer/loader/place_object.h"

class GMvTimelineDef;
class GMvTimelineSprite;

class GMvTimelineSnapshot {
public:
    enum Direction : uint32_t { Forward = 0, Backward = 1 };
    enum : uint8_t { Place_Add = 0, Place_Move = 1, Place_Replace = 2, Place_Remove = 3, Place_Unset = 0xFF };
    enum : uint8_t { Flag_Removed = 0x02 };

    // The tag that last provided each property; PlaceTag is the whole record.
    struct SourceTags {
        GMvPlaceObjectBase* PlaceTag = nullptr;
        GMvPlaceObjectBase* MatrixTag = nullptr;
        GMvPlaceObjectBase* CxformTag = nullptr;
        GMvPlaceObjectBase* FiltersTag = nullptr;
        GMvPlaceObjectBase* BlendModeTag = nullptr;
        GMvPlaceObjectBase* DepthTag = nullptr;
        GMvPlaceObjectBase* ClipDepthTag = nullptr;
        GMvPlaceObjectBase* RatioTag = nullptr;
        GMvPlaceObjectBase* CharacterTag = nullptr;

        void SetAll(GMvPlaceObjectBase* tag);
        // The members that the presence bits select.
        void SetByFlags(GMvPlaceObjectBase* tag, unsigned flags);
        // The placement combined from every source, each unpacked once.
        void Unpack(GMvPlaceObjectUnpackedData& out) const;
    };

    struct SnapshotElement {
        SnapshotElement* pPrev = nullptr;
        SnapshotElement* pNext = nullptr;
        unsigned CreateFrame = 0xFFFFFFFFu;
        int Depth = 0;
        SourceTags Tags;
        uint8_t PlaceType = Place_Unset;
        uint8_t Flags = 0;
    };

    explicit GMvTimelineSnapshot(Direction direction = Forward) : Dir(direction) {}
    ~GMvTimelineSnapshot();
    GMvTimelineSnapshot(const GMvTimelineSnapshot&) = delete;
    GMvTimelineSnapshot& operator=(const GMvTimelineSnapshot&) = delete;

    Direction GetDirection() const { return Dir; }

    // Lets the tags of frames first..last of the timeline add themselves, in
    // order. Frames not loaded yet (or past the declared count) are left out.
    void AddFrames(const GMvTimelineDef* def, unsigned first, unsigned last);

    SnapshotElement* Add(int depth);
    // The newest element of the depth, not flagged Removed, or null.
    SnapshotElement* FindCandidate(int depth) const;
    // The newest element of the depth, whatever its flags, or null.
    SnapshotElement* FindAny(int depth) const;
    void Drop(SnapshotElement* element);

    // Applies every element, oldest first, to the sprite.
    void Execute(GMvTimelineSprite* sprite) const;

    // The live elements in creation order.
    const SnapshotElement* GetFirst() const { return pHead; }
    unsigned GetElementCount() const { return unsigned(SortedElements.size()); }

    // The tag side of each place and remove tag.
    void AddPlaceObject(GMvPlaceObjectBase* tag, unsigned frame);
    void AddPlaceObject2(GMvPlaceObjectBase* tag, unsigned frame);
    void AddRemoveObject(int depth);

private:
    static constexpr unsigned PageSize = 50;
    struct Page {
        Page* pNext = nullptr;
        unsigned Used = 0;
        SnapshotElement Elements[PageSize];
    };
    // Index into SortedElements just past the last element of depth.
    size_t UpperBound(int depth) const;

    Direction Dir;
    Page* pFirstPage = nullptr;
    Page* pLastPage = nullptr;
    SnapshotElement* pFreeList = nullptr;  // linked through pNext
    std::vector<SnapshotElement*> SortedElements;
    SnapshotElement* pHead = nullptr;
    SnapshotElement* pTail = nullptr;
};
