#pragma once

// What sprite instances implement so that timeline tags and snapshots can
// change them. The sprite instance (and its display list, script names and
// clip events) lives above the loader; its frame loop hands itself to each
// tag's ExecuteOn through this interface.

#include <cstdint>

#include "movieplayer/kernel/gcolor.h"

struct GMvPlaceObjectUnpackedData;
class GMvSprite;

class GMvTimelineSprite {
public:
    static constexpr unsigned CurrentFrame = 0xFFFFFFFFu;
    // placeFlags of timeline adds; an add that the snapshot removes again at
    // once carries Place_Removed as well.
    enum : unsigned { Place_Timeline = 4, Place_Removed = 2 };

    virtual ~GMvTimelineSprite() = default;

    // The sprite itself, for tags that run on it directly (actions, sounds).
    virtual GMvSprite* GetSprite() = 0;

    // The placement carries the record's name (raw bytes, interned by the
    // sprite), its clip events and its filter list. createFrame
    // CurrentFrame: the frame being executed.
    virtual void AddDisplayObject(const GMvPlaceObjectUnpackedData& placement, unsigned createFrame,
                                  unsigned placeFlags) = 0;
    virtual void MoveDisplayObject(const GMvPlaceObjectUnpackedData& placement) = 0;
    virtual void ReplaceDisplayObject(const GMvPlaceObjectUnpackedData& placement) = 0;
    // id 0x40000: whatever character is there.
    virtual void RemoveDisplayObject(int depth, uint32_t id) = 0;

    // The movie root's stage colour, reached through the sprite: level 0
    // applies the first background tag only.
    virtual int GetLevel() const = 0;
    virtual bool IsTagBackgroundApplied() const = 0;
    virtual void SetTagBackgroundApplied() = 0;
    virtual float GetBackgroundAlpha() const = 0;
    virtual void SetBackgroundColor(const GColor& color) = 0;
};
