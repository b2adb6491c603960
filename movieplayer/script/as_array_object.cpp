#include "movieplayer/script/as_array_object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/script/as_saturate.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

struct ArrayChildForwarder {
    GASChildVisitor_GC& Visitor;
    void operator()(GASObject* p) { Visitor.Visit(p); }
    void operator()(GASFunctionObject* p) { Visitor.Visit(static_cast<GASObject*>(p)); }
    void operator()(GASLocalFrame* p) { Visitor.Visit(p); }
    void operator()(GASValueProperty* p) { Visitor.Visit(p); }
};

// The work of the outermost text conversion running now and of every
// conversion nested in it.
struct ArrayTextBudget {
    int OpenScopes = 0;
    int64_t Work = 0;
    bool Spent = false;
};
thread_local ArrayTextBudget CurrentTextBudget;

// Keeps the budget for as long as a conversion is open.
struct BudgetHold {
    BudgetHold() { ++CurrentTextBudget.OpenScopes; }
    ~BudgetHold()
    {
        if (--CurrentTextBudget.OpenScopes == 0) CurrentTextBudget = ArrayTextBudget();
    }
    BudgetHold(const BudgetHold&) = delete;
    BudgetHold& operator=(const BudgetHold&) = delete;
};

constexpr int MaxSlotCount = 0x7FFFFFFE;  // indices run to 2^31 - 2

int64_t RoundUpTo4(int64_t n)
{
    return (n + 3) & ~int64_t(3);
}

}  // namespace

// ---------------------------------------------------------------------------
// Value cells

// From the heap the array lives in, which keeps its pages for the next
// array; the C heap when the array lives outside the movie heaps.
void* GASArrayObject::ValuePool::AllocBlock(size_t cells)
{
    const size_t bytes = cells * sizeof(Cell);
    if (bytes < (size_t(1) << 30))
        if (GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this)) return heap->Alloc(unsigned(bytes));
    return ::operator new(bytes, std::nothrow);
}

void GASArrayObject::ValuePool::FreeBlock(void* block)
{
    if (GMemoryHeap::GetAllocHeap(block))
        GMemoryHeap::Free(block);
    else
        ::operator delete(block);
}

void GASArrayObject::ValuePool::AddBlock()
{
    const size_t cells = std::clamp(Capacity, FirstBlockCells, MaxBlockCells);
    Blocks.reserve(Blocks.size() + 1);
    Cell* block = static_cast<Cell*>(AllocBlock(cells));
    if (!block) throw std::bad_alloc();
    Blocks.push_back(block);
    Bump = block;
    BumpEnd = block + cells;
    Capacity += cells;
}

GASValue* GASArrayObject::ValuePool::New(const GASString& text)
{
    return new (TakeCell()) GASValue(text);
}

void GASArrayObject::ValuePool::Reserve(size_t n)
{
    const size_t room = Capacity - Live;
    if (n <= room || n > (size_t(1) << 31)) return;
    const size_t cells = n - room;
    Blocks.reserve(Blocks.size() + 1);
    Cell* block = static_cast<Cell*>(AllocBlock(cells));
    if (!block) return;
    Blocks.push_back(block);
    // The current block's untouched cells stay usable through the free list.
    for (Cell* c = Bump; c != BumpEnd; ++c) {
        c->Next = FreeList;
        FreeList = c;
    }
    Bump = block;
    BumpEnd = block + cells;
    Capacity += cells;
}

void GASArrayObject::ValuePool::Delete(GASValue* value)
{
    value->~GASValue();
    if (--Live == 0) {
        ReleaseBlocks();
        return;
    }
    Cell* cell = reinterpret_cast<Cell*>(value);
    cell->Next = FreeList;
    FreeList = cell;
}

void GASArrayObject::ValuePool::ReleaseBlocks()
{
    for (Cell* block : Blocks) FreeBlock(block);
    std::vector<Cell*>().swap(Blocks);
    Bump = BumpEnd = FreeList = nullptr;
    Capacity = 0;
}

void GASArrayObject::ValuePool::Swap(ValuePool& other)
{
    Blocks.swap(other.Blocks);
    std::swap(Bump, other.Bump);
    std::swap(BumpEnd, other.BumpEnd);
    std::swap(FreeList, other.FreeList);
    std::swap(Capacity, other.Capacity);
    std::swap(Live, other.Live);
}

