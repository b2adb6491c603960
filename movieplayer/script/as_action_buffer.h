#pragma once

// Blocks of script byte code, the executable buffers made over them with
// their constant pools, and the logger every execution writes through. The
// interpreter loop itself is in as_opcodes.cpp.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/script/character/sprite.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/script/as_action_codes.h"
#include "movieplayer/script/as_environment.h"

class GMvStream;
class GMvStreamContext;
class GMemoryHeap;
class GMvLog;
class GASStringManager;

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

// The bytes of one block of byte code, shared by the views that run it; a
// movie definition's blocks may be shared between threads, so the count is
// atomic.
class GASActionBufferData : public GRefCountBase<GASActionBufferData, 264> {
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
    // The same without the test: the bytes to read below GetLength() only.
    const uint8_t* GetBytes() const { return Bytes.data(); }
    // Raised whenever the bytes are replaced, so that what was decoded from
    // them can tell it is out of date.
    unsigned GetGeneration() const { return Generation; }
    // A block of no bytes, or one whose first action is End.
    bool IsNull() const { return Bytes.empty() || Bytes[0] == 0; }

private:
    GASActionBufferData() = default;
    std::vector<uint8_t> Bytes;
    unsigned Generation = 0;
};

// Where an execution's script messages go. A logger made with a name (a
// movie's file) may append it to each message, as the movie root's switches
// say; the name is always an argument of the message, never format text.
class GMvActionLogger {
public:
    // The movie root's switches the logger reads.
    struct Switches {
        bool VerboseAction = false;
        bool SuppressActionErrors = false;
        bool NameRootFile = false;     // name the root movie on its messages
        bool NameChildFiles = false;   // name other movies on theirs
        bool FullFilePaths = false;    // the whole name, not only its file part
        const char* RootFileURL = nullptr;  // the root movie's file
    };

    GMvActionLogger(GMvLog* log, const Switches& switches, const char* name);
    // An execution's logger: log, the switches of gc (may be null), no name.
    // Inline: every execution makes one.
    GMvActionLogger(GMvLog* log, const GASGlobalContext* gc)
        : pLog(log), SwitchWord(gc ? gc->GetSwitches() : 0), Name(nullptr)
    {
    }
    // The same with the environment's log and switches.
    explicit GMvActionLogger(const GASEnvironment* env)
        : GMvActionLogger(env ? env->GetLog() : nullptr, env ? env->GetGC() : nullptr)
    {
    }

    GMvLog* GetLog() const { return pLog; }
    bool IsVerboseAction() const { return (SwitchWord & GASGlobalContext::RootFlag_VerboseAction) != 0; }
    bool IsVerboseActionErrors() const { return !(SwitchWord & GASGlobalContext::RootFlag_SuppressActionErrors); }
    bool UsesName() const { return UseName; }
    const char* GetName() const { return Name; }

    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptMessageVarg(unsigned type, const char* format, va_list args) const;

private:
    GMvLog* pLog;  // not held: the movie root holds it
    // The switches as they stood when the logger was made, in the bits of
    // the root's flag word: one word copied, not two switches worked out.
    uint32_t SwitchWord;
    bool UseName = false;
    const char* Name;  // not owned
};

