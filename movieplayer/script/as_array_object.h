#pragma once

// The script Array object as function calls need it (the arguments object):
// a sized list of values read through "length" and decimal indices.
// Standing in until the built-in Array class is built.

#include <vector>

#include "movieplayer/script/as_object.h"

class GASArrayObject : public GASObject {
public:
    static constexpr unsigned ArrayClassId = 2;

    // Empty; linked to Array.prototype, or Object.prototype while the
    // Array class is not registered.
    explicit GASArrayObject(GASEnvironment* env);

    ObjectType GetObjectType() const override { return Object_Array; }
    // A negative size counts as 0; new elements are undefined.
    void Resize(int size);
    // Ignored outside [0, size).
    void SetElement(int index, const GASValue& value);
    int GetSize() const { return int(Elements.size()); }
    // Undefined outside [0, size).
    const GASValue& GetElement(int index) const;

    using GASObject::GetMemberRaw;
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override;

    using GASObject::ExecuteForEachChild_GC;
    void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const override;
    void Finalize_GC() override;

private:
    std::vector<GASValue> Elements;
};
