#pragma once

// The global Stage (a plain object, no class): a front for the movie view's scale mode, alignment and
// visible rectangle, and the broadcaster of "onResize". With the player's
// script extensions on it also offers the visible, safe and original
// rectangles.

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/script/as_prototypes.h"

class GMvMovieRoot;

// Never made: Stage has no instances.
class GASStageCtorFunction : public GASObject {
public:
    GASStageCtorFunction(GASStringContext* sc, GASObject* objectProto, GMvMovieRoot* root);

    void Finalize_GC() override;
    using GASObject::GetMember;
    using GASObject::GetMemberRaw;
    using GASObject::SetMemberRaw;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override;
    bool SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                      const GASPropFlags& flags = GASPropFlags()) override;

    // The class table's builder: Stage, one reference for the caller.
    static GASObject* Make(GASGlobalContext* gc);

    // A new geometry-package Rectangle of a rectangle (left, top, right, bottom).
    static GASValue CreateRectangleObject(GASEnvironment* env, const GRect<float>& rect);
    // "onResize" to the listeners; with extensions on it carries the visible
    // rectangle (pixels).
    void NotifyOnResize(GASEnvironment* env);
    // Queued by the movie root when the stage changed: the global Stage's
    // "onResize".
    static void NotifyOnResize(const GASFnCall& fn);

    // Text forms of the view's values.
    static const char* ScaleModeName(unsigned mode);
    static unsigned ParseScaleMode(const char* text);
    static const char* AlignName(unsigned align);
    static unsigned ParseAlign(const char* text);

private:
    // Which of the view's members a name is (by the version's case rule).
    enum ViewMember { VM_None, VM_Width, VM_Height, VM_ScaleMode, VM_Align };
    ViewMember FindViewMember(const GASStringContext* sc, const GASString& name) const;
    bool ReadViewMember(ViewMember which, GASStringContext* sc, GASValue* out);

    GMvMovieRoot* pRoot;  // not held: the root owns the script world
};
