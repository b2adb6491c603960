#pragma once

// The TextSnapshot script class: read access to a clip's static text as one
// string, with selection, search, hit tests and per-glyph layout. The
// clip's getTextSnapshot constructs one through the class with the clip.

#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/textfields/static_text_snapshot.h"

class GASScriptClassTable;
class GMvSprite;

class GASTextSnapshotObject : public GASObject {
public:
    explicit GASTextSnapshotObject(GASEnvironment* env);
    explicit GASTextSnapshotObject(GASStringContext* sc) : GASObject(sc) {}
    ObjectType GetObjectType() const override { return Object_TextSnapshot; }
    GMvStaticTextSnapshotData& GetData() { return Data; }
    // Every static text of the clip's display list, in display-list order,
    // in place of what the object held.
    void Fill(GMvSprite* clip);
    void Finalize_GC() override;

private:
    GMvStaticTextSnapshotData Data;
};

class GASTextSnapshotProto : public GASPrototype<GASTextSnapshotObject> {
public:
    GASTextSnapshotProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    static void FindText(const GASFnCall& fn);
    static void GetCount(const GASFnCall& fn);
    static void GetSelected(const GASFnCall& fn);
    static void GetSelectedText(const GASFnCall& fn);
    static void GetText(const GASFnCall& fn);
    static void GetTextRunInfo(const GASFnCall& fn);
    static void HitTestTextNearPos(const GASFnCall& fn);
    static void SetSelectColor(const GASFnCall& fn);
    static void SetSelected(const GASFnCall& fn);
};

class GASTextSnapshotCtorFunction : public GASCFunctionObject {
public:
    explicit GASTextSnapshotCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}
    // An object of the class, empty until the constructor gets a clip.
    GASObject* CreateNewObject(GASEnvironment* env) override;
    // Takes the static text of the clip given as the first argument.
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};

// Installs the class on a class table.
void GMvRegisterTextSnapshotClass(GASScriptClassTable& table);
