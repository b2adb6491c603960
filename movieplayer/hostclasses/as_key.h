#pragma once

// The script Key object: the keyboard as scripts see it (held keys, lock
// toggles, the last key event's codes) and the onKeyDown / onKeyUp
// broadcast. A plain object, no class; it is the one listener of the movie
// root's keyboard state, built with the global context.

#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/services/keyboard_state.h"

class GASKeyCtorFunction : public GASObject, public GMvKeyboardState::IListener {
public:
    // Hears root's keyboard state when root is given (the root attaches it
    // itself when it made the script world before knowing itself).
    GASKeyCtorFunction(GASStringContext* sc, GASObject* objectProto, GMvMovieRoot* root);
    ~GASKeyCtorFunction() override;

    void Finalize_GC() override;

    void OnKeyDown(GASStringContext* context, int keyCode, unsigned char asciiCode, unsigned int wcharCode) override;
    void OnKeyUp(GASStringContext* context, int keyCode, unsigned char asciiCode, unsigned int wcharCode) override;
    void Update(int keyCode, unsigned char asciiCode, unsigned int wcharCode) override;

    int GetLastKeyCode() const { return LastKeyCode; }

    static void GetAscii(const GASFnCall& fn);
    static void GetCode(const GASFnCall& fn);
    static void IsDown(const GASFnCall& fn);
    static void IsToggled(const GASFnCall& fn);
    // The class table's builder: Key, one reference for the caller.
    static GASObject* Make(GASGlobalContext* gc);

    static const GASNameFunction StaticFunctionTable[];

private:
    void Broadcast(GASStringContext* context, GASBuiltinType name);

    int LastKeyCode = 0;
    unsigned char LastAsciiCode = 0;
    unsigned int LastWcharCode = 0;
    // After the collector finalised the object nothing is broadcast.
    bool Finalized = false;
};