// One instruction: a record, or a run of records that loops, counters, sums
// and calls by name compile to, which the loop takes as one where its
// operands allow. Code that runs again keeps its instructions, decoded once
// from its records; code run once reads each record into one on the fly.
// Every instruction carries the actions it stands for and the last of them,
// so that the loop counts the budget and the last action in one place.
struct GASInstruction {
    // The action codes run a record by their rules; the kinds past them,
    // in the same byte (the format names no code from FirstDecoded on), are
    // decoded forms of records and runs of records. A record of a code the
    // format does not name is read as ToggleQuality, which does nothing.
    enum class Kind : uint8_t {
#define GAS_ACTION_ENUMERATOR(name, code, since) name = code,
        GAS_ACTION_CODES(GAS_ACTION_ENUMERATOR)
#undef GAS_ACTION_ENUMERATOR
        // A Push of one item.
        PushRegister = 0xC0,
        PushInteger,
        PushNumber,
        PushText,
        PushPoolEntry,
        PushUndefined,
        PushNull,
        PushBoolean,
        PushItems,  // a Push of several, each of a kind above, in the code's Items
        JumpTo,     // a Jump that stays in the block: Next is its destination
        // Runs of records, from here on. The instruction of the run's first
        // record alone follows each, for a run that declines its operands.
        Test,              // Push a, Push b, Less2, [Not], If: a loop's test
        Counter,           // Push r, Increment or Decrement, StoreRegister, Pop, [Jump]
        CounterTest,       // Counter with its Jump, then the Test it lands on
        Sum,               // Push a, Push b, Add, Add2 or Subtract: the number pushed
        ReturnRegister,    // Push r, Return
        ReturnTop,         // Add, Add2, Subtract or Less2, Return: of the two values on top
        StoreTop,          // Add2, StoreRegister, Pop: the sum of the two on top stored
        CallByName,        // Push count and name, CallFunction
        PushRecords,       // Push records, none the start of another run: their items in the code's Items
        CallMethodByName,  // Push records of arguments, count, an object's register and a name, CallMethod
        Element,           // Push r, Push i, GetMember: an array's element pushed
        CallOnSum,         // a Sum, then Push count and name, CallFunction: the sum its last argument
        TestReturn,        // a Test, then Push r, Return where it does not branch
    };
    static constexpr uint8_t FirstDecoded = uint8_t(Kind::PushRegister);
    // Runs take at most this many actions: with more than that left, the
    // loop needs no closer look at the budget.
    static constexpr uint64_t MaxActions = 255;
    static constexpr uint32_t CallRegistersBit = 0x80000000u;
    // The rule of Sum, StoreTop and ReturnTop on their two numbers.
    enum : uint8_t { RuleSum, RuleDifference, RuleLess };
    // No initialisers: the loop keeps one for code run once, which it fills
    // itself, and decoding starts from a zeroed one.
    Kind Type;
    uint8_t Actions;   // the records it stands for
    uint8_t Register;  // PushRegister; Counter, StoreTop: the one stored; ReturnRegister, TestReturn: the
                       // one returned; CallMethodByName: the object's
    uint8_t Rule;      // Sum, StoreTop, ReturnTop, CallOnSum; CounterTest: the register stepped
    uint8_t ReturnsTop;  // CallByName, CallOnSum: 1 + the rule of an operation and Return right after
                         // the call, which it takes where it can (0: none)
    union {
        bool Negate;       // Test, CounterTest, TestReturn: a Not before the If
        bool DropsResult;  // CallMethodByName: the Pop after it, which it takes
    };
    bool Decrement;  // Counter
    bool NameInPool;  // CallByName: its name is a pool entry (Values[0]), else Text; CallMethodByName,
                      // CallOnSum: a pool entry (Pool), else Text
    // A run's operands: register Registers[i] where IsRegister[i], else the
    // integer Values[i].
    bool IsRegister[2];
    uint8_t Registers[2];
    int Pc;
    int LastPc;  // the last of its records
    // A run's end, past its last record, with CallRegistersBit where it
    // names a register past the four global ones (a call's): the loop's one
    // test of whether it fits. 0 for other kinds, which always do.
    uint32_t End;
    int Next;    // where the code goes on; a Test's where it does not branch
    int Branch;  // a Test's taken branch; CallMethodByName, CallOnSum: its count
    // PushInteger, PushBoolean, PushPoolEntry (the index): Values[0];
    // CallByName: its name's pool index and its count; PushItems,
    // PushRecords and CallMethodByName (its arguments): their first item in
    // the code's Items and their count (an item's Actions: its record's,
    // counted from the first); runs: their constants.
    int32_t Values[2];
    union {
        GASStringNode* Text;  // PushText, a call's name: held by the code's Texts
        double Number;        // PushNumber
        int32_t Pool;         // CallMethodByName, CallOnSum: its name's pool index
        int32_t Steps[2];     // CounterTest: the Test's offset and the Jump's; TestReturn: the If's
    };

    bool IsRun() const { return Type >= Kind::Test; }
};
static_assert(sizeof(GASInstruction) <= 64, "an instruction fits a cache line");
static_assert(
    [] {
        for (const GASActionInfo& a : GASActionTable)
            if (a.Code >= GASInstruction::FirstDecoded) return false;
        return true;
    }(),
    "the decoded kinds follow every action code");