// ---------------------------------------------------------------------------
// Slot buffer

void GASArrayObject::SlotBuffer::Reallocate(size_t n)
{
    n = std::max(n, Count);
    if (n == Capacity) return;
    if (n == 0) {
        std::free(Data);
        std::free(Orders);
        Data = nullptr;
        Orders = nullptr;
        Capacity = 0;
        return;
    }
    // realloc at every size: the C heap hands a freed buffer's pages, already
    // faulted in, to the next array, where pages mapped and moved for each
    // array fault in one by one and flush the TLB at every move.
    void* moved = std::realloc(Data, n * sizeof(GASValue*));
    if (!moved) throw std::bad_alloc();
    Data = static_cast<GASValue**>(moved);
    void* movedOrders = std::realloc(Orders, n * sizeof(uint32_t));
    if (!movedOrders) {
        // Data keeps its new size; the old capacity still bounds both.
        if (n > Capacity) throw std::bad_alloc();
    } else {
        Orders = static_cast<uint32_t*>(movedOrders);
    }
    Capacity = n;
}

void GASArrayObject::SlotBuffer::resize(size_t n)
{
    reserve(n);
    if (n > Count) {
        std::fill(Data + Count, Data + n, nullptr);
        std::fill(Orders + Count, Orders + n, 0u);
    }
    Count = n;
}

void GASArrayObject::SlotBuffer::Erase(size_t index, size_t count)
{
    std::copy(Data + index + count, Data + Count, Data + index);
    std::copy(Orders + index + count, Orders + Count, Orders + index);
    Count -= count;
}

void GASArrayObject::SlotBuffer::InsertHoles(size_t index, size_t count)
{
    reserve(Count + count);
    std::copy_backward(Data + index, Data + Count, Data + Count + count);
    std::copy_backward(Orders + index, Orders + Count, Orders + Count + count);
    std::fill(Data + index, Data + index + count, nullptr);
    std::fill(Orders + index, Orders + index + count, 0u);
    Count += count;
}

// ---------------------------------------------------------------------------
// Slots

GASArrayObject::GASArrayObject(GASEnvironment* env) : GASObject(env), pLog(env ? env->GetLog() : nullptr)
{
    GASGlobalContext* gc = env ? env->GetGC() : nullptr;
    if (gc) pGuard = &gc->GetExecutionGuard();
    if (GASObject* proto = gc ? gc->GetPrototype(ArrayClassId) : nullptr) Set__proto__(env->GetSC(), proto);
}

GASArrayObject::GASArrayObject(GASStringContext* sc) : GASObject(sc)
{
    GASGlobalContext* gc = sc ? sc->pContext : nullptr;
    if (gc) pGuard = &gc->GetExecutionGuard();
    if (GASObject* proto = gc ? gc->GetPrototype(ArrayClassId) : nullptr) Set__proto__(sc, proto);
}

GASArrayObject::GASArrayObject(GASStringContext* sc, GASObject* prototype) : GASObject(sc, prototype)
{
    if (sc && sc->pContext) pGuard = &sc->pContext->GetExecutionGuard();
}

GASArrayObject::~GASArrayObject()
{
    FreeSlots(0, Slots.size());
    ReleasePieceText();
    ReleaseTextValue();
}

void GASArrayObject::ReleaseTextValue() const
{
    if (GASStringNode* text = pTextValue) {
        pTextValue = nullptr;
        text->Release();
    }
}

GMvLog* GASArrayObject::LogOf(const GASEnvironment* env) const
{
    return pLog ? pLog : env ? env->GetLog() : nullptr;
}

void GASArrayObject::SetMaxLength(int maxLength)
{
    MaxLength = std::clamp(maxLength, 0, MaxSlotCount);
}

bool GASArrayObject::CheckLength(int64_t length) const
{
    if (length <= MaxLength) return true;
    if (pLog)
        pLog->LogScriptError("Error: array length %lld refused, the limit is %d\n", static_cast<long long>(length),
                             MaxLength);
    return false;
}

