#pragma once

// The script Array object and the list type the whole script machine hands
// to scripts: a vector of slots, each an owned value, a hole (null) or a
// piece of a split text not yet made a string, with the element indices and
// "length" appearing as members. The values come from blocks the array owns
// rather than one heap allocation each. Slots added while a script runs are
// paid from its action budget, as its strings are. The Array class
// (constructor, prototype, methods) is built on it in builtins/.

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "movieplayer/script/as_environment.h"

struct GASExecutionGuard;
class GASStringBuilder;

class GASArrayObject : public GASObject {
public:
    static constexpr unsigned ArrayClassId = 2;
    // A script decides the length, so it is capped: a store, length write or
    // constructor asking for more is refused with a script error. A growth
    // the running script's budget cannot pay for is refused the same way,
    // without that line: the budget's stop logs instead.
    static constexpr int DefaultMaxLength = 1 << 24;
    // Element conversions one outermost text conversion may make: an array
    // holding itself twice branches at every level.
    static constexpr int64_t TextConversionBudget = 1000000;
    // Open conversions of one array at which its text is cut off.
    static constexpr int RecursionLimit = 255;

    // Logs to the environment's log; linked to Array.prototype (made on
    // first use), or Object.prototype while the class is not registered.
    // Each form pays from the budget of its global context, if it has one.
    explicit GASArrayObject(GASEnvironment* env);
    // No log; Array.prototype of the context's global context when that
    // exists already.
    explicit GASArrayObject(GASStringContext* sc);
    // No log; the given prototype (Array.prototype itself uses this).
    GASArrayObject(GASStringContext* sc, GASObject* prototype);
    ~GASArrayObject() override;

    ObjectType GetObjectType() const override { return Object_Array; }

    int GetElementCount() const { return int(Slots.size()); }
    // Null for a hole or an index outside [0, count).
    GASValue* ElementAt(int index) const
    {
        if (index < 0 || index >= GetElementCount()) return nullptr;
        GASValue* v = Slots[size_t(index)];
        if (IsPiece(v)) [[unlikely]]
            return const_cast<GASArrayObject*>(this)->MakePieces(size_t(index));
        return v;
    }
    // Pieces of one text, as split makes them: an element holds the bytes
    // [offset, offset + length) of the text and becomes its interned string
    // when first read, so a split pays for the pieces a script reads, no
    // sooner. SetPieceText names the text (pieces of an earlier text are
    // made strings first); false when this text's pieces cannot be held so
    // (a text of 2 GiB or more), and the caller stores strings instead.
    bool SetPieceText(const GASString& text);
    // Room for count more elements; false (nothing changed) past the cap
    // (logged) or the budget. Each PushPiece then appends a piece of the named text.
    bool ReservePieces(int count);
    void PushPiece(unsigned offset, unsigned length)
    {
        Slots.push_back(reinterpret_cast<GASValue*>((uintptr_t(offset) << 32) | (uintptr_t(length) << 1) | 1u),
                        NextElementOrder());
        ++PieceCount;
    }
    // Elements still held as pieces.
    size_t GetPieceCount() const { return PieceCount; }
    // Appends a copy of the value, or a hole; false when the cap or the
    // budget refuses.
    bool PushBack(const GASValue& value)
    {
        // Inline: a push within the cap and the capacity is the common case.
        const size_t n = Slots.size() + 1;
        if (int64_t(n) > MaxLength || n > Slots.capacity()) return PushBackGrowing(value);
        Slots.PushReserved(Values.New(value), NextElementOrder());
        return true;
    }
    bool PushBack();
    void PopBack();
    void PopFront();
    // A negative size counts as 0; growing adds holes. False (array
    // unchanged) past the maximum length (logged) or the budget.
    bool Resize(int size);
    // Ignored outside [0, count).
    void SetElement(int index, const GASValue& value);
    // The same for a string value, made in its slot rather than copied.
    void SetElement(int index, const GASString& text);
    // Grows to index + 1 first; false for a negative index or past the cap
    // or the budget.
    bool SetElementSafe(int index, const GASValue& value);
    // The caller keeps 0 <= index, count >= 0, index + count <= length.
    void RemoveElements(int index, int count);
    // count holes at index; false (unchanged) past the cap or the budget.
    bool InsertEmpty(int index, int count);
    // Writes every swapped pair as new members, the first index then the
    // last, from the outside in; holes among them become members holding
    // undefined.
    void Reverse();
    // Spreads an array value's elements one level (holes stay holes),
    // appends any other value as one element.
    bool Concat(GASEnvironment* env, const GASValue& value);
    // This array becomes a copy of other with its own values; false
    // (unchanged) past the cap or the budget.
    bool MakeDeepCopyFrom(const GASArrayObject& other);
    // For sorting: the slots to permute (never to free or fill), and the
    // exchange of two arrays' slots that commits a sorted order.
    GASValue** GetSlotData()
    {
        MakeAllPieces();
        return Slots.data();
    }
    // The values' blocks and the pieces' text go with the slots.
    // The elements' member order goes with them too.
    void SwapSlots(GASArrayObject& other)
    {
        Slots.swap(other.Slots);
        Values.Swap(other.Values);
        std::swap(pPieceText, other.pPieceText);
        std::swap(PieceCount, other.PieceCount);
    }
    // Every moved element is a new member, as unshift writes them: those
    // from count on from the last down, then the first count upwards; a
    // hole among them becomes a member holding undefined.
    void RemakeAfterUnshift(int count);
    // The elements' texts joined by sep (a hole reads as undefined), built
    // in out. False, with nothing built, once the conversion budget is spent
    // or out refuses the text.
    bool JoinToString(GASEnvironment* env, GASStringBuilder* out, const char* sep) const;
    // At RecursionLimit open conversions: logs once and answers true.
    bool RecursionLimitReached(const GASEnvironment* env = nullptr) const;
    // Argument i of the call becomes element i.
    void InitArray(const GASFnCall& fn);
    // The element index a member name denotes: all decimal digits (the
    // empty name included) give the number, saturated at 2^31 - 1; any
    // other name gives -1.
    static int ParseIndex(const GASString& name);
    static int ParseIndex(const char* text, size_t length);

