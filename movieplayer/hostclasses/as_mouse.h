#pragma once

// The script Mouse object (a plain object, no class): cursor show / hide / shape through the host's
// user-event handler, and the movie root's one mouse listener, which
// broadcasts onMouseMove / Down / Up / Wheel to script listeners. Extra
// members and event arguments exist only while script extensions are on.

#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/script/as_prototypes.h"
#include "movieplayer/services/mouse_listener.h"

class GASMouseCtorFunction : public GASObject, public GMvASMouseListener {
public:
    // Became root's mouse listener when root is given.
    GASMouseCtorFunction(GASStringContext* sc, GASObject* objectProto, GMvMovieRoot* root);
    ~GASMouseCtorFunction() override;

    void Finalize_GC() override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    using GASObject::GetMember;

    void OnMouseMove(GASEnvironment* env, unsigned mouseIndex) override;
    void OnMouseDown(GASEnvironment* env, unsigned mouseIndex, unsigned button, GMvASCharacter* target) override;
    void OnMouseUp(GASEnvironment* env, unsigned mouseIndex, unsigned button, GMvASCharacter* target) override;
    void OnMouseWheel(GASEnvironment* env, unsigned mouseIndex, int delta, GMvASCharacter* target) override;
    bool IsEmpty() const override;

    // The root's own cursor change: false when the movie has no user-event handler.
    static bool SetCursorType(GMvMovieRoot* root, unsigned mouseIndex, unsigned cursorType);

    static void Show(const GASFnCall& fn);
    static void Hide(const GASFnCall& fn);
    static void SetCursorTypeFunc(const GASFnCall& fn);
    static void GetTopMostEntity(const GASFnCall& fn);
    static void GetPosition(const GASFnCall& fn);
    static void GetButtonsState(const GASFnCall& fn);
    // The class table's builder: Mouse, one reference for the caller.
    static GASObject* Make(GASGlobalContext* gc);

    // Two presses this close in time (ms) on the same pixel are a double click.
    static constexpr uint32_t DoubleClickMs = 300;

    // One mouse event's arguments, pushed per listener by its kind.
    class LocalInvokeCallback : public GASAsBroadcaster::InvokeCallback {
    public:
        void Invoke(GASEnvironment* env, GASObjectInterface* listener, const GASFunctionRef& method) override;

        GMvMovieRoot* pRoot = nullptr;
        unsigned MouseIndex = 0;
        GASBuiltinType EventName = GASBuiltin_onMouseMove;
        GASValue TargetPath;  // string or null
        bool HasTarget = false;
        unsigned Button = 0;
        int Delta = 0;
        bool DoubleClick = false;
        bool Extensions = false;
    };

private:
    void Broadcast(GASEnvironment* env, LocalInvokeCallback* callback);
    void RefreshListenerCache(GASStringContext* sc, GASEnvironment* env);

    GPtr<GASArrayObject> pListenerArray;
    int32_t LastDownX = 0;
    int32_t LastDownY = 0;
    uint32_t LastDownTime = 0;
    GASFunctionRef CursorFunction;
    GMvMovieRoot* pMovieRoot = nullptr;  // not held; forgotten when finalised
};
