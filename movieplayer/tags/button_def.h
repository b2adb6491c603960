#pragma once

// A button as a movie defines it: layered records saying which character
// shows in which of the up, over, down and hit-test states, and condition
// actions that run byte code on state changes or key presses. Filled by the
// DefineButton (7) and DefineButton2 (34) loaders.

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/renderer/renderer.h"

class GASActionBufferData;
class GMvTextFilter;
class GMvStream;
class GMvMovieDefImpl;
class GMvResourceId;

class GMvButtonRecord {
public:
    // State flags, in the order the instance tests them.
    enum StateMask : uint8_t { Mask_HitTest = 0x01, Mask_Down = 0x02, Mask_Over = 0x04, Mask_Up = 0x08 };
    static constexpr uint32_t InvalidCharacterId = 0x40000;

    enum ReadResult { Read_Record, Read_End, Read_Failed };

    GMvButtonRecord();
    ~GMvButtonRecord();
    GMvButtonRecord(const GMvButtonRecord&);
    GMvButtonRecord& operator=(const GMvButtonRecord&);

    // Reads one record of a tag 7 or 34 body. Read_End at the end-of-records
    // byte; Read_Failed (logged) when the record runs past the tag.
    ReadResult Read(GMvLoadProcess* process, int tagType);

    GPtr<GMvTextFilter> pFilter;  // null without filters
    GMatrix2D Matrix;
    GRenderer::Cxform Cxform;
    uint32_t CharacterId = InvalidCharacterId;
    uint16_t Layer = 0;
    uint8_t Flags = 0;
    uint32_t BlendMode = 0;  // 0 none, else 1 to 14
};

class GMvButtonAction {
public:
    // Transitions of the condition word.
    enum Condition : uint32_t {
        IdleToOverUp = 0x0001,       // roll over
        OverUpToIdle = 0x0002,       // roll out
        OverUpToOverDown = 0x0004,   // press
        OverDownToOverUp = 0x0008,   // release
        OverDownToOutDown = 0x0010,  // drag out
        OutDownToOverDown = 0x0020,  // drag over
        OutDownToIdle = 0x0040,      // release outside
        KeyPressMask = 0xFE00,
        KeyPressShift = 9,
    };

    GMvButtonAction();
    ~GMvButtonAction();
    GMvButtonAction(GMvButtonAction&&) noexcept;
    GMvButtonAction& operator=(GMvButtonAction&&) noexcept;

    // The button key code this action waits for; 0 for none.
    unsigned GetKeyCode() const { return (Conditions & KeyPressMask) >> KeyPressShift; }

    // Reads length bytes: for tag 7 all are byte code and the condition is
    // release; otherwise a condition word comes first. False (logged) when
    // the bytes are not in the tag.
    bool Read(GMvStream* stream, int tagType, unsigned length);

    uint32_t Conditions = 0;
    std::vector<GPtr<GASActionBufferData>> Actions;
};

class GMvASCharacter;

class GMvButtonCharacterDefImpl : public GMvButtonCharacterDef {
public:
    GMvButtonCharacterDefImpl();
    ~GMvButtonCharacterDefImpl() override;

    // The body after the button id of tags 7 and 34; tag 17 as the base reads
    // it. False (logged) when a record is malformed; a broken chain of
    // condition actions only ends the list (logged).
    bool Read(GMvLoadProcess* process, int tagType) override;

    // A GMvButtonCharacter under parent (a script character); null for any
    // other parent. One reference for the caller.
    GMvCharacter* CreateCharacterInstance(GMvCharacter* parent, uint32_t id, GMvMovieDefImpl* movieDef) override;

    std::vector<GMvButtonRecord> Records;  // ascending layer, equal layers in file order
    std::vector<GMvButtonAction> ButtonActions;

private:
    bool ReadRecords(GMvLoadProcess* process, int tagType);
    void ReadConditionActions(GMvLoadProcess* process, int offsetField, unsigned offset, int64_t tagEnd);
};
