#pragma once

// The Button class: what scripts hold of a placed button (an object that
// finds its button again while it lives), the Button prototype with its
// members and the constructor that makes bare button objects.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/script/character/as_character.h"

class GASButtonObject : public GASObject {
public:
    // A button's own object; button may be null (a script's new Button()).
    GASButtonObject(GASRefCountCollector* collector, GMvASCharacter* button) : GASObject(collector), Button(button) {}
    // The prototype's own instance part.
    explicit GASButtonObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_ButtonASObject; }
    GMvASCharacter* GetASCharacter() override { return Button.Lock().GetPtr(); }
    const GMvASCharacter* GetASCharacter() const override
    {
        return const_cast<GASButtonObject*>(this)->Button.Lock().GetPtr();
    }

private:
    GWeakPtr<GMvASCharacter> Button;
};

class GASButtonProto : public GASPrototype<GASButtonObject> {
public:
    GASButtonProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

extern const GASNameFunction GAS_ButtonFunctionTable[];

class GASButtonCtorFunction : public GASCFunctionObject {
public:
    explicit GASButtonCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    // Does nothing: buttons are placed by timelines, not made by scripts.
    static void GlobalCtor(const GASFnCall&) {}
    // Makes the class: Button.prototype on Object.prototype, stored as the
    // built-in prototype, and _global.Button.
    static GASFunctionRef Register(GASGlobalContext* gc);
};