// A CallMethod record's last look-up of a plain method through an object's
// prototypes: while the object holds no own member of the name, its
// prototype is Proto and each level up to the one that held the method
// keeps its stamp, the method is still Member, in that level's table.
// The levels' stamps are set apart from other objects' (SetStampApart):
// an address met again with the stamp it had is the same object.
struct GASMethodSite {
    static constexpr unsigned MaxLevels = 4;
    GASMethodSite() = default;
    GASMethodSite(const GASMethodSite&) = delete;
    GASMethodSite& operator=(const GASMethodSite&) = delete;
    ~GASMethodSite() { Forget(); }
    void Forget()
    {
        Pc = -1;
        Receiver = nullptr;
        if (GASStringNode* name = Name) {
            Name = nullptr;
            name->Release();
        }
    }
    int Pc = -1;
    GASStringNode* Name = nullptr;  // held
    const GASObject* Proto = nullptr;
    const GASMember* Member = nullptr;
    uint64_t Stamps[MaxLevels] = {};
    uint8_t Levels = 0;
    unsigned Version = 0;
    bool Exact = false;
    // The object last called through the site, which had no own member of
    // the name, with its stamp then (set apart: no other object reaches it).
    const GASObject* Receiver = nullptr;
    uint64_t ReceiverStamp = 0;
};

// A block's records decoded into instructions as they first run, by
// offset; valid for the bytes and the string manager they were decoded
// with. Instructions are found by index, never held across a handler:
// running code may decode more.
struct GASDecodedCode {
    const GASActionBufferData* pData = nullptr;
    unsigned Generation = 0;
    const GASStringManager* pStrings = nullptr;
    // By offset: 0 for a record not decoded yet, else the byte offset one
    // past its instruction's start in Instructions (a run's, where one
    // starts there): the loop finds it with one add.
    std::vector<uint32_t> Index;
    std::vector<GASInstruction> Instructions;
    // The instruction an entry of Index names.
    const GASInstruction* At(uint32_t entry) const
    {
        return reinterpret_cast<const GASInstruction*>(reinterpret_cast<const char*>(Instructions.data()) + entry) - 1;
    }
    // Instructions the index can name.
    static constexpr size_t MaxInstructions = UINT32_MAX / sizeof(GASInstruction) - 1;
    std::vector<GASInstruction> Items;  // of PushItems, PushRecords and CallMethodByName instructions
    std::vector<GASString> Texts;
    // The method look-ups of CallMethod records, direct-mapped by offset.
    static constexpr unsigned MethodSlots = 8;
    GASMethodSite Methods[MethodSlots];
    GASMethodSite& MethodAt(int pc) { return Methods[unsigned(pc) % MethodSlots]; }
};

