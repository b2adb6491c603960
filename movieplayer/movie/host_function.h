#pragma once

// Functions the host gives scripts: a host callback object wrapped as a
// script function. A script's call reaches the callback with this and the
// arguments as host values; its result goes back to the script.

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/script/as_object.h"

class GMvMovieView;
class GMvMovieRoot;

class GMvFunctionHandler : public GRefCountBase<GMvFunctionHandler, 2> {
public:
    // Valid only during the call.
    struct CallParams {
        GMvValue* Result;        // undefined on entry
        GMvMovieView* Movie;     // the movie whose script called
        GMvValue* ThisValue;
        GMvValue* ArgsWithThis;  // this, then the ArgCount arguments
        GMvValue* Args;          // null without arguments
        unsigned ArgCount;
        void* UserData;
    };
    ~GMvFunctionHandler() override = default;
    virtual void Call(const CallParams& params) = 0;
};

class GASUserDefinedFunctionObject : public GASFunctionObject {
public:
    // handler may be null (calling then does nothing); userData is never
    // looked at.
    GASUserDefinedFunctionObject(GASStringContext* sc, GMvMovieRoot* root, GMvFunctionHandler* handler,
                                 void* userData);

    using GASFunctionObject::Invoke;
    GASEnvironment* GetEnvironment(const GASFnCall& fn, GPtr<GMvASCharacter>* target) override;
    void Invoke(const GASFnCall& fn, GASLocalFrame* frame, const char* methodName) override;
    void InvokeImpl(const GASFnCall& fn);
    bool IsNull() const override { return !pHandler; }
    bool IsEqual(const GASFunctionObject&) const override { return false; }
    int GetNumArgs() const override { return -1; }
    GMvFunctionHandler* GetHandler() const { return pHandler.GetPtr(); }
    void* GetUserData() const { return pUserData; }

private:
    GPtr<GMvFunctionHandler> pHandler;
    void* pUserData;
    GMvMovieRoot* pRoot;  // not held: the object lives in the root's heap
};