bool GASArrayObject::AddCapacity(int64_t n)
{
    const int64_t had = int64_t(Slots.capacity());
    int64_t capacity = RoundUpTo4(n + n / 4);
    capacity = std::min(capacity, std::max<int64_t>(n, MaxLength));
    // What is allocated is paid, so that growth one element at a time (a
    // method copying an array) pays as one large store does.
    const uint64_t slotBytes = sizeof(GASValue*) + sizeof(uint32_t);
    if (pGuard && !pGuard->PayForBytes(uint64_t(capacity - had) * slotBytes)) return false;
    // One block: asked of the movie's memory limit first.
    if (pGuard && !pGuard->AllowsBlock(uint64_t(capacity) * slotBytes)) return false;
    Slots.reserve(size_t(capacity));
    return true;
}

void GASArrayObject::ShrinkIfSparse()
{
    if (Slots.empty()) {
        Slots.Release();
        return;
    }
    if (Slots.size() >= Slots.capacity() / 2) return;
    Slots.Reallocate(size_t(RoundUpTo4(int64_t(Slots.size()))));
}

void GASArrayObject::FreeSlots(size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        if (GASValue* v = Slots[i]) {
            if (IsPiece(v)) {
                DropPiece(Slots[i]);
                continue;
            }
            Slots[i] = nullptr;
            Values.Delete(v);
        }
    }
}

// ---------------------------------------------------------------------------
// Pieces

bool GASArrayObject::SetPieceText(const GASString& text)
{
    if (text.GetSize() > 0x7FFFFFFFu) return false;
    GASStringNode* node = text.GetNode();
    if (pPieceText == node) return true;
    if (PieceCount) MakeAllPieces();
    node->AddRef();
    if (pPieceText) pPieceText->Release();
    pPieceText = node;
    return true;
}

bool GASArrayObject::ReservePieces(int count)
{
    const int64_t n = int64_t(Slots.size()) + std::max(count, 0);
    return CheckLength(n) && Grow(n);
}

void GASArrayObject::DropPiece(GASValue*& slot)
{
    slot = nullptr;
    if (--PieceCount == 0) ReleasePieceText();
}

void GASArrayObject::ReleasePieceText()
{
    if (GASStringNode* text = pPieceText) {
        pPieceText = nullptr;
        text->Release();
    }
}

GASValue* GASArrayObject::MakePieces(size_t index)
{
    constexpr size_t group = 64;
    GASStringKey keys[group];
    GASStringNode* nodes[group];
    const char* text = pPieceText->pData;
    size_t count = 0;
    for (size_t i = index; i < Slots.size() && count < group && IsPiece(Slots[i]); ++i, ++count)
        keys[count] = GASStringKey{text + PieceOffset(Slots[i]), 0, PieceLength(Slots[i])};
    pPieceText->GetManager()->CreateStringNodes(keys, unsigned(count), nodes);
    Values.Reserve(PieceCount);
    for (size_t k = 0; k < count; ++k) {
        GASValue*& slot = Slots[index + k];
        GASValue* value = Values.New(GASString(nodes[k]));
        DropPiece(slot);
        slot = value;
    }
    return Slots[index];
}

void GASArrayObject::MakeAllPieces()
{
    for (size_t i = 0; PieceCount && i < Slots.size(); ++i)
        if (IsPiece(Slots[i])) MakePieces(i);
}

bool GASArrayObject::Resize(int size)
{
    const int64_t n = std::max(size, 0);
    if (!CheckLength(n)) return false;
    const size_t count = Slots.size();
    if (size_t(n) < count) {
        FreeSlots(size_t(n), count);
        Slots.resize(size_t(n));
        ShrinkIfSparse();
    } else if (size_t(n) > count) {
        if (!Grow(n)) return false;
        Slots.resize(size_t(n));
    }
    return true;
}

bool GASArrayObject::PushBackGrowing(const GASValue& value)
{
    const int64_t n = int64_t(Slots.size()) + 1;
    if (!CheckLength(n) || !Grow(n)) return false;
    // Grow made the room.
    Slots.PushReserved(Values.New(value), NextElementOrder());
    return true;
}

bool GASArrayObject::PushBack()
{
    const int64_t n = int64_t(Slots.size()) + 1;
    if (!CheckLength(n) || !Grow(n)) return false;
    Slots.push_back(nullptr, 0);
    return true;
}

void GASArrayObject::PopBack()
{
    if (!Slots.empty()) Resize(GetElementCount() - 1);
}

void GASArrayObject::PopFront()
{
    if (!Slots.empty()) RemoveElements(0, 1);
}