    // Elements at indices from the cap up are kept apart, one entry each:
    // the cap bounds memory, not what scripts may store.
    // False when the running script's budget cannot pay for the entry.
    bool SetFarElement(uint32_t index, const GASValue& value);
    // The length after a store at index (read as a signed 32-bit number).
    void NoteStoreAt(int32_t index);
    // A length a script gave the constructor: a negative one leaves the
    // array empty and is read back as given.
    bool SetConstructedLength(int32_t length);
    // Made by new and waiting for the constructor to fill it: only then does
    // the constructor work on this rather than on a new array.
    bool AwaitsConstructor = false;
    const GASValue* FarElementAt(uint32_t index) const;
    bool HasFarElements() const { return !Far.empty(); }
    // The length scripts read: a signed 32-bit number. A store at or past
    // it by an index at or above the cap, or by a name of digits past the
    // int range (read modulo 2^32 as signed), makes it index + 1 wrapped to
    // 32 bits; a length that wraps below zero drops the elements held in
    // slots.
    int GetLengthValue() const;

    int GetMaxLength() const { return MaxLength; }
    // Clamped to [0, 2^31 - 2], the largest count a slot vector can have.
    void SetMaxLength(int maxLength);
    size_t GetCapacity() const { return Slots.capacity(); }
    // Values the array's blocks can hold without another block.
    size_t GetValueCapacity() const { return Values.GetCapacity(); }
    // Room for count more stored values in at most one new block, for a
    // caller that knows how many it will store.
    void ReserveValues(size_t count) { Values.Reserve(count); }

    // As the arguments object reads them: the count, and undefined for a
    // hole or outside the array.
    int GetSize() const { return GetElementCount(); }
    const GASValue& GetElement(int index) const;

    const char* GetTextValue(GASEnvironment* env) const override;

