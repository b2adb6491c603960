#pragma once

// The display-list execute tags: place tags keep their record's bytes and
// unpack them into a placement each time they run; remove and background
// tags keep their few fields. Records are checked once when loaded, so that
// every later unpack stays inside them.

#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/display/display_list.h"
#include "movieplayer/display/event_id.h"
#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/loader/character_def.h"

class GMvStream;
class GMvLoadProcess;
class GMvLog;
class GMvTimelineSprite;

// One clip-event record: the event bits (several bits attach the same
// handler to each), the key of a key-press event and the action bytes, which
// point into the place tag's stored record.
struct GMvSwfEvent {
    GMvEventId Event;
    const uint8_t* pActions = nullptr;
    unsigned ActionSize = 0;
};
using GMvSwfEventArray = std::vector<GMvSwfEvent>;

// A placement as a place tag unpacks it.
struct GMvPlaceObjectUnpackedData {
    GMvCharPosInfo Pos;
    const GMvSwfEventArray* EventHandlers = nullptr;  // the tag's, or null
    const char* Name = nullptr;                       // inside the stored record, or null
    int PlaceType = 0;                                // 0 add, 1 move, 2 replace
    // The filter list of the record (flag 0x20), for the sprite to build
    // its filters from.
    const uint8_t* pFilters = nullptr;
    unsigned FiltersSize = 0;
};

class GMvPlaceObjectBase : public GASExecuteTag {
public:
    using UnpackedData = GMvPlaceObjectUnpackedData;
    enum : int { Place_Add = 0, Place_Move = 1, Place_Replace = 2 };

    GMvPlaceObjectBase(uint8_t* data, unsigned size) : pData(data), DataSize(data ? size : 0) {}
    uint8_t* GetData() const { return pData; }
    unsigned GetDataSize() const { return DataSize; }

    // Refuses a record that does not hold the fields its flags announce,
    // with a log line naming what is wrong; builds the clip events.
    virtual bool Check(GMvLog* log) = 0;
    virtual void Unpack(UnpackedData& out) = 0;
    virtual const GMvSwfEventArray* UnpackEventHandlers() { return nullptr; }
    // The presence bits of the placement, without unpacking.
    virtual unsigned GetFlags() const = 0;
    virtual int GetDepth() const = 0;
    virtual int GetPlaceType() const { return Place_Add; }

    void ExecuteOn(GMvTimelineSprite* sprite) override = 0;

protected:
    uint8_t* pData;
    unsigned DataSize;
};

class GMvPlaceObject : public GMvPlaceObjectBase {
public:
    using GMvPlaceObjectBase::GMvPlaceObjectBase;
    // Bytes of the tag to keep: all that is left of it.
    static unsigned ComputeDataSize(GMvStream* stream);
    // Id and depth take four bytes, the matrix follows; two or more bytes
    // from where the matrix ends hold a colour transform.
    void CheckForCxForm(unsigned size);
    bool Check(GMvLog* log) override;
    void Unpack(UnpackedData& out) override;
    unsigned GetFlags() const override { return HasCxForm ? 0x0Fu : 0x07u; }
    int GetDepth() const override;
    void ExecuteOn(GMvTimelineSprite* sprite) override;
    void AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame) override;
    bool HasCxForm = false;
};

class GMvPlaceObject2 : public GMvPlaceObjectBase {
public:
    using GMvPlaceObjectBase::GMvPlaceObjectBase;
    ~GMvPlaceObject2() override;
    static unsigned ComputeDataSize(GMvStream* stream, unsigned swfVersion);
    // Whether clip actions follow (flag 0x80 of the first byte); the stream
    // stays where it was.
    static bool HasEventHandlers(GMvStream* stream);
    // The clip-event flag layout: 6 for files of version 6 and later (32-bit
    // flags), 3 for older ones (16-bit).
    virtual int GetEventLayout() const { return 6; }
    virtual bool IsPlaceObject3() const { return false; }

    bool Check(GMvLog* log) override;
    void Unpack(UnpackedData& out) override;
    const GMvSwfEventArray* UnpackEventHandlers() override;
    unsigned GetFlags() const override;
    int GetDepth() const override;
    int GetPlaceType() const override;
    void ExecuteOn(GMvTimelineSprite* sprite) override;
    void AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame) override;

private:
    // Reads the record; with check set, reports through log what does not
    // fit and answers false. Events are built when asked for.
    bool Parse(UnpackedData& out, bool check, GMvLog* log);
    // Built on the first unpack that asks for them; the tag owns them.
    std::unique_ptr<GMvSwfEventArray> pEventHandlers;
};

// The form of files older than version 6.
class GMvPlaceObject2a : public GMvPlaceObject2 {
public:
    using GMvPlaceObject2::GMvPlaceObject2;
    int GetEventLayout() const override { return 3; }
};

class GMvPlaceObject3 : public GMvPlaceObject2 {
public:
    using GMvPlaceObject2::GMvPlaceObject2;
    static unsigned ComputeDataSize(GMvStream* stream);
    bool IsPlaceObject3() const override { return true; }
};

// A finished placement in place of a record (image movies are built so).
class GMvPlaceObjectUnpacked : public GMvPlaceObjectBase {
public:
    explicit GMvPlaceObjectUnpacked(const GMvCharPosInfo& pos) : GMvPlaceObjectBase(nullptr, 0), Pos(pos) {}
    bool Check(GMvLog*) override { return true; }
    void Unpack(UnpackedData& out) override;
    unsigned GetFlags() const override { return Pos.Flags; }
    int GetDepth() const override { return Pos.Depth; }
    void ExecuteOn(GMvTimelineSprite* sprite) override;
    void AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame) override;
    GMvCharPosInfo Pos;
};

class GMvRemoveObject : public GASExecuteTag {
public:
    // False when the tag holds less than its fields.
    bool Read(GMvLoadProcess* process);
    bool IsRemoveTag() const override { return true; }
    void ExecuteOn(GMvTimelineSprite* sprite) override;
    void AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame) override;
    uint16_t Id = 0, Depth = 0;
};

class GMvRemoveObject2 : public GASExecuteTag {
public:
    bool Read(GMvLoadProcess* process);
    bool IsRemoveTag() const override { return true; }
    void ExecuteOn(GMvTimelineSprite* sprite) override;
    void AddToTimelineSnapshot(GMvTimelineSnapshot* snapshot, unsigned frame) override;
    uint16_t Depth = 0;
};

class GMvSetBackgroundColor : public GASExecuteTag {
public:
    bool Read(GMvLoadProcess* process);
    void ExecuteOn(GMvTimelineSprite* sprite) override;
    GColor Color;
};
