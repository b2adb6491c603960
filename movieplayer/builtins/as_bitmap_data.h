#pragma once

// BitmapData of the display package, reduced: an object holding one image,
// either one the movie exports under a symbol name or one the host's image
// loader supplies for an "img://" or "imgps://" URL. Scripts get one only
// from the class function loadBitmap; it answers width, height and
// rectangle, and has no pixel operations. Text fields resolve their image
// tags through the same loading routine.

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/script/as_prototypes.h"

class GASBitmapData : public GASObject {
public:
    // Without an image: on BitmapData.prototype, with the read-only, unset
    // members "width" and "height".
    explicit GASBitmapData(GASEnvironment* env);
    // The prototype's own instance part: no image, no members.
    explicit GASBitmapData(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_BitmapData; }
    using GASObject::GetMember;
    using GASObject::SetMember;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    void Finalize_GC() override;

    // Gives the object its image, held with the movie that exported it (null
    // for host images), and its read-only "rectangle".
    void SetImage(GASEnvironment* env, GMvImageResource* image, GMvResource* movieDef);
    GMvImageResource* GetImage() const { return pImage.GetPtr(); }

    // A new BitmapData (one reference for the caller) holding the image the
    // name designates, or null. The form text fields call.
    static GASBitmapData* LoadBitmap(GASEnvironment* env, const GString& name);
    static GASBitmapData* LoadBitmap(GASEnvironment* env, const GASString& name);

private:
    GPtr<GMvImageResource> pImage;
    GPtr<GMvResource> pMovieDef;
};

class GASBitmapDataProto : public GASPrototype<GASBitmapData> {
public:
    GASBitmapDataProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
    static const GASNameFunction FunctionTable[];
    // "loadBitmap" on an instance: does nothing, result undefined.
    static void LoadBitmapStub(const GASFnCall& fn);
};

class GASBitmapDataCtorFunction : public GASCFunctionObject {
public:
    explicit GASBitmapDataCtorFunction(GASStringContext* sc);
    // new makes no object: the class is reached through loadBitmap only.
    GASObject* CreateNewObject(GASEnvironment*) override { return nullptr; }
    static const GASNameFunction StaticFunctionTable[];
    // A plain call: a BitmapData without an image.
    static void GlobalCtor(const GASFnCall& fn);
    static void LoadBitmap(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
