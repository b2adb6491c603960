#pragma once

// The script Selection object (a plain object, no class): reading and moving the movie's keyboard
// focus, the focused text field's selection, and onSetFocus for listeners.
// While script extensions are on it also offers focus capture, directional
// moves, the modal clip and the root's five focus options.

#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/script/character/as_character.h"

class GASSelectionCtorFunction : public GASObject {
public:
    GASSelectionCtorFunction(GASStringContext* sc, GASObject* objectProto);

    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    using GASObject::GetMember;

    static void GetFocus(const GASFnCall& fn);
    static void SetFocus(const GASFnCall& fn);
    static void SetSelection(const GASFnCall& fn);
    static void GetBeginIndex(const GASFnCall& fn);
    static void GetEndIndex(const GASFnCall& fn);
    static void GetCaretIndex(const GASFnCall& fn);
    static void CaptureFocus(const GASFnCall& fn);
    static void MoveFocus(const GASFnCall& fn);
    // The class table's builder: Selection, one reference for the caller.
    static GASObject* Make(GASGlobalContext* gc);

    static const GASNameFunction StaticFunctionTable[];

    // Called by the root after its focus moved: "onSetFocus" (old, new) to the
    // listeners of the global Selection.
    static void BroadcastOnSetFocus(GASEnvironment* env, GMvASCharacter* oldFocus, GMvASCharacter* newFocus);
};
