#pragma once

// The script Key class: the keyboard as scripts see it (held keys, lock
// toggles, the last key event's codes) and the onKeyDown / onKeyUp
// broadcast. The class object is the one listener of the movie root's
// keyboard state; it is built with the global context, not on first use.

#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/services/keyboard_state.h"

class GASKeyObject : public GASObject {
public:
    explicit GASKeyObject(GASStringContext* sc) : GASObject(sc) {}
    ObjectType GetObjectType() const override { return Object_Key; }
};

class GASKeyProto : public GASPrototype<GASKeyObject> {
public:
    GASKeyProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASKeyCtorFunction : public GASCFunctionObject, public GMvKeyboardState::IListener {
public:
    // Hears root's keyboard state when root is given (the root attaches it
    // itself when it made the script world before knowing itself).
    GASKeyCtorFunction(GASStringContext* sc, GMvMovieRoot* root);
    ~GASKeyCtorFunction() override;

    void Finalize_GC() override;
    GASObject* CreateNewObject(GASEnvironment*) override { return nullptr; }

    void OnKeyDown(GASStringContext* context, int keyCode, unsigned char asciiCode, unsigned int wcharCode) override;
    void OnKeyUp(GASStringContext* context, int keyCode, unsigned char asciiCode, unsigned int wcharCode) override;
    void Update(int keyCode, unsigned char asciiCode, unsigned int wcharCode) override;

    int GetLastKeyCode() const { return LastKeyCode; }

    static void GlobalCtor(const GASFnCall& fn);
    static void GetAscii(const GASFnCall& fn);
    static void GetCode(const GASFnCall& fn);
    static void IsDown(const GASFnCall& fn);
    static void IsToggled(const GASFnCall& fn);
    // The eager builder the class table calls from the global context's Init.
    static GASFunctionRef Register(GASGlobalContext* gc);

    static const GASNameFunction StaticFunctionTable[];

private:
    void Broadcast(GASStringContext* context, GASBuiltinType name);

    int LastKeyCode = 0;
    unsigned char LastAsciiCode = 0;
    unsigned int LastWcharCode = 0;
    // After the collector finalised the object nothing is broadcast.
    bool Finalized = false;
};
