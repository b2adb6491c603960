#pragma once

// What the global context builds from: the rows of the built-in classes and
// global functions, filled by the libraries that own them when the player
// starts, and the calls the interpreter makes upward into those libraries.
// The script machine links none of them; a row nobody filled stays a
// placeholder that registers a bodiless constructor and a plain prototype,
// shaped like a real class.

#include <cstdint>

#include "movieplayer/script/as_prototypes.h"

// The host's wall clock and time zone, read by the Date class when a date is
// made. A player hands its own (a test its fake) through the class table; a
// table without one uses the system's.
class GASHostClock {
public:
    virtual ~GASHostClock() = default;
    // Milliseconds since 1 January 1970 00:00:00 universal time.
    virtual int64_t GetUtcMilliseconds() const = 0;
    // Local time minus universal time at the instant utcMs, in milliseconds.
    virtual int32_t GetLocalOffset(int64_t utcMs) const = 0;
};

class GMvMovieDefImpl;
class GMvResource;
class GMvImageResource;
class GMvState;

// What BitmapData asks of the player about images: the resources a movie
// exports and the host's image loader. A player hands its own (a test its
// fake) through the class table; a table without one finds no exports and
// no host loader (a URL then gets the placeholder image).
class GASHostImages {
public:
    virtual ~GASHostImages() = default;
    // The resource movieDef exports under name, letter case ignored, else the
    // first of its imported movies (in order, recursively) that does, with
    // one reference; *owner gets the movie that keeps it alive, as a
    // resource with one reference (or stays null). Null when none.
    virtual GMvResource* GetExportedResource(GMvMovieDefImpl* movieDef, const char* name,
                                             GMvResource** owner) const = 0;
    // The host's image loader of the movie (state type 5) with one
    // reference; null when it has none. Only this loader ever sees a
    // script's image URL: no file, shell or network is reached otherwise.
    virtual GMvState* GetImageLoader(GMvMovieRoot* root) const = 0;
};

class GASScriptClassTable {
public:
    // Builds a lazy class: its constructor and prototype, the prototype
    // stored under the class's type, the constructor set on its holder.
    using Registrar = GASFunctionRef (*)(GASGlobalContext* gc);
    // Builds an eager class (MovieClip) during Init the same way.
    using EagerBuilder = GASFunctionRef (*)(GASGlobalContext* gc);
    // Builds one of the built-in objects that are no classes (Math, Key,
    // Mouse, Selection, Stage): a plain object, not a function, with its
    // members and no "prototype", one reference for the caller. Init makes
    // them after the lazy classes, whose functions they may share, and sets
    // each on _global.
    using ObjectBuilder = GASObject* (*)(GASGlobalContext* gc);

    // The packages, in the order Init makes them.
    enum Package : uint8_t { Pkg_Global = 0, Pkg_Geom, Pkg_System, Pkg_External, Pkg_Display, Pkg_Filters, Pkg_Count_ };
    static const char* GetPackageName(Package p);

    struct LazyRow {
        GASBuiltinType Type;
        Package Holder;
        Registrar Register;
    };
    struct ObjectRow {
        GASBuiltinType Type;
        ObjectBuilder Build;
    };
    enum : unsigned { LazyRowCount = 27, ObjectRowCount = 5, GlobalFunctionCount = 21 };

    // Every row a placeholder.
    GASScriptClassTable();

    const LazyRow* GetLazyRows() const { return LazyRows; }
    // The row of a class; null when the class has none.
    LazyRow* FindLazyRow(GASBuiltinType type);
    const LazyRow* FindLazyRow(GASBuiltinType type) const
    {
        return const_cast<GASScriptClassTable*>(this)->FindLazyRow(type);
    }
    // Fills a class's row; false when the class has no lazy row.
    bool SetRegistrar(GASBuiltinType type, Registrar registrar);
    const ObjectRow* GetObjectRows() const { return ObjectRows; }
    // Fills a built-in object's row; false when the object has none.
    bool SetObjectBuilder(GASBuiltinType type, ObjectBuilder builder);
    // The global functions, ended by a row with a null name; a null function
    // is a placeholder that does nothing when called.
    const GASNameFunction* GetGlobalFunctions() const { return GlobalFunctions; }
    bool SetGlobalFunction(const char* name, GASCFunctionPtr function);

    EagerBuilder MovieClipBuilder;

    // Upward calls of the interpreter, null until their owners fill them.
    GASObject* (*DeclareArray)(GASEnvironment* env, int count) = nullptr;
    GASObject* (*CreateArguments)(GASEnvironment* env, int nargs, int firstArgBottomIndex) = nullptr;
    uint32_t (*GetNextRandom)(GMvMovieRoot* root) = nullptr;
    // The Stage's resize broadcast, which the movie root queues when the
    // visible stage changes.
    GASCFunctionPtr StageNotifyOnResize = nullptr;
    // The Selection class's onSetFocus, which the movie root sends after its
    // keyboard focus moved.
    void (*BroadcastOnSetFocus)(GASEnvironment* env, GMvASCharacter* oldFocus, GMvASCharacter* newFocus) = nullptr;
    // Not held; null: the system's clock and zone.
    const GASHostClock* Clock = nullptr;
    // Not held; null: no exported or host images.
    const GASHostImages* Images = nullptr;
    // The image of a BitmapData object (not held); null for other objects,
    // a BitmapData without an image, or until the class fills it.
    GMvImageResource* (*GetBitmapImage)(GASObject* object) = nullptr;
    // A new Transform object bound to the character, one reference for the
    // caller (a clip's "transform"); null until the class fills it.
    GASObject* (*CreateTransform)(GASEnvironment* env, GMvASCharacter* character) = nullptr;

    // The placeholder registrar of a lazy class and the one of the eager
    // classes: a constructor without body, a prototype on Object.prototype.
    static GASFunctionRef PlaceholderRegistrar(GASGlobalContext* gc, GASBuiltinType type);
    template <GASBuiltinType Type>
    static GASFunctionRef Placeholder(GASGlobalContext* gc)
    {
        return PlaceholderRegistrar(gc, Type);
    }

    // The placeholder of a built-in object: a plain object.
    static GASObject* PlaceholderObject(GASGlobalContext* gc);

    // The rows every context uses unless given its own.
    static const GASScriptClassTable& Placeholders();

private:
    LazyRow LazyRows[LazyRowCount];
    ObjectRow ObjectRows[ObjectRowCount];
    GASNameFunction GlobalFunctions[GlobalFunctionCount + 1];
};
