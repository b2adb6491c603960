#pragma once

// A placed button: shows the records of its definition for its mouse state,
// turns button events into state changes, sounds and condition actions,
// takes key presses and keyboard focus, and answers bounds and hit tests
// through its hit-test records.
//
// It sits with the definition it plays. What it asks of the movie root (the
// action queue, keyboard focus, character definitions) it reaches through
// its parent clip's GMvSpriteRoot.

#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/script/character/as_character.h"

class GMvButtonCharacterDefImpl;
class GMvSpriteRoot;
struct GMvScale9Grid;

class GMvButtonCharacter : public GMvASCharacter {
public:
    // The states GetBoundsOfState asks for.
    enum ButtonState { State_Up = 0, State_Over = 1, State_Down = 2, State_HitTest = 3 };
    // The mouse state, numbered differently.
    enum MouseState : uint32_t { Mouse_Up = 0, Mouse_Down = 1, Mouse_Over = 2 };
    // Action priority of condition actions and handler events.
    static constexpr int Priority_Frame = 4;

    // Creates the up and hit-test instances at once.
    GMvButtonCharacter(GMvButtonCharacterDefImpl* def, GMvMovieDefImpl* movieDef, GMvCharacterRoot* root,
                       GMvASCharacter* parent, uint32_t id);
    ~GMvButtonCharacter() override;

    GMvButtonCharacterDefImpl* GetButtonDef() const { return pDef; }
    uint32_t GetMouseState() const { return MouseStateValue; }
    // The instance of record i; null while it is not created.
    GMvCharacter* GetRecordCharacter(unsigned i) const
    {
        return i < RecordCharacters.size() ? RecordCharacters[i].GetPtr() : nullptr;
    }

    // Records of the current state (and hit-test records) get instances,
    // the others lose theirs.
    void RecreateCharacters();
    void UnloadCharacterAtIndex(unsigned i);

    // Events.
    bool ActsAsButton() const override { return true; }
    bool OnButtonEvent(const GMvEventId& id) override;
    bool OnKeyEvent(const GMvEventId& id, int* keyMask) override;
    bool PropagateMouseEvent(const GMvEventId& id) override;
    void OnGettingKeyboardFocus() override;
    bool OnLosingKeyboardFocus(GMvASCharacter* newFocus, GMvFocusMovedType moved) override;
    void Restart() override;
    void OnEventUnload() override;

    // Display, bounds and hit tests.
    void Display(GMvDisplayContext& context) override;
    GRect<float> GetBounds(const GMatrix2D& m) const override;
    GRect<float> GetRectBounds(const GMatrix2D& m) const override;
    GRect<float> GetBoundsOfRecord(const GMatrix2D& m, unsigned i) const;
    GRect<float> GetBoundsOfState(const GMatrix2D& m, ButtonState state) const;
    GRect<float> GetFocusRect() const override;
    // flags bit 0x01: shapes rather than bounds; 0x02: visible ones only.
    bool PointTestLocal(const GPoint<float>& p, uint8_t flags) const override;
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool testAll, const GMvCharacter* ignoreMe) override;

    // Scale-9 grid.
    const GMvScale9Grid* GetScale9Grid() const override { return pScale9Grid.get(); }
    void SetScale9Grid(const GMvScale9Grid* grid);
    void PropagateScale9GridExists() override;

    // Visibility, advance, state changes, focus, cursor.
    void SetVisible(bool visible) override;
    void PropagateNoAdvanceGlobalFlag() override;
    void PropagateNoAdvanceLocalFlag() override;
    void SetStateChangeFlags(uint8_t flags) override;
    bool IsTabable() const override;
    int GetCursorType() const override;

    // Members.
    uint32_t GetStandardMemberBitMask() const override;
    bool GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const override;
    bool SetStandardMember(StandardMember member, const GASValue& value, bool fromAction) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* value) override;
    // The script object, made on first request; null without an
    // environment to make it in.
    GASObject* GetButtonASObject();
    GASObject* GetASObject() override { return GetButtonASObject(); }
    const GASObject* GetASObject() const override { return pASObject.GetPtr(); }

private:
    GMvSpriteRoot* GetHost() const;
    // The definition's record flag of the mouse state.
    uint8_t MouseStateFlag() const;
    // A raw lookup on the script object when it exists, else on the
    // prototype; false when neither has the member.
    bool FindOwnMember(const char* name, GASValue* out) const;
    GMvCharacter* CreateRecordCharacter(unsigned i);
    // Plays the definition's sound of the transition (negative: none).
    void PlaySound(int index);
    // Queues the condition actions that match; true when one had code.
    bool QueueConditionActions(uint32_t mask, unsigned key);

    GMvButtonCharacterDefImpl* pDef;  // not held: the movie outlives its characters
    std::unique_ptr<GMvScale9Grid> pScale9Grid;
    std::vector<GPtr<GMvCharacter>> RecordCharacters;
    uint32_t MouseStateValue = Mouse_Up;
    GPtr<GASObject> pASObject;
};
