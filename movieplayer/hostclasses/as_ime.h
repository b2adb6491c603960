#pragma once

// System.IME: the script front of the movie's input-method manager (state
// 27), its conversion-mode constants, and the broadcaster of the manager's
// notifications. Without a manager every call answers as "no input method".

#include "movieplayer/script/as_prototypes.h"

// Never made: IME has no instances.
class GASIme : public GASObject {
public:
    explicit GASIme(GASStringContext* sc) : GASObject(sc) {}

    // The manager's notifications, to System.IME's listeners (the class is
    // built first when no script has looked it up yet). An empty text
    // arrives as null.
    static void BroadcastOnIMEComposition(GASEnvironment* env, const GASString& text);
    static void BroadcastOnSwitchLanguage(GASEnvironment* env, const GASString& text);
    static void BroadcastOnSetSupportedLanguages(GASEnvironment* env, const GASString& text);
    static void BroadcastOnSetSupportedIMEs(GASEnvironment* env, const GASString& text);
    static void BroadcastOnSetCurrentInputLang(GASEnvironment* env, const GASString& text);
    static void BroadcastOnSetIMEName(GASEnvironment* env, const GASString& text);
    static void BroadcastOnSetConversionMode(GASEnvironment* env, const GASString& text);
    static void BroadcastOnDisplayStatusWindow(GASEnvironment* env);
    static void BroadcastOnRemoveStatusWindow(GASEnvironment* env);
};

class GASImeProto : public GASPrototype<GASIme> {
public:
    GASImeProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASImeCtorFunction : public GASCFunctionObject {
public:
    explicit GASImeCtorFunction(GASStringContext* sc);

    // new IME gives no object.
    GASObject* CreateNewObject(GASEnvironment*) override { return nullptr; }
    static GASFunctionRef Register(GASGlobalContext* gc);

    static void DoConversion(const GASFnCall& fn);
    static void GetConversionMode(const GASFnCall& fn);
    static void GetEnabled(const GASFnCall& fn);
    static void SetCompositionString(const GASFnCall& fn);
    static void SetConversionMode(const GASFnCall& fn);
    static void SetEnabled(const GASFnCall& fn);
};