void GASArrayObject::SetElement(int index, const GASValue& value)
{
    if (index < 0 || index >= GetElementCount()) return;
    GASValue*& slot = Slots[size_t(index)];
    // A store into a hole makes a new member.
    if (!slot) Slots.OrderAt(size_t(index)) = NextElementOrder();
    if (IsPiece(slot)) DropPiece(slot);
    if (slot)
        *slot = value;
    else
        slot = Values.New(value);
}

void GASArrayObject::SetElement(int index, const GASString& text)
{
    if (index < 0 || index >= GetElementCount()) return;
    GASValue*& slot = Slots[size_t(index)];
    if (!slot) Slots.OrderAt(size_t(index)) = NextElementOrder();
    if (IsPiece(slot)) DropPiece(slot);
    if (slot)
        slot->SetString(text);
    else
        slot = Values.New(text);
}

bool GASArrayObject::SetElementSafe(int index, const GASValue& value)
{
    if (index < 0) return false;
    // Checked first: index + 1 may not fit an int.
    if (index >= GetElementCount() && (!CheckLength(int64_t(index) + 1) || !Resize(index + 1))) return false;
    SetElement(index, value);
    return true;
}

void GASArrayObject::RemoveElements(int index, int count)
{
    const int length = GetElementCount();
    if (length == 0 || index < 0 || count <= 0 || index >= length) return;
    count = std::min(count, length - index);
    PayForWork(uint64_t(length - index));
    FreeSlots(size_t(index), size_t(index) + size_t(count));
    Slots.Erase(size_t(index), size_t(count));
    ShrinkIfSparse();
}

bool GASArrayObject::InsertEmpty(int index, int count)
{
    if (count <= 0) return true;
    const int64_t n = int64_t(Slots.size()) + count;
    if (!CheckLength(n) || !Grow(n)) return false;
    index = std::clamp(index, 0, GetElementCount());
    PayForWork(uint64_t(GetElementCount() - index) + uint64_t(count));
    Slots.InsertHoles(size_t(index), size_t(count));
    return true;
}

void GASArrayObject::Reverse()
{
    const size_t n = Slots.size();
    PayForWork(n);
    std::reverse(Slots.begin(), Slots.end());
    for (size_t i = 0; i < n / 2; ++i) {
        RemakeElement(i);
        RemakeElement(n - 1 - i);
    }
}

void GASArrayObject::RemakeElement(size_t index)
{
    GASValue*& slot = Slots[index];
    if (!slot) slot = Values.New(GASValue());
    Slots.OrderAt(index) = NextElementOrder();
}

void GASArrayObject::RemakeAfterUnshift(int count)
{
    const size_t n = Slots.size();
    const size_t first = size_t(std::clamp(count, 0, int(n)));
    PayForWork(n);
    for (size_t i = n; i-- > first;) RemakeElement(i);
    for (size_t i = 0; i < first; ++i) RemakeElement(i);
}

bool GASArrayObject::Concat(GASEnvironment* env, const GASValue& value)
{
    GASObject* object = value.IsObject() ? value.ToObject(env) : nullptr;
    if (!object || object->GetObjectType() != Object_Array) return PushBack(value);
    const GASArrayObject& other = *static_cast<const GASArrayObject*>(object);
    // Counted first: the other array may be this one.
    const int count = other.GetElementCount();
    if (!CheckLength(int64_t(Slots.size()) + count) || !Grow(int64_t(Slots.size()) + count)) return false;
    for (int i = 0; i < count; ++i) {
        if (const GASValue* v = other.ElementAt(i))
            PushBack(*v);
        else
            PushBack();
    }
    return true;
}

bool GASArrayObject::MakeDeepCopyFrom(const GASArrayObject& other)
{
    if (&other == this) return true;
    // Room first, so that a refusal leaves this array as it was.
    if (!CheckLength(other.GetElementCount()) || !Grow(other.GetElementCount())) return false;
    // Copies hold strings: the other array's pieces are made first.
    const_cast<GASArrayObject&>(other).MakeAllPieces();
    FreeSlots(0, Slots.size());
    Slots.resize(0);
    for (const GASValue* v : other.Slots) Slots.push_back(v ? Values.New(*v) : nullptr, v ? NextElementOrder() : 0);
    ShrinkIfSparse();
    return true;
}

const GASValue& GASArrayObject::GetElement(int index) const
{
    static const GASValue undefined;
    const GASValue* v = ElementAt(index);
    return v ? *v : undefined;
}

