#pragma once

// Blocks of script byte code and their execution. Standing in until the
// interpreter is built: Execute understands only "push a string" followed by
// "trace", which writes the string to the movie's log as a script message,
// so that the order in which the movie runs its blocks can be watched. Other
// actions are stepped over; End stops the block.

#include <cstdint>
#include <functional>
#include <vector>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_object.h"

class GMvStream;
class GMvStreamContext;
class GMemoryHeap;

// One with statement in force: the object or character it names (held) and
// where its block ends in the byte code.
struct GASWithStackEntry {
    GPtr<GASObject> pObject;
    GPtr<GMvASCharacter> pCharacter;
    int BlockEndPc = 0;

    GASWithStackEntry() = default;
    GASWithStackEntry(GASObject* object, int blockEnd) : pObject(object), BlockEndPc(blockEnd) {}
    GASWithStackEntry(GMvASCharacter* character, int blockEnd) : pCharacter(character), BlockEndPc(blockEnd) {}
};
using GASWithStackArray = std::vector<GASWithStackEntry>;

// The bytes of one block of byte code, shared by the views that run it.
class GASActionBufferData : public GRefCountBaseNTS<GASActionBufferData, 323> {
public:
    // A new, empty block with one reference; null when the heap (null: the
    // global heap) has no room.
    static GASActionBufferData* CreateNew(GMemoryHeap* heap = nullptr);

    // Reads length bytes of byte code from the stream's current tag. Fails
    // (logged, block left empty) when the tag holds fewer bytes.
    bool Read(GMvStream* stream, unsigned length);
    // Reads length bytes from the memory reader's block (byte-aligned first).
    // Fails (block left empty) when the block holds fewer.
    bool Read(GMvStreamContext* stream, unsigned length);
    // Takes a copy of length bytes (tests, content builders).
    bool SetBytes(const uint8_t* data, unsigned length);

    unsigned GetLength() const { return unsigned(Bytes.size()); }
    const uint8_t* GetBufferPtr() const { return Bytes.empty() ? nullptr : Bytes.data(); }
    // A block of no bytes, or one whose first action is End.
    bool IsNull() const { return Bytes.empty() || Bytes[0] == 0; }

private:
    GASActionBufferData() = default;
    std::vector<uint8_t> Bytes;
};

// A counted, executable view of one block of byte code.
class GASActionBuffer : public GRefCountBaseNTS<GASActionBuffer, 323> {
public:
    // How a block runs: a top-level block, a function of either define
    // action, or a clip-event handler (kind 4: load, unload, initialize and
    // construct).
    enum ExecuteType : uint8_t {
        Exec_Block = 0,
        Exec_Function = 1,
        Exec_Function2 = 2,
        Exec_Event = 3,
        Exec_SpecialEvent = 4,
    };

    // Holds a reference to data (null: an empty block).
    GASActionBuffer(GASStringContext* sc, GASActionBufferData* data);

    // Runs length bytes of the block from start in env; a return action stores
    // into result (may be null). Bytes outside the block are never read, and
    // a start or length outside it runs only what lies inside.
    void Execute(GASEnvironment* env, int start, int length, GASValue* result,
                 const GASWithStackArray* withStack, ExecuteType execType);
    // The whole block as a top-level block.
    void Execute(GASEnvironment* env) { Execute(env, 0, int(GetLength()), nullptr, nullptr, Exec_Block); }

    unsigned GetLength() const { return pData ? pData->GetLength() : 0; }
    const uint8_t* GetBufferPtr() const { return pData ? pData->GetBufferPtr() : nullptr; }
    bool IsNull() const { return !pData || pData->IsNull(); }
    GASActionBufferData* GetData() const { return pData.GetPtr(); }

    // Test seam: called at the start of every Execute with the environment
    // the code runs in, so that a test can read (and set) the registers,
    // locals and result that the real code would see.
    using ExecuteHook = std::function<void(GASEnvironment* env, GASValue* result, ExecuteType execType)>;
    void SetExecuteHook(ExecuteHook hook) { Hook = std::move(hook); }

private:
    GPtr<GASActionBufferData> pData;
    GASStringContext* pSC;  // not held: the movie's strings outlive its code
    ExecuteHook Hook;
};
