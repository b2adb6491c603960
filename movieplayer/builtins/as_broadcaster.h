#pragma once

// The listener mechanism: any object becomes a broadcaster by getting
// addListener, removeListener and broadcastMessage and a hidden
// "_listeners" array. Other classes use the native entry points to make
// their objects broadcasters and to send their events.

#include "movieplayer/script/as_array_object.h"
#include "movieplayer/script/as_prototypes.h"

class GASAsBroadcaster : public GASObject {
public:
    // Decides how a listener's method is called (which arguments it gets).
    class InvokeCallback {
    public:
        virtual ~InvokeCallback() = default;
        virtual void Invoke(GASEnvironment* env, GASObjectInterface* listener, const GASFunctionRef& method) = 0;
    };

    // Linked to AsBroadcaster.prototype (made first if needed); no list.
    explicit GASAsBroadcaster(GASEnvironment* env);
    // The prototype's own instance part: no link yet.
    explicit GASAsBroadcaster(GASStringContext* sc) : GASObject(sc) {}

    ObjectType GetObjectType() const override { return Object_AsBroadcaster; }

    // InitializeProto, then InitializeInstance.
    static bool Initialize(GASStringContext* sc, GASObjectInterface* obj);
    // The three methods, hidden from enumeration; false for null.
    static bool InitializeProto(GASStringContext* sc, GASObjectInterface* obj);
    // A new empty, hidden "_listeners" (an existing list is replaced);
    // false for null.
    static bool InitializeInstance(GASStringContext* sc, GASObjectInterface* obj);
    // Appends the listener unless listed: false when listed or either is
    // null; true (and nothing changes) when the broadcaster has no list.
    static bool AddListener(GASEnvironment* env, GASObjectInterface* broadcaster, GASObjectInterface* listener);
    // Removes the last entry of the listener; true when one was removed.
    static bool RemoveListener(GASEnvironment* env, GASObjectInterface* broadcaster, GASObjectInterface* listener);
    // Calls method on every listener with nargs arguments standing on the
    // environment's stack from firstArgIndex down. False for a null
    // broadcaster.
    static bool BroadcastMessage(GASEnvironment* env, GASObjectInterface* broadcaster, const GASString& method,
                                 int nargs, int firstArgIndex);
    // Hands every listener's function of that name to the callback. The
    // list is copied first, so listeners added or removed by a called
    // method count from the next broadcast on.
    static bool BroadcastMessageWithCallback(GASEnvironment* env, GASObjectInterface* broadcaster,
                                             const GASString& method, InvokeCallback* callback);

    // The broadcaster's list: "_listeners" (own or inherited) when it is an
    // array; null otherwise.
    static GASArrayObject* GetListeners(GASEnvironment* env, GASObjectInterface* broadcaster);
};

class GASAsBroadcasterProto : public GASPrototype<GASAsBroadcaster> {
public:
    GASAsBroadcasterProto(GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    static void AddListener(const GASFnCall& fn);
    static void BroadcastMessage(const GASFnCall& fn);
    static void RemoveListener(const GASFnCall& fn);
};

extern const GASNameFunction GAS_AsBcFunctionTable[];

class GASAsBroadcasterCtorFunction : public GASCFunctionObject {
public:
    // With the static "initialize" (hidden, permanent, read-only).
    explicit GASAsBroadcasterCtorFunction(GASStringContext* sc);

    static const GASNameFunction StaticFunctionTable[];

    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    static void Initialize(const GASFnCall& fn);
    static GASFunctionRef Register(GASGlobalContext* gc);
};