// ---------------------------------------------------------------------------
// Text

GASArrayObject::TextScope::TextScope(const GASArrayObject* array, const GASEnvironment* env) : Array(array)
{
    ++Array->RecursionDepth;
    ++CurrentTextBudget.OpenScopes;
    Refused = CurrentTextBudget.Spent || Array->RecursionLimitReached(env);
}

GASArrayObject::TextScope::~TextScope()
{
    --Array->RecursionDepth;
    --CurrentTextBudget.OpenScopes;
    if (CurrentTextBudget.OpenScopes == 0) CurrentTextBudget = ArrayTextBudget();
}

bool GASArrayObject::TextScope::IsBudgetSpent()
{
    return CurrentTextBudget.Spent;
}

bool GASArrayObject::RecursionLimitReached(const GASEnvironment* env) const
{
    if (RecursionDepth < RecursionLimit) return false;
    if (GMvLog* log = LogOf(env)) log->LogScriptError("256 levels of recursion is reached\n");
    return true;
}

bool GASArrayObject::JoinToString(GASEnvironment* env, GASStringBuilder* out, const char* sep) const
{
    if (!env) return true;
    // join opens no scope of its own, yet its nested conversions share its
    // budget.
    BudgetHold hold;
    ArrayTextBudget& budget = CurrentTextBudget;
    const size_t sepLength = std::strlen(sep);
    // Indexed each time: an element's toString may change this array.
    for (int i = 0; i < GetElementCount(); ++i) {
        // Each element's text is an action's work at least: a number's
        // formatting, a nested array's or object's conversion. A script
        // whose budget that spends stops, with the budget's own line.
        PayForWork(GASExecutionGuard::WorkPerAction);
        if (pGuard && pGuard->IsSpent()) budget.Spent = true;
        if (!budget.Spent && ++budget.Work > TextConversionBudget) {
            budget.Spent = true;
            if (GMvLog* log = LogOf(env))
                log->LogScriptError("Error: array text conversion stopped after %lld element conversions\n",
                                    static_cast<long long>(TextConversionBudget));
        }
        // The text is paid for and built in the movie's heap as it grows: a
        // text too large stops here, not once it is whole.
        if (budget.Spent || (i > 0 && !out->Append(sep, sepLength))) return false;
        // A piece's text is its string's text: no need to make the string.
        if (const GASValue* slot = Slots[size_t(i)]; IsPiece(slot)) {
            if (!out->Append(pPieceText->pData + PieceOffset(slot), PieceLength(slot))) return false;
            continue;
        }
        const GASValue* v = ElementAt(i);
        const GASString text = v ? v->ToStringImpl(env, -1, false) : env->GetBuiltin(GASBuiltin_undefined);
        if (!out->Append(text)) return false;
    }
    return !budget.Spent;
}

const char* GASArrayObject::GetTextValue(GASEnvironment* env) const
{
    TextScope scope(this, env);
    if (scope.IsRefused() || !env) return "";
    GASStringBuilder text(env->GetGC() ? env->GetGC()->GetStringManager() : nullptr);
    if (!env->GetGC() || !JoinToString(env, &text, ",")) return "";
    GASStringNode* made = text.Finish().GetNode();
    made->AddRef();
    if (pTextValue) pTextValue->Release();
    pTextValue = made;
    return made->pData;
}

// ---------------------------------------------------------------------------
// Members

int GASArrayObject::ParseIndex(const char* text, size_t length)
{
    // Nine digits stay within the int range: no check per digit.
    if (length <= 9) {
        uint32_t value = 0;
        for (size_t i = 0; i < length; ++i) {
            const uint32_t digit = uint32_t(static_cast<unsigned char>(text[i])) - '0';
            if (digit > 9) return -1;
            value = value * 10 + digit;
        }
        return int(value);
    }
    int64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        // A number past the int range is no index but a named member, which
        // movies store and list as such.
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return -1;
    }
    return int(value);
}

int GASArrayObject::ParseIndex(const GASString& name)
{
    return ParseIndex(name.ToCStr(), name.GetSize());
}

