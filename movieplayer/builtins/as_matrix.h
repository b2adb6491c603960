#pragma once

// The geometry package's Matrix class: six ordinary members a, b, c, d, tx, ty read
// into a single-precision GMatrix2D by every native method and written back.

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/script/as_prototypes.h"

class GASMatrixObject : public GASObject {
public:
    // The identity, on Matrix.prototype.
    explicit GASMatrixObject(GASEnvironment* env);
    // The prototype's own instance part: no members, no link yet.
    explicit GASMatrixObject(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_Matrix; }

    // Members converted to numbers and rounded to float; a missing one
    // keeps its identity value. Translation in pixels.
    GMatrix2D GetMatrix(GASEnvironment* env);
    void SetMatrix(GASEnvironment* env, const GMatrix2D& m);
    // From a character's matrix: translation in twips, stored as pixels.
    void SetMatrixTwips(GASStringContext* sc, const GMatrix2D& m);
    // The raw members in the order a, b, c, d, tx, ty; a missing one gives
    // the integer identity value.
    GASValue (*GetMatrixAsValuesArray(GASStringContext* sc, GASValue (*values)[6]))[6];

private:
    void StoreMatrix(GASStringContext* sc, const GMatrix2D& m, double translationScale);
};

extern const GASNameFunction GAS_MatrixFunctionTable[];

class GASMatrixProto : public GASPrototype<GASMatrixObject> {
public:
    GASMatrixProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static void ToString(const GASFnCall& fn);
    static void Clone(const GASFnCall& fn);
    static void Concat(const GASFnCall& fn);
    static void CreateBox(const GASFnCall& fn);
    static void CreateGradientBox(const GASFnCall& fn);
    static void DeltaTransformPoint(const GASFnCall& fn);
    static void Identity(const GASFnCall& fn);
    static void Invert(const GASFnCall& fn);
    static void Rotate(const GASFnCall& fn);
    static void Scale(const GASFnCall& fn);
    static void TransformPoint(const GASFnCall& fn);
    static void Translate(const GASFnCall& fn);
};

class GASMatrixCtorFunction : public GASCFunctionObject {
public:
    explicit GASMatrixCtorFunction(GASStringContext* sc) : GASCFunctionObject(sc, GlobalCtor) {}

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