    using GASObject::GetMemberRaw;
    using GASObject::SetMember;
    bool GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    bool HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes) override;
    bool DeleteMember(GASStringContext* sc, const GASString& name) override;
    void VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                      const GASObjectInterface* instance = nullptr) const override;
    // The elements and "length".
    bool IsNativeMemberName(const GASStringContext* sc, const GASString& name) const override;

    using GASObject::ExecuteForEachChild_GC;
    void ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const override;
    void Finalize_GC() override;

    // One open conversion of an array to text: counts the array's recursion
    // depth and shares one work budget among all conversions nested in the
    // outermost one (everything runs on the movie's thread).
    class TextScope {
    public:
        TextScope(const GASArrayObject* array, const GASEnvironment* env);
        ~TextScope();
        TextScope(const TextScope&) = delete;
        TextScope& operator=(const TextScope&) = delete;
        // The recursion limit or the budget stops this conversion: its text
        // is empty.
        bool IsRefused() const { return Refused; }
        // Whether the budget ran out anywhere in the outermost conversion.
        static bool IsBudgetSpent();

    private:
        const GASArrayObject* Array;
        bool Refused = false;
    };
    int GetRecursionDepth() const { return RecursionDepth; }

private:
    // The slot pointers. A large buffer is resized by remapping its pages
    // rather than by a copy into fresh pages, which growth by a quarter
    // would pay about forty times over.
    class SlotBuffer {
    public:
        SlotBuffer() = default;
        ~SlotBuffer() { Release(); }
        SlotBuffer(const SlotBuffer&) = delete;
        SlotBuffer& operator=(const SlotBuffer&) = delete;
        size_t size() const { return Count; }
        size_t capacity() const { return Capacity; }
        bool empty() const { return Count == 0; }
        GASValue** data() { return Data; }
        GASValue** begin() const { return Data; }
        GASValue** end() const { return Data + Count; }
        GASValue*& operator[](size_t i) const { return Data[i]; }
        GASValue*& back() const { return Data[Count - 1]; }
        // When slot i's element was made, in its object's member order
        // (0 for a hole).
        uint32_t& OrderAt(size_t i) const { return Orders[i]; }
        // Sets the capacity to n (never below the count); 0 frees.
        void Reallocate(size_t n);
        void reserve(size_t n)
        {
            if (n > Capacity) Reallocate(n);
        }
        // Added slots are holes.
        void resize(size_t n);
        void push_back(GASValue* v, uint32_t order)
        {
            if (Count == Capacity) Reallocate(Capacity ? Capacity * 2 : 4);
            Orders[Count] = order;
            Data[Count++] = v;
        }
        // The caller has reserved the room.
        void PushReserved(GASValue* v, uint32_t order)
        {
            Orders[Count] = order;
            Data[Count++] = v;
        }
        void Erase(size_t index, size_t count);
        void InsertHoles(size_t index, size_t count);
        // Forgets the slots (their values are the caller's) and frees.
        void Release()
        {
            Count = 0;
            Reallocate(0);
        }
        void swap(SlotBuffer& other)
        {
            std::swap(Data, other.Data);
            std::swap(Orders, other.Orders);
            std::swap(Count, other.Count);
            std::swap(Capacity, other.Capacity);
        }

    private:
        GASValue** Data = nullptr;
        uint32_t* Orders = nullptr;  // beside Data, of the same capacity
        size_t Count = 0;
        size_t Capacity = 0;
    };

    // Fixed-size value cells in blocks that double up to a cap; a freed cell
    // is reused by the next store, and every block goes once no value lives.
    // Cells never move, so slots may be permuted and swapped freely.
    class ValuePool {
    public:
        ValuePool() = default;
        ~ValuePool() { ReleaseBlocks(); }
        ValuePool(const ValuePool&) = delete;
        ValuePool& operator=(const ValuePool&) = delete;
        GASValue* New(const GASValue& value) { return new (TakeCell()) GASValue(value); }
        GASValue* New(const GASString& text);
        // A block for the cells n more values need beyond the free ones; the
        // rest of the current block joins the free list. Nothing when memory
        // is short: New allocates as usual then.
        void Reserve(size_t n);
        // Destroys the value and keeps its cell.
        void Delete(GASValue* value);
        void Swap(ValuePool& other);
        size_t GetCapacity() const { return Capacity; }
        size_t GetLiveCount() const { return Live; }

    private:
        union Cell {
            Cell() {}
            ~Cell() {}
            Cell* Next;
            alignas(GASValue) unsigned char Storage[sizeof(GASValue)];
        };
        static constexpr size_t FirstBlockCells = 8;
        static constexpr size_t MaxBlockCells = 4096;
        // Storage for one more value, constructed by the caller. Inline:
        // every store takes a cell.
        void* TakeCell()
        {
            Cell* cell = FreeList;
            if (cell) {
                FreeList = cell->Next;
            } else {
                if (Bump == BumpEnd) AddBlock();
                cell = Bump++;
            }
            ++Live;
            return cell->Storage;
        }
        // A block for the cells that follow, when the current one is used up.
        void AddBlock();
        void ReleaseBlocks();
        void* AllocBlock(size_t cells);
        static void FreeBlock(void* block);
        std::vector<Cell*> Blocks;
        Cell* Bump = nullptr;
        Cell* BumpEnd = nullptr;
        Cell* FreeList = nullptr;
        size_t Capacity = 0;
        size_t Live = 0;
    };

    // A piece's slot has its low bit set; value cells are aligned.
    static_assert(sizeof(GASValue*) == 8 && alignof(GASValue) >= 2, "pieces need 64-bit slots");
    static bool IsPiece(const GASValue* slot) { return (uintptr_t(slot) & 1u) != 0; }
    static unsigned PieceOffset(const GASValue* slot) { return unsigned(uintptr_t(slot) >> 32); }
    static unsigned PieceLength(const GASValue* slot) { return unsigned(uintptr_t(slot) >> 1) & 0x7FFFFFFFu; }
    // Makes the piece at index, and the pieces right after it, strings (a
    // group interns faster than one at a time); answers index's value.
    GASValue* MakePieces(size_t index);
    void MakeAllPieces();
    // Forgets a piece's slot; the text goes with the last piece.
    void DropPiece(GASValue*& slot);
    void ReleasePieceText();
    void ReleaseTextValue() const;

    // Whether count more slots stay within the cap; logs when not.
    bool CheckLength(int64_t length) const;
    // PushBack past the capacity or the cap.
    bool PushBackGrowing(const GASValue& value);
    // Capacity for a count of n: a quarter more, a multiple of 4, computed
    // in 64 bits and never above the cap. Every growth of the slots passes
    // here, and a running script pays for the slots added before they are
    // allocated; false (nothing changed) when its budget cannot. Inline: a
    // push within the capacity is the common case.
    bool Grow(int64_t n) { return n <= int64_t(Slots.capacity()) || AddCapacity(n); }
    bool AddCapacity(int64_t n);
    // GetMemberRaw for a name that is no element below the cap: an element
    // kept apart (index >= 0), "length", or a named member.
    [[gnu::noinline]] bool GetNonElementMember(GASStringContext* sc, const GASString& name, int index, GASValue* out);
    void ShrinkIfSparse();
    // The element at index becomes a new member (undefined for a hole).
    void RemakeElement(size_t index);
    void FreeSlots(size_t from, size_t to);
    GMvLog* LogOf(const GASEnvironment* env) const;
    // A running script pays for the slots one call moves and the elements
    // it converts to text, however few it adds.
    void PayForWork(uint64_t units) const
    {
        if (pGuard) pGuard->PayForWork(units);
    }

    GMvLog* pLog = nullptr;               // not owned
    GASExecutionGuard* pGuard = nullptr;  // its global context's; not held
    SlotBuffer Slots;                     // values in Values' cells, null for holes, or pieces
    ValuePool Values;
    GASStringNode* pPieceText = nullptr;  // counted while PieceCount is not 0
    size_t PieceCount = 0;
    mutable GASStringNode* pTextValue = nullptr;  // counted; the last GetTextValue
    struct FarElement {
        GASValue Value;
        uint32_t Order;
    };
    std::map<uint32_t, FarElement> Far;  // elements at or past the cap
    // Set once a far index or a name past the int range was stored: the
    // length is Length32 from then on rather than the slot count.
    bool WrappedLength = false;
    int32_t Length32 = 0;
    mutable int RecursionDepth = 0;
    int MaxLength = DefaultMaxLength;
};