bool GASArrayObject::SetFarElement(uint32_t index, const GASValue& value)
{
    auto at = Far.find(index);
    if (at != Far.end()) {
        at->second.Value = value;
        return true;
    }
    // A map entry: its node and the value, paid like slots are.
    if (pGuard && !pGuard->PayForBytes(sizeof(FarElement) + 4 * sizeof(void*))) return false;
    Far.emplace(index, FarElement{value, NextElementOrder()});
    return true;
}

const GASValue* GASArrayObject::FarElementAt(uint32_t index) const
{
    const auto at = Far.find(index);
    return at == Far.end() ? nullptr : &at->second.Value;
}

int GASArrayObject::GetLengthValue() const
{
    return WrappedLength ? Length32 : GetElementCount();
}

bool GASArrayObject::SetConstructedLength(int32_t length)
{
    if (length >= 0) return Resize(length);
    Resize(0);
    Far.clear();
    WrappedLength = true;
    Length32 = length;
    return true;
}

void GASArrayObject::NoteStoreAt(int32_t index)
{
    const int32_t length = GetLengthValue();
    if (index < length) return;
    const int32_t wrapped = int32_t(uint32_t(index) + 1u);
    WrappedLength = true;
    Length32 = wrapped;
    if (wrapped < 0) Resize(0);
}

bool GASArrayObject::GetMemberRaw(GASStringContext* sc, const GASString& name, GASValue* out)
{
    const int index = ParseIndex(name);
    // An element below the cap: the common read, free of the other names' work.
    if (index >= 0 && index < MaxLength) {
        if (out) {
            if (const GASValue* v = ElementAt(index))
                *out = *v;
            else
                out->SetUndefined();
        }
        return true;
    }
    // A name that is no index nor "length" in any letter case: the
    // members' and prototypes', a method's mostly.
    if (index < 0 && (name.ToCStr()[0] | 0x20) != 'l') return GASObject::GetMemberRaw(sc, name, out);
    return GetNonElementMember(sc, name, index, out);
}

bool GASArrayObject::GetNonElementMember(GASStringContext* sc, const GASString& name, int index, GASValue* out)
{
    if (index >= 0) {
        if (out) {
            if (const GASValue* v = FarElementAt(uint32_t(index)))
                *out = *v;
            else
                out->SetUndefined();
        }
        return true;
    }
    // "length" in any letter case starts with an l: one test passes most
    // names by.
    if ((name.ToCStr()[0] | 0x20) == 'l' && IsBuiltinName(sc, name, GASBuiltin_length, false)) {
        // An empty array answers a stored "length" (a non-numeric one a
        // script wrote) until an element arrives.
        if (Slots.empty() && Far.empty() && !WrappedLength && GASObject::HasMember(sc, name, false))
            return GASObject::GetMemberRaw(sc, name, out);
        if (out) out->SetInt(GetLengthValue());
        return true;
    }
    return GASObject::GetMemberRaw(sc, name, out);
}

bool GASArrayObject::SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                               const GASPropFlags& flags)
{
    GASStringContext* sc = env ? env->GetSC() : nullptr;
    if (IsBuiltinName(sc, name, GASBuiltin_length, false)) {
        // Without running script code: values that need the movie's
        // conversion rules count as NaN, which empties the array.
        double n = std::numeric_limits<double>::quiet_NaN();
        switch (value.GetType()) {
            case GASValue::NUMBER:
            case GASValue::INTEGER:
            case GASValue::BOOLEAN:
            case GASValue::STRING:
                n = value.ToNumber(nullptr);
                break;
            default:
                break;
        }
        if (!Resize(std::max(GASDoubleToInt32(n), 0))) return false;
        Far.clear();
        WrappedLength = false;
        return GASObject::SetMember(env, name, value, flags);
    }
    const int index = ParseIndex(name);
    if (index < 0) {
        const char* text = name.ToCStr();
        const bool digits = name.GetSize() > 0 && std::all_of(text, text + name.GetSize(),
                                                              [](char c) { return c >= '0' && c <= '9'; });
        // A negative number past the 32-bit range is an index too.
        bool negative = name.GetSize() > 1 && text[0] == '-' &&
                        std::all_of(text + 1, text + name.GetSize(), [](char c) { return c >= '0' && c <= '9'; });
        if (negative) {
            uint64_t magnitude = 0;
            for (size_t i = 1; i < name.GetSize() && magnitude <= 2147483648u; ++i)
                magnitude = magnitude * 10u + uint64_t(text[i] - '0');
            negative = magnitude > 2147483648u;
        }
        if (!GASObject::SetMember(env, name, value, flags)) return false;
        if (digits || negative) {
            // Stored by its name; the length counts it modulo 2^32.
            uint32_t low = 0;
            for (size_t i = negative ? 1 : 0; i < name.GetSize(); ++i) low = low * 10u + uint32_t(text[i] - '0');
            NoteStoreAt(int32_t(negative ? 0u - low : low));
        }
        return true;
    }
    if (index >= MaxLength) {
        if (!SetFarElement(uint32_t(index), value)) return false;
        NoteStoreAt(index);
        return true;
    }
    // Checked first: index + 1 may not fit an int.
    if (index >= GetElementCount() && (!CheckLength(int64_t(index) + 1) || !Resize(index + 1))) return false;
    SetElement(index, value);
    if (WrappedLength) NoteStoreAt(index);
    return true;
}

