#pragma once

// The script face of a sprite: the object scripts see as a movie clip, the
// MovieClip class (constructor and prototype with its native methods), and
// the steps that give a placed clip the class registered for its symbol.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_prototypes.h"

class GMvCharacter;
class GMvSprite;
class GASGlobalContext;

class GASMovieClipObject : public GASObject {
public:
    // Bits of the button mask, one per handler name.
    enum : uint8_t {
        Button_Press = 0x01,
        Button_Release = 0x02,
        Button_ReleaseOutside = 0x04,
        Button_RollOver = 0x08,
        Button_RollOut = 0x10,
        Button_DragOver = 0x20,
        Button_DragOut = 0x40,
    };

    explicit GASMovieClipObject(GASStringContext* sc, GMvSprite* sprite = nullptr);
    explicit GASMovieClipObject(GASEnvironment* env);

    using GASObject::SetMemberRaw;
    ObjectType GetObjectType() const override { return Object_MovieClipObject; }
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool SetMemberRaw(GASStringContext* sc, const GASString& name, const GASValue& value,
                      const GASPropFlags& flags = GASPropFlags()) override;
    bool DeleteMember(GASStringContext* sc, const GASString& name) override;
    void Set__proto__(GASStringContext* sc, GASObject* prototype) override;
    GMvASCharacter* GetASCharacter() override;
    const GMvASCharacter* GetASCharacter() const override;
    void Finalize_GC() override;

    // Takes button events, the hand cursor and focus like a button.
    bool ActsAsButton() const;
    uint8_t GetButtonMask() const { return ButtonMask; }
    static uint8_t GetButtonEventNameMask(GASStringContext* sc, const GASString& name);
    void TrackMemberButtonHandler(GASStringContext* sc, const GASString& name, bool deleting);
    void ForceShutdown() {}

private:
    void commonInit()
    {
        ButtonMask = 0;
        HasProtoButtonHandler = false;
    }
    void SetMemberCommon(GASStringContext* sc, GASEnvironment* env, const GASString& name, const GASValue& value);
    GMvSprite* GetLiveSprite() const;

    mutable GWeakPtr<GMvCharacter> pSprite;
    uint8_t ButtonMask = 0;
    bool HasProtoButtonHandler = false;
};

using GASMovieClipProto = GASPrototype<GASMovieClipObject, GASEnvironment>;

class GASMovieClipCtorFunction : public GASCFunctionObject {
public:
    explicit GASMovieClipCtorFunction(GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
    static void GlobalCtor(const GASFnCall& fn);
    // Builds the class for the global context: constructor, prototype with
    // the methods; the prototype is stored as the built-in MovieClip class.
    static GASFunctionRef Register(GASGlobalContext* gc);

    static const GASNameFunction FunctionTable[];
};

// The class-instance steps, run with the placed sprite as this.
void GMv_InitializeClassInstance(const GASFnCall& fn);
void GMv_InitObjectMembers(const GASFnCall& fn);
void GMv_FindClassAndInitializeClassInstance(const GASFnCall& fn);

// Every enumerable own member of init set on the character, in order.
void GMvCopyInitObjectMembers(GMvASCharacter* character, const GASObjectInterface* init, GASEnvironment* env);

// Script depths are display-list depths less this.
constexpr int64_t GMvScriptDepthOffset = 16384;
// The first movie version of the newer rules where the older ones differ
// (gotos past the last frame, level names, text property indices).
constexpr unsigned GMvLaterMovieVersion = 9;
// From this version a clip made empty reports no frame and no bytes, a clip
// without content the "no bounds" edges, and clips the defaults of the
// newer members.
constexpr unsigned GMvClipDefaultsVersion = 10;
constexpr int64_t GMvMaxScriptPlaceDepth = 0x7EFFFFFD;
// A script depth argument as a display-list depth: truncated in 64 bits;
// false for NaN, infinities and anything outside 0..0x7EFFFFFD.
bool GMvScriptDepthToDisplayDepth(double scriptDepth, int* out);