// A counted, executable view of one block of byte code, with the constant
// pool the block's first ConstantPool action filled.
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
    ~GASActionBuffer();

    // Runs length bytes of the block from start in env; a Return action
    // stores into result (may be null). withStack (may be null) is the scope
    // the code starts in; it is copied, never changed. Bytes outside the
    // block are never read, and a start or length outside it runs only what
    // lies inside. registerCount: the local registers of the call whose
    // DefineFunction2 body this is, when its caller put the call's function
    // (which holds this buffer) on top of the call stack; -1 reads them from
    // the top of the call stack. stackRegisters (with a count only): where
    // a call that took its arguments in place as its registers keeps them,
    // one past register 0 on the operand stack (register n is
    // stackRegisters[-1 - n]); null when they are in the register file.
    void Execute(GASEnvironment* env, int start, int length, GASValue* result, const GASWithStackArray* withStack,
                 ExecuteType execType, int registerCount = -1, GASValue* stackRegisters = nullptr);
    // The whole block as a top-level block.
    void Execute(GASEnvironment* env) { Execute(env, 0, int(GetLength()), nullptr, nullptr, Exec_Block); }
    // The part of [start, start + length) that Execute runs, for the bytes
    // of the generation it names: 0 <= Pc <= EndPc <= the block's length,
    // EndPc 0 when nothing runs (no bytes, or End first).
    struct RunRange {
        int Pc = 0;
        int EndPc = 0;
        unsigned Generation = 0;
    };
    RunRange ClampRange(int start, int length) const;
    // Whether range still holds for the bytes: a function clamps its body
    // once, not at every call, and again only when its block is read anew.
    bool IsCurrent(const RunRange& range) const { return !pData || pData->GetGeneration() == range.Generation; }
    // Execute of a range that is current, in an environment (not null).
    void ExecuteRange(GASEnvironment* env, RunRange range, GASValue* result,
                      const GASWithStackArray* withStack, ExecuteType execType, int registerCount = -1,
                      GASValue* stackRegisters = nullptr);

    unsigned GetLength() const { return pData ? pData->GetLength() : 0; }
    const uint8_t* GetBufferPtr() const { return pData ? pData->GetBufferPtr() : nullptr; }
    // The bytes to read below GetLength() only (may be null).
    const uint8_t* GetBytes() const { return pData ? pData->GetBytes() : nullptr; }
    bool IsNull() const { return !pData || pData->IsNull(); }
    GASActionBufferData* GetData() const { return pData.GetPtr(); }

    // Fills the constant pool from the ConstantPool record at startPc, whose
    // next record is at stopPc. Only the first pool record run in the buffer
    // takes effect. False when a string could not be made.
    bool ProcessDeclDict(GASStringContext* sc, unsigned startPc, unsigned stopPc, const GMvActionLogger& logger);
    // Entry index of the pool: its string, "<invalid>" for an entry whose
    // text ran past its record, undefined past the pool's count.
    GASValue GetDictEntry(GASStringContext* sc, unsigned index) const;
    // The stored string of entry index, the common case of GetDictEntry;
    // null for every other.
    GASStringNode* FindDictString(unsigned index) const
    {
        return index < Dictionary.size() ? Dictionary[index].GetNode() : nullptr;
    }
    unsigned GetDictSize() const { return DictCount; }
    int GetDictPc() const { return DictPc; }

    // A frame number (counted from 1) or label, optionally "path:label", as
    // a frame index on a character. outTarget (may be null) receives the
    // character. False, outputs untouched, when nothing resolves.
    static bool ResolveFrameNumber(GASEnvironment* env, const GASValue& frameValue, GMvASCharacter** outTarget,
                                   unsigned* outFrame);

    // The records decoded from the current bytes with strings of that
    // manager; made when create is set, else null until then (and when there
    // is no memory for them).
    GASDecodedCode* GetDecodedCode(const GASStringManager* strings, bool create)
    {
        // Inline: every execution asks.
        GASDecodedCode* code = pDecoded.get();
        if (code && IsCurrent(*code, strings)) return code;
        return MakeDecodedCode(strings, create);
    }
    // An execution begun: the records decoded for it, made when the block
    // has run before (code run again is decoded), else null. generation:
    // that of the bytes the block holds now, as a current range names it.
    GASDecodedCode* NoteRun(const GASStringManager* strings, unsigned generation)
    {
        // Inline: every execution asks. A block decoded has run before. The
        // records are this buffer's, whose data never changes: the strings
        // and the generation tell whether they still hold.
        if (DecodedStrings != strings || DecodedGeneration != generation || !strings) [[unlikely]] {
            const bool again = HasRun;
            HasRun = true;
            return MakeDecodedCode(strings, again);
        }
        return pDecoded.get();
    }
    GASDecodedCode* NoteRun(const GASStringManager* strings)
    {
        return NoteRun(strings, pData ? pData->GetGeneration() : 0);
    }

private:
    // Set once: decoded records rely on it.
    const GPtr<GASActionBufferData> pData;
    GASStringContext* pSC;  // not held: the movie's strings outlive its code
    // The pool's strings up to the first that ran past its record; entries
    // from there to DictCount read "<invalid>" without being stored, so a
    // short record cannot make a large pool.
    std::vector<GASString> Dictionary;
    unsigned DictCount = 0;
    int DictPc = -1;
    // Whether the records were decoded from the bytes the block holds now.
    bool IsCurrent(const GASDecodedCode& code, const GASStringManager* strings) const
    {
        return code.pData == pData.GetPtr() && code.pStrings == strings &&
               (!pData || code.Generation == pData->GetGeneration());
    }
    GASDecodedCode* MakeDecodedCode(const GASStringManager* strings, bool create);
    std::unique_ptr<GASDecodedCode> pDecoded;
    // The strings and generation of pDecoded (null strings: none), read
    // without loading the records.
    const GASStringManager* DecodedStrings = nullptr;
    unsigned DecodedGeneration = 0;
    bool HasRun = false;
};