bool GASArrayObject::HasMember(GASStringContext* sc, const GASString& name, bool includePrototypes)
{
    const int index = ParseIndex(name);
    if (index < 0) return GASObject::HasMember(sc, name, includePrototypes);
    if (index >= MaxLength) {
        const GASValue* v = FarElementAt(uint32_t(index));
        return v && !v->IsNullish();
    }
    const GASValue* v = ElementAt(index);
    return v && !v->IsNullish();
}

bool GASArrayObject::DeleteMember(GASStringContext* sc, const GASString& name)
{
    const char* text = name.ToCStr();
    if (name.GetSize() == 0 || text[0] < '0' || text[0] > '9') return GASObject::DeleteMember(sc, name);
    const int index = ParseIndex(name);
    if (index < 0) return false;
    if (index >= MaxLength) {
        Far.erase(uint32_t(index));
        return true;
    }
    SetElement(index, GASValue());
    return true;
}

void GASArrayObject::VisitMembers(GASStringContext* sc, MemberVisitor* visitor, unsigned visitFlags,
                                  const GASObjectInterface* instance) const
{
    if (!visitor) return;
    // Elements are members like the named ones: listed among them in the
    // order they were made.
    std::vector<OrderedRow> elements;
    for (int i = 0; sc && i < GetElementCount(); ++i) {
        const GASValue* v = ElementAt(i);
        if (!v) continue;
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", i);
        const GASString name = i < 8 && sc->pContext ? sc->pContext->GetBuiltin(GASBuiltinType(GASBuiltin_0_ + i))
                                                     : sc->CreateString(buffer);
        elements.push_back({name, *v, Slots.OrderAt(size_t(i))});
    }
    for (const auto& [index, e] : Far) {
        if (!sc) break;
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%u", unsigned(index));
        elements.push_back({sc->CreateString(buffer), e.Value, e.Order});
    }
    VisitMembersWith(sc, visitor, visitFlags, instance, &elements);
}

bool GASArrayObject::IsNativeMemberName(const GASStringContext* sc, const GASString& name) const
{
    return ParseIndex(name) >= 0 || IsBuiltinName(sc, name, GASBuiltin_length, false);
}

void GASArrayObject::InitArray(const GASFnCall& fn)
{
    for (int i = 0; i < fn.NArgs; ++i) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", i);
        const GASValue* arg = fn.Arg(i);
        SetMember(fn.Env, fn.Env->CreateString(buffer), arg ? *arg : GASValue());
    }
}

// ---------------------------------------------------------------------------
// Collector

void GASArrayObject::ExecuteForEachChild_GC(GASChildVisitor_GC& visitor) const
{
    GASObject::ExecuteForEachChild_GC(visitor);
    ArrayChildForwarder forward{visitor};
    for (const GASValue* v : Slots)
        if (v && !IsPiece(v)) v->ForEachChild_GC(forward);
    for (const auto& [index, e] : Far) e.Value.ForEachChild_GC(forward);
}

void GASArrayObject::Finalize_GC()
{
    for (GASValue*& v : Slots) {
        if (!v) continue;
        if (IsPiece(v)) {
            DropPiece(v);
            continue;
        }
        GASValue* value = v;
        v = nullptr;
        value->Finalize_GC();
        Values.Delete(value);
    }
    Slots.Release();
    for (auto& [index, e] : Far) e.Value.Finalize_GC();
    Far.clear();
    ReleasePieceText();
    ReleaseTextValue();
    GASObject::Finalize_GC();
}
