#pragma once

// Placeholders of the display-list execute tags until timelines are built:
// they measure their tag, keep its bytes and read their few fields. Execution
// belongs to the timeline.

#include <cstdint>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/loader/character_def.h"

class GMvStream;
class GMvLoadProcess;

// A place tag keeping the raw bytes of its record in the data area that
// follows it in the movie's allocator.
class GMvPlaceObjectBase : public GASExecuteTag {
public:
    GMvPlaceObjectBase(uint8_t* data, unsigned size) : pData(data), DataSize(size) {}
    uint8_t* GetData() const { return pData; }
    unsigned GetDataSize() const { return DataSize; }

protected:
    uint8_t* pData;
    unsigned DataSize;
};

class GMvPlaceObject : public GMvPlaceObjectBase {
public:
    using GMvPlaceObjectBase::GMvPlaceObjectBase;
    // Bytes of the tag to keep: all that is left of it.
    static unsigned ComputeDataSize(GMvStream* stream);
    // Id and depth take four bytes, the matrix follows; anything after the
    // matrix is the colour transform.
    void CheckForCxForm(unsigned size);
    bool HasCxForm = false;
};

class GMvPlaceObject2 : public GMvPlaceObjectBase {
public:
    using GMvPlaceObjectBase::GMvPlaceObjectBase;
    static unsigned ComputeDataSize(GMvStream* stream, unsigned swfVersion);
    // Whether clip actions follow (flag 0x80 of the first byte); the stream
    // stays where it was.
    static bool HasEventHandlers(GMvStream* stream);
    // Rearranges a record stored 4 bytes into its data area so that the event
    // handlers can be found when it runs; the placeholder keeps the bytes.
    static void RestructureForEventHandlers(uint8_t* data);
    // The clip-event flag layout: 6 for files of version 6 and later, 3 for older ones.
    virtual int GetEventLayout() const { return 6; }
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
};

class GMvRemoveObject : public GASExecuteTag {
public:
    void Read(GMvLoadProcess* process);
    bool IsRemoveTag() const override { return true; }
    uint16_t Id = 0, Depth = 0;
};

class GMvRemoveObject2 : public GASExecuteTag {
public:
    void Read(GMvLoadProcess* process);
    bool IsRemoveTag() const override { return true; }
    uint16_t Depth = 0;
};

class GMvSetBackgroundColor : public GASExecuteTag {
public:
    void Read(GMvLoadProcess* process);
    GColor Color;
};
