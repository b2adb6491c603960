#pragma once

// The StyleSheet script class: a set of CSS styles that scripts fill from CSS
// text or from plain objects, read back as objects and turn into TextFormat
// objects. Text fields read the set when they parse their HTML.

#include "movieplayer/movie/load_queue.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/textlayout/css.h"

class GASStyleSheetObject : public GASObject {
public:
    // On StyleSheet's prototype, a broadcaster listening to itself.
    explicit GASStyleSheetObject(GASEnvironment* env);
    explicit GASStyleSheetObject(GASStringContext* sc) : GASObject(sc) {}
    ObjectType GetObjectType() const override { return Object_StyleSheet; }
    GMvTextStyleManager& GetStyles() { return Styles; }
    void Finalize_GC() override;
    // Broadcasts "onLoad" with the load's result.
    void NotifyOnLoad(GASEnvironment* env, bool success);
    // What the load queue hands a loaded file to; one reference for the
    // caller. It holds the sheet until the queue is done with it.
    GMvCSSLoadReceiver* CreateLoadReceiver();

private:
    GMvTextStyleManager Styles;
};

class GASStyleSheetProto : public GASPrototype<GASStyleSheetObject> {
public:
    GASStyleSheetProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    static void Clear(const GASFnCall& fn);
    static void GetStyle(const GASFnCall& fn);
    static void GetStyleNames(const GASFnCall& fn);
    static void Load(const GASFnCall& fn);
    static void ParseCSS(const GASFnCall& fn);
    static void SetStyle(const GASFnCall& fn);
    static void Transform(const GASFnCall& fn);
};

class GASStyleSheetCtorFunction : public GASCFunctionObject {
public:
    explicit GASStyleSheetCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}
    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    // Makes the class; the constructor goes to TextField's constructor
    // function when that exists.
    static GASFunctionRef Register(GASGlobalContext* gc);
};
