#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "movieplayer/fonts/glyph_queue.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

// Stand-ins for font resources: the queue only compares their addresses.
char FontBytes[8];
const GMvFontResource* Font(int i)
{
    return reinterpret_cast<const GMvFontResource*>(&FontBytes[i]);
}

GMvGlyphParam Key(int font, unsigned glyph)
{
    GMvGlyphParam p;
    p.pFont = Font(font);
    p.GlyphIndex = uint16_t(glyph);
    return p;
}

struct ParamHash {
    size_t operator()(const GMvGlyphParam& p) const { return p.ComputeHash(); }
};

std::vector<const GMvGlyphDynaSlot*> BandSlots(const GMvGlyphBand* band)
{
    std::vector<const GMvGlyphDynaSlot*> out;
    for (const GMvGlyphDynaSlot* s = band->First(); s != band->End(); s = s->pNextInBand) out.push_back(s);
    return out;
}

void CollectNodes(const GMvGlyphNode* n, std::vector<const GMvGlyphNode*>* out)
{
    // Explicit stack: the trees of a long soak can be deep.
    static std::vector<const GMvGlyphNode*> stack;
    stack.assign(1, n);
    while (!stack.empty()) {
        const GMvGlyphNode* node = stack.back();
        stack.pop_back();
        out->push_back(node);
        if (node->pChild1) stack.push_back(node->pChild1);
        if (node->pChild2) stack.push_back(node->pChild2);
    }
}

bool Overlap(const GMvGlyphNode* a, const GMvGlyphNode* b)
{
    return a->X < b->X + b->W && b->X < a->X + a->W && a->Y < b->Y + b->H && b->Y < a->Y + a->H;
}

// Every structural rule of the queue, checked by walking it.
testing::AssertionResult CheckQueue(const GMvGlyphSlotQueue& q, unsigned* occupiedArea = nullptr)
{
    static std::unordered_set<const GMvGlyphDynaSlot*> slots;
    slots.clear();
    for (const GMvGlyphDynaSlot* s = q.SlotsBegin(); s != q.SlotsEnd(); s = s->pNext) {
        if (s->pNext->pPrev != s) return testing::AssertionFailure() << "broken slot list";
        slots.insert(s);
    }
    if (slots.size() != q.GetNumSlots())
        return testing::AssertionFailure() << "NumSlots " << q.GetNumSlots() << " but " << slots.size() << " listed";

    size_t active = 0;
    for (const GMvGlyphDynaSlot* s = q.ActiveBegin(); s != q.ActiveEnd(); s = s->pNextActive) {
        if (s->IsFull()) return testing::AssertionFailure() << "full slot in the active list";
        if (!slots.count(s)) return testing::AssertionFailure() << "active slot not in the queue";
        ++active;
    }
    size_t notFull = 0;
    for (const GMvGlyphDynaSlot* s : slots) notFull += !s->IsFull();
    if (active != notFull) return testing::AssertionFailure() << active << " active but " << notFull << " not full";

    size_t inBands = 0;
    unsigned glyphs = 0, area = 0;
    for (unsigned b = 0; b < q.GetNumUsedBands(); ++b) {
        const GMvGlyphBand* band = q.GetBand(b);
        if (unsigned(band->Y) + band->H > q.GetTextureHeight())
            return testing::AssertionFailure() << "band " << b << " leaves the texture";
        unsigned x = 0;
        for (const GMvGlyphDynaSlot* s = band->First(); s != band->End(); s = s->pNextInBand) {
            ++inBands;
            if (!slots.count(s) || s->pBand != band) return testing::AssertionFailure() << "stray slot in band " << b;
            if (s->X != x || s->W == 0) return testing::AssertionFailure() << "gap or overlap in band " << b;
            if (s->GetTextureIndex() != band->TextureId) return testing::AssertionFailure() << "slot texture";
            x += s->W;

            static std::vector<const GMvGlyphNode*> nodes;
            nodes.clear();
            CollectNodes(s->pRoot, &nodes);
            // The free space a packing walk reaches stays within what the slot remembers.
            static std::vector<const GMvGlyphNode*> walk;
            walk.assign(1, s->pRoot);
            while (!walk.empty()) {
                const GMvGlyphNode* n = walk.back();
                walk.pop_back();
                if (n->IsFree()) {
                    if (n->W > s->FreeW || n->H > s->FreeH)
                        return testing::AssertionFailure() << "slot forgot free space in band " << b;
                    continue;
                }
                if (n->pChild1) walk.push_back(n->pChild1);
                if (n->pChild2) walk.push_back(n->pChild2);
            }
            const GMvGlyphNode* root = s->pRoot;
            if (root->IsFree() && !root->pChild1 && !root->pChild2 &&
                (root->X != s->X || root->W != s->W || root->Y != band->Y || root->H != band->H))
                return testing::AssertionFailure() << "free root does not cover its slot";
            for (size_t i = 0; i < nodes.size(); ++i) {
                const GMvGlyphNode* n = nodes[i];
                if (n->pSlot != s) return testing::AssertionFailure() << "node of another slot";
                if (n->X < s->X || n->X + n->W > s->X + s->W || n->Y < band->Y || n->Y + n->H > band->Y + band->H)
                    return testing::AssertionFailure() << "node outside its slot";
                if (n->IsFree()) {
                    if (n->pChild2) return testing::AssertionFailure() << "free node with a second child";
                } else {
                    ++glyphs;
                    area += unsigned(n->W) * n->H;
                    if (q.FindGlyph(n->Param) != n) return testing::AssertionFailure() << "glyph not under its key";
                }
                for (size_t j = i + 1; j < nodes.size(); ++j)
                    if (nodes[i]->W && nodes[i]->H && nodes[j]->W && nodes[j]->H && Overlap(nodes[i], nodes[j]))
                        return testing::AssertionFailure() << "overlapping nodes in band " << b;
            }
        }
        if (x != q.GetTextureWidth() - band->RightSpace)
            return testing::AssertionFailure() << "band " << b << " slots end at " << x;
    }
    if (inBands != slots.size()) return testing::AssertionFailure() << "slot outside every band";
    if (glyphs != q.GetNumGlyphs()) return testing::AssertionFailure() << "key table holds extra entries";
    if (area != q.ComputeUsedArea()) return testing::AssertionFailure() << "ComputeUsedArea " << q.ComputeUsedArea();
    if (occupiedArea) *occupiedArea = area;
    return testing::AssertionSuccess();
}

class GlyphQueueTest : public GameHeapTest {};

TEST_F(GlyphQueueTest, ParamComparesAndHashesEveryField)
{
    const GMvGlyphParam base = Key(1, 77);
    std::vector<GMvGlyphParam> variants(8, base);
    variants[0].pFont = Font(2);
    variants[1].GlyphIndex = 78;
    variants[2].FontSize = 1;
    variants[3].Flags = GMvGlyphParam::FlagFineBlur;
    variants[4].BlurX = 1;
    variants[5].BlurY = 1;
    variants[6].BlurStrength = 17;
    variants[7].Flags2 = 1;
    for (const GMvGlyphParam& v : variants) EXPECT_NE(v, base);
    GMvGlyphParam copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(copy.ComputeHash(), base.ComputeHash());
    EXPECT_EQ(GMvGlyphParam().BlurStrength, 16);

    // Keys that differ in one byte are different glyphs in the queue.
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 256, 64, 32);
    ASSERT_NE(q.AllocateGlyph(base, 4, 4), nullptr);
    for (const GMvGlyphParam& v : variants) {
        EXPECT_EQ(q.FindGlyph(v), nullptr);
        EXPECT_NE(q.AllocateGlyph(v, 4, 4), nullptr);
    }
    EXPECT_EQ(q.GetNumGlyphs(), 9u);
    // A key already cached, or one without a font, is refused.
    EXPECT_EQ(q.AllocateGlyph(base, 4, 4), nullptr);
    EXPECT_EQ(q.AllocateGlyph(GMvGlyphParam(), 4, 4), nullptr);
    EXPECT_TRUE(CheckQueue(q));
}

// The table picks chains by the low bits of the hash. A screen of text is
// dense glyph indices in a few fonts, sizes and styles; its keys must not
// share hashes, nor crowd a few chains.
TEST_F(GlyphQueueTest, KeysOfAScreenOfTextHashApart)
{
    alignas(64) static char fontObjects[3][320];
    struct Screen {
        const char* name;
        std::vector<GMvGlyphParam> keys;
    };
    std::vector<Screen> screens(3);
    screens[0].name = "fonts at adjacent bytes";
    for (unsigned i = 0; i < 1000; ++i) {
        GMvGlyphParam p = Key(int(i % 4), i);
        p.FontSize = uint8_t(12 + i % 4 * 6);
        screens[0].keys.push_back(p);
    }
    screens[1].name = "separate font objects, four sizes, some blurred";
    for (int f = 0; f < 3; ++f)
        for (uint8_t size : {12, 14, 18, 24})
            for (unsigned glyph = 3; glyph < 100; ++glyph) {
                GMvGlyphParam p;
                p.pFont = reinterpret_cast<const GMvFontResource*>(fontObjects[f]);
                p.GlyphIndex = uint16_t(glyph);
                p.FontSize = size;
                if (size == 24 && glyph % 2) p.BlurX = p.BlurY = 0x18;
                screens[1].keys.push_back(p);
            }
    screens[2].name = "one font and size in eight styles";
    for (unsigned style = 0; style < 8; ++style)
        for (unsigned glyph = 3; glyph < 130; ++glyph) {
            GMvGlyphParam p = Key(0, glyph);
            p.FontSize = 20;
            p.Flags = style & 1 ? GMvGlyphParam::FlagFauxBold : 0;
            p.BlurStrength = style & 2 ? 32 : 16;
            p.Flags2 = uint8_t(style >> 2);
            screens[2].keys.push_back(p);
        }
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const size_t n = screen.keys.size();
        std::unordered_set<uint32_t> hashes;
        size_t slots = 8;
        while (n * 100 > slots * 80) slots *= 2;
        std::unordered_map<size_t, size_t> chains;
        for (const GMvGlyphParam& k : screen.keys) {
            hashes.insert(k.ComputeHash());
            ++chains[k.ComputeHash() & (slots - 1)];
        }
        EXPECT_EQ(hashes.size(), n);
        // The mean length of the chain a key is on; about 1 + n / slots for
        // a hash that looks random to the table.
        double keyChain = 0;
        for (const auto& [slot, length] : chains) keyChain += double(length) * double(length);
        EXPECT_LT(keyChain / double(n), 2.0);
    }
}

// A slot whose walk failed remembers the largest free sizes it met; a
// request of exactly those sizes, or smaller, still goes in there.
TEST_F(GlyphQueueTest, ExactFitsAreTakenAndOnePixelMoreIsNot)
{
    const struct {
        unsigned w, h;
        bool inFirstSlot;
    } cases[] = {{10, 12, true}, {9, 12, true}, {10, 11, true}, {11, 12, false}, {10, 13, false}, {11, 13, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        GMvGlyphSlotQueue q;
        q.Init(0, 1, 256, 64, 32);
        // A 10 wide slot with 10 x 12 free under its glyph, and a full slot
        // beside it; the first slot learns its free sizes from the second glyph.
        GMvGlyphNode* first = q.AllocateGlyph(Key(0, 1), 10, 20);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(q.AllocateGlyph(Key(0, 2), 11, 32), nullptr);
        ASSERT_EQ(first->pSlot->FreeW, 10);
        ASSERT_EQ(first->pSlot->FreeH, 12);
        GMvGlyphNode* n = q.AllocateGlyph(Key(0, 3), c.w, c.h);
        ASSERT_NE(n, nullptr);
        if (c.inFirstSlot) {
            EXPECT_EQ(n->pSlot, first->pSlot);
            EXPECT_EQ(n->X, 0);
            EXPECT_EQ(n->Y, 20);
        } else {
            EXPECT_NE(n->pSlot, first->pSlot);
            EXPECT_EQ(n->X, 21);
            EXPECT_EQ(n->Y, 0);
        }
        EXPECT_TRUE(CheckQueue(q));
    }
}

// The first glyph sizes the key table for a filled queue; glyphs past that
// size, and a refill after Clear, are all found.
TEST_F(GlyphQueueTest, ClearAndRefillFindEveryGlyph)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 1024, 1024, 48);
    std::mt19937 rng(3);
    std::vector<std::pair<unsigned, unsigned>> sizes;
    for (unsigned i = 0; i < 1200; ++i) sizes.push_back({4 + rng() % 20, 6 + rng() % 30});
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (unsigned i = 0; i < sizes.size(); ++i)
            ASSERT_NE(q.AllocateGlyph(Key(int(i % 3), i), sizes[i].first, sizes[i].second), nullptr) << i;
        EXPECT_EQ(q.GetNumGlyphs(), sizes.size());
        for (unsigned i = 0; i < sizes.size(); ++i) {
            const GMvGlyphNode* n = q.FindGlyph(Key(int(i % 3), i));
            ASSERT_NE(n, nullptr) << i;
            EXPECT_EQ(n->W, sizes[i].first);
        }
        EXPECT_TRUE(CheckQueue(q));
        q.Clear();
        EXPECT_EQ(q.GetNumGlyphs(), 0u);
        EXPECT_EQ(q.FindGlyph(Key(0, 0)), nullptr);
    }
}

TEST_F(GlyphQueueTest, RefusedSizesChangeNothing)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 256, 64, 32);
    const struct {
        unsigned w, h;
    } cases[] = {{8, 33}, {0, 8}, {8, 0}, {257, 8}};
    unsigned glyph = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(q.AllocateGlyph(Key(0, glyph++), c.w, c.h), nullptr);
        EXPECT_EQ(q.GetMinSlotSpace(), 10u);
        EXPECT_EQ(q.GetNumSlots(), 0u);
        EXPECT_EQ(q.GetNumUsedBands(), 0u);
        EXPECT_EQ(q.GetNumGlyphs(), 0u);
    }
    EXPECT_NE(q.AllocateGlyph(Key(0, 9), 8, 32), nullptr);
}

TEST_F(GlyphQueueTest, InitWithoutRoomForABand)
{
    GMvGlyphSlotQueue q;
    // No slot height, or bands taller than the texture: nothing can be placed.
    q.Init(0, 1, 64, 32, 0);
    EXPECT_EQ(q.GetNumBands(), 0u);
    EXPECT_EQ(q.AllocateGlyph(Key(0, 1), 8, 8), nullptr);
    q.Init(0, 1, 64, 32, 48);
    EXPECT_EQ(q.GetNumBands(), 0u);
    EXPECT_EQ(q.AllocateGlyph(Key(0, 1), 8, 8), nullptr);
    // A new configuration starts empty and places again.
    q.Init(0, 1, 64, 32, 32);
    ASSERT_NE(q.AllocateGlyph(Key(0, 1), 8, 8), nullptr);
    q.Init(0, 3, 64, 64, 16);
    EXPECT_EQ(q.GetNumGlyphs(), 0u);
    EXPECT_EQ(q.GetNumBands(), 12u);
    ASSERT_NE(q.AllocateGlyph(Key(0, 1), 8, 8), nullptr);
    EXPECT_TRUE(CheckQueue(q));
}

TEST_F(GlyphQueueTest, FirstGlyphOpensBandZero)
{
    // The slot is exactly the glyph's width unless less than twice that is left.
    const struct {
        unsigned w, slotW;
    } cases[] = {{30, 30}, {50, 50}, {51, 100}, {100, 100}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        GMvGlyphSlotQueue q;
        q.Init(3, 2, 100, 64, 16);
        GMvGlyphNode* n = q.AllocateGlyph(Key(0, 1), c.w, 12);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->X, 0);
        EXPECT_EQ(n->Y, 0);
        EXPECT_EQ(n->W, c.w);
        EXPECT_EQ(n->H, 12);
        EXPECT_EQ(n->OriginX, 0);
        EXPECT_EQ(n->pSlot->X, 0);
        EXPECT_EQ(n->pSlot->W, c.slotW);
        EXPECT_EQ(n->pSlot->GetTextureIndex(), 3u);
        ASSERT_EQ(q.GetNumUsedBands(), 1u);
        EXPECT_EQ(q.GetBand(0)->RightSpace, 100 - c.slotW);
        EXPECT_EQ(q.FindGlyph(Key(0, 1)), n);
        EXPECT_TRUE(CheckQueue(q));
    }
}

TEST_F(GlyphQueueTest, BandGeometry)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 2, 1024, 1024, 48);
    EXPECT_EQ(q.GetNumBandsInTexture(), 21u);
    EXPECT_EQ(q.GetNumBands(), 42u);
    // Full-width glyphs open one band each.
    for (unsigned i = 0; i < 22; ++i) ASSERT_NE(q.AllocateGlyph(Key(0, i), 1024, 48), nullptr) << i;
    ASSERT_EQ(q.GetNumUsedBands(), 22u);
    for (unsigned i = 0; i < 20; ++i) {
        EXPECT_EQ(q.GetBand(i)->Y, i * 48);
        EXPECT_EQ(q.GetBand(i)->H, 48);
        EXPECT_EQ(q.GetBand(i)->TextureId, 0);
    }
    EXPECT_EQ(q.GetBand(20)->Y, 960);
    EXPECT_EQ(q.GetBand(20)->H, 64);
    EXPECT_EQ(q.GetBand(20)->TextureId, 0);
    EXPECT_EQ(q.GetBand(21)->Y, 0);
    EXPECT_EQ(q.GetBand(21)->TextureId, 1);
    EXPECT_EQ(q.FindGlyph(Key(0, 21))->pSlot->GetTextureIndex(), 1u);
    EXPECT_TRUE(CheckQueue(q));
}

TEST_F(GlyphQueueTest, SmallestRequestSetsTheRemainderLimit)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 256, 43, 43);
    ASSERT_NE(q.AllocateGlyph(Key(0, 1), 3, 40), nullptr);
    EXPECT_EQ(q.GetMinSlotSpace(), 3u);
    ASSERT_NE(q.AllocateGlyph(Key(0, 2), 10, 10), nullptr);
    EXPECT_EQ(q.GetMinSlotSpace(), 3u);
    GMvGlyphNode* tall = q.AllocateGlyph(Key(0, 3), 10, 40);
    ASSERT_NE(tall, nullptr);
    // The 3 rows under the tall glyph stayed a free rectangle and take the next one.
    GMvGlyphNode* flat = q.AllocateGlyph(Key(0, 4), 10, 3);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->X, tall->X);
    EXPECT_EQ(flat->Y, 40);
    EXPECT_EQ(flat->pSlot, tall->pSlot);
    // Clear keeps the limit.
    q.Clear();
    EXPECT_EQ(q.GetMinSlotSpace(), 3u);
    EXPECT_TRUE(CheckQueue(q));
}

TEST_F(GlyphQueueTest, FailingSlotLeavesTheSearchUntilReleased)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 64, 32, 32);
    GMvGlyphNode* big = q.AllocateGlyph(Key(0, 1), 64, 16);
    ASSERT_NE(big, nullptr);
    GMvGlyphDynaSlot* slot = big->pSlot;
    slot->TextureId |= GMvGlyphDynaSlot::SlotLocked;

    // A success takes one failure back.
    EXPECT_EQ(q.AllocateGlyph(Key(1, 1), 64, 17), nullptr);
    EXPECT_EQ(slot->FailCount, 1);
    ASSERT_NE(q.AllocateGlyph(Key(1, 2), 64, 16), nullptr);
    EXPECT_EQ(slot->FailCount, 0);

    // With every slot locked and no band left nothing can be placed.
    for (unsigned i = 1; i <= 16; ++i) {
        EXPECT_EQ(q.AllocateGlyph(Key(1, 100 + i), 8, 8), nullptr);
        EXPECT_EQ(slot->FailCount, i);
        EXPECT_FALSE(slot->IsFull());
    }
    EXPECT_EQ(q.AllocateGlyph(Key(1, 200), 8, 8), nullptr);
    EXPECT_TRUE(slot->IsFull());
    EXPECT_EQ(q.ActiveBegin(), q.ActiveEnd());
    EXPECT_NE(q.FindGlyph(Key(0, 1)), nullptr);
    EXPECT_TRUE(CheckQueue(q));

    // Clean-up ignores the lock; the released slot is searched again from 0.
    q.CleanUpFont(Font(0));
    EXPECT_FALSE(slot->IsFull());
    EXPECT_EQ(slot->FailCount, 0);
    EXPECT_EQ(q.ActiveBegin(), slot);
    EXPECT_EQ(q.FindGlyph(Key(1, 2)), nullptr);
    EXPECT_NE(q.AllocateGlyph(Key(1, 300), 8, 8), nullptr);
    EXPECT_TRUE(CheckQueue(q));
}

TEST_F(GlyphQueueTest, EvictingTheLastSlotTakesTheRightSpace)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 100, 16, 16);
    ASSERT_NE(q.AllocateGlyph(Key(0, 1), 30, 16), nullptr);
    ASSERT_NE(q.AllocateGlyph(Key(0, 2), 30, 16), nullptr);
    EXPECT_EQ(q.GetBand(0)->RightSpace, 40);

    // 45 fits neither the 40 left nor a slot: the oldest merges into its
    // neighbour, which is then evicted with the band's rest and split.
    GMvGlyphNode* n = q.AllocateGlyph(Key(0, 3), 45, 16);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->X, 0);
    EXPECT_EQ(q.FindGlyph(Key(0, 1)), nullptr);
    EXPECT_EQ(q.FindGlyph(Key(0, 2)), nullptr);
    EXPECT_EQ(q.GetBand(0)->RightSpace, 0);
    std::vector<unsigned> widths;
    for (const GMvGlyphDynaSlot* s : BandSlots(q.GetBand(0))) widths.push_back(s->W);
    EXPECT_EQ(widths, (std::vector<unsigned>{45, 55}));
    EXPECT_TRUE(CheckQueue(q));

    // A run of slots plus the band's rest is merged for a wider glyph.
    GMvGlyphSlotQueue r;
    r.Init(0, 1, 100, 16, 16);
    ASSERT_NE(r.AllocateGlyph(Key(0, 1), 30, 16), nullptr);
    GMvGlyphNode* wide = r.AllocateGlyph(Key(0, 2), 80, 16);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->X, 0);
    EXPECT_EQ(wide->pSlot->W, 100);
    EXPECT_EQ(r.GetBand(0)->RightSpace, 0);
    EXPECT_TRUE(CheckQueue(r));
}

TEST_F(GlyphQueueTest, CleanUpFontEmptiesASharedSlot)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 64, 32, 32);
    GMvGlyphNode* a = q.AllocateGlyph(Key(0, 1), 8, 8);
    GMvGlyphNode* b = q.AllocateGlyph(Key(1, 1), 8, 8);
    GMvGlyphNode* c = q.AllocateGlyph(Key(1, 2), 20, 20);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->pSlot, b->pSlot);
    ASSERT_NE(a->pSlot, c->pSlot);
    GMvGlyphDynaSlot* shared = a->pSlot;

    q.CleanUpFont(Font(0));
    EXPECT_EQ(q.FindGlyph(Key(0, 1)), nullptr);
    EXPECT_EQ(q.FindGlyph(Key(1, 1)), nullptr);
    EXPECT_EQ(q.FindGlyph(Key(1, 2)), c);
    EXPECT_TRUE(shared->pRoot->IsFree());
    EXPECT_EQ(q.SlotsBegin(), shared);
    EXPECT_EQ(q.GetNumGlyphs(), 1u);
    EXPECT_TRUE(CheckQueue(q));

    q.CleanUpTexture(0);
    EXPECT_EQ(q.GetNumGlyphs(), 0u);
    EXPECT_EQ(q.ComputeUsedArea(), 0u);
    EXPECT_TRUE(CheckQueue(q));
}

class RectCounter : public GMvGlyphSlotVisitor {
public:
    explicit RectCounter(const GMvGlyphSlotQueue& q) : Q(q), Pixels(q.GetTextureWidth() * q.GetTextureHeight() * 2) {}
    void Visit(const GMvGlyphParam& param, const GRect<float>& rect, unsigned texture) override
    {
        ++Count;
        const GMvGlyphNode* n = Q.FindGlyph(param);
        if (!n || n->pSlot->GetTextureIndex() != texture || rect.Left != n->X || rect.Bottom != n->Y + n->H) ++Bad;
        if (texture > 1 || rect.Right > Q.GetTextureWidth() || rect.Bottom > Q.GetTextureHeight()) {
            ++Bad;
            return;
        }
        for (unsigned y = unsigned(rect.Top); y < unsigned(rect.Bottom); ++y)
            for (unsigned x = unsigned(rect.Left); x < unsigned(rect.Right); ++x)
                if (++Pixels[(texture * Q.GetTextureHeight() + y) * Q.GetTextureWidth() + x] > 1) ++Bad;
    }
    const GMvGlyphSlotQueue& Q;
    std::vector<uint8_t> Pixels;
    unsigned Count = 0, Bad = 0;
};

// Four glyphs that each fill a slot of a one-band texture: every new glyph
// then evicts a whole slot, the least recently used one, and the uses in
// between decide which. Used slots take the order of their last use, not of
// their first, and uses of the most recent slot change nothing.
TEST_F(GlyphQueueTest, UsesDecideTheEvictionOrder)
{
    const struct {
        const char* Uses;
        const char* Order;
    } cases[] = {
        {"", "ABCD"},      {"A", "BCDA"},      {"CA", "BDCA"},  {"ACA", "BDCA"},
        {"DDD", "ABCD"},   {"DCBA", "DCBA"},   {"BADCB", "ADCB"}, {"CBAC", "DBAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "uses '" << c.Uses << "'");
        // One queue shows the order as read, the other as its evictions show it.
        GMvGlyphSlotQueue read, evict;
        std::vector<const GMvGlyphDynaSlot*> slots;
        for (GMvGlyphSlotQueue* q : {&read, &evict}) {
            q->Init(0, 1, 64, 16, 16);
            for (unsigned g = 0; g < 4; ++g) {
                const GMvGlyphNode* n = q->AllocateGlyph(Key(0, g), 16, 16);
                ASSERT_NE(n, nullptr);
                if (q == &read) slots.push_back(n->pSlot);
            }
            ASSERT_EQ(q->GetNumSlots(), 4u);
            for (const char* u = c.Uses; *u; ++u) {
                GMvGlyphNode* n = q->FindGlyph(Key(0, unsigned(*u - 'A')));
                ASSERT_NE(n, nullptr);
                q->SendToBack(n->pSlot);
            }
        }

        std::string order;
        for (const GMvGlyphDynaSlot* s = read.SlotsBegin(); s != read.SlotsEnd(); s = s->pNext)
            order += char('A' + (std::find(slots.begin(), slots.end(), s) - slots.begin()));
        EXPECT_EQ(order, c.Order);
        std::string evicted;
        for (unsigned i = 0; i < 4; ++i) {
            ASSERT_NE(evict.AllocateGlyph(Key(1, i), 16, 16), nullptr);
            for (unsigned g = 0; g < 4; ++g)
                if (evicted.find(char('A' + g)) == std::string::npos && !evict.FindGlyph(Key(0, g)))
                    evicted += char('A' + g);
            ASSERT_EQ(evicted.size(), i + 1u) << "one slot per new glyph";
        }
        EXPECT_EQ(evicted, c.Order);
        EXPECT_TRUE(CheckQueue(evict));
    }
}

// A frame draws every glyph (locking and using their slots) and the next
// frame unlocks them all: the slots, used or not since the order was last
// read, are all evictable again.
TEST_F(GlyphQueueTest, UnlockingFreesUsedSlotsForEviction)
{
    GMvGlyphSlotQueue q;
    q.Init(0, 1, 64, 16, 16);
    std::vector<GMvGlyphNode*> nodes;
    for (unsigned g = 0; g < 4; ++g) nodes.push_back(q.AllocateGlyph(Key(0, g), 16, 16));
    for (GMvGlyphNode* n : nodes) ASSERT_NE(n, nullptr);
    for (GMvGlyphNode* n : nodes) n->pSlot->TextureId |= GMvGlyphDynaSlot::SlotLocked;
    EXPECT_EQ(q.AllocateGlyph(Key(1, 0), 16, 16), nullptr) << "every slot is locked";
    for (unsigned g : {1u, 0u, 3u, 2u}) q.SendToBack(nodes[g]->pSlot);

    q.UnlockAllGlyphs();
    for (const GMvGlyphNode* n : nodes) EXPECT_FALSE(n->pSlot->IsLocked());
    ASSERT_NE(q.AllocateGlyph(Key(1, 0), 16, 16), nullptr);
    EXPECT_EQ(q.FindGlyph(Key(0, 1)), nullptr) << "the least recently used goes";
    EXPECT_EQ(q.GetNumGlyphs(), 4u);
    EXPECT_TRUE(CheckQueue(q));
}

// Random allocation, lookup, locking and clean-up against a shadow of what
// must be cached, with every rule of the queue checked after each step.
TEST_F(GlyphQueueTest, SeededSoak)
{
    struct Entry {
        GMvGlyphNode* Node;
        unsigned W, H;
    };
    std::mt19937 rng(0x6c7970u);
    GMvGlyphSlotQueue q;
    q.Init(0, 2, 128, 96, 24);
    std::unordered_map<GMvGlyphParam, Entry, ParamHash> shadow;
    std::vector<GMvGlyphParam> keys;
    auto randomLive = [&]() -> const GMvGlyphParam* {
        if (shadow.empty()) return nullptr;
        auto it = shadow.begin();
        std::advance(it, rng() % shadow.size());
        return &it->first;
    };
    unsigned allocations = 0, refusals = 0, evictions = 0;

    const unsigned steps = 100000;
    for (unsigned step = 0; step < steps; ++step) {
        std::unordered_set<GMvGlyphParam, ParamHash> mustStay;
        bool anyMayGo = false;
        const unsigned op = rng() % 100;
        if (op < 50) {
            // Locked glyphs survive every allocation.
            for (auto& [k, e] : shadow)
                if (e.Node->pSlot->IsLocked()) mustStay.insert(k);
            anyMayGo = true;
            const GMvGlyphParam key = Key(int(rng() % 6), rng() % 4000);
            unsigned w = 1 + rng() % 40, h = 1 + rng() % 24;
            if (rng() % 50 == 0) (rng() % 2 ? w : h) = 0;
            if (rng() % 50 == 0) h = 25;
            const bool cached = shadow.count(key) != 0;
            GMvGlyphNode* n = q.AllocateGlyph(key, w, h);
            if (cached || w == 0 || h == 0 || h > 24) {
                ASSERT_EQ(n, nullptr) << "step " << step;
            } else if (n) {
                ++allocations;
                ASSERT_EQ(n->W, w);
                ASSERT_EQ(n->H, h);
                ASSERT_EQ(n->Param, key);
                shadow[key] = Entry{n, w, h};
            } else {
                ++refusals;
            }
        } else if (op < 80) {
            if (const GMvGlyphParam* k = randomLive(); k && rng() % 4) {
                GMvGlyphNode* n = q.FindGlyph(*k);
                ASSERT_EQ(n, shadow[*k].Node) << "step " << step;
                q.SendToBack(n->pSlot);
            } else {
                const GMvGlyphParam key = Key(int(rng() % 6), rng() % 4000);
                ASSERT_EQ(q.FindGlyph(key) != nullptr, shadow.count(key) != 0);
            }
        } else if (op < 92) {
            if (rng() % 20 == 0) {
                // A frame that draws every cached glyph locks them all.
                for (auto& [k, e] : shadow) e.Node->pSlot->TextureId |= GMvGlyphDynaSlot::SlotLocked;
            } else if (const GMvGlyphParam* k = randomLive()) {
                shadow[*k].Node->pSlot->TextureId |= GMvGlyphDynaSlot::SlotLocked;
            }
        } else if (op < 97) {
            q.UnlockAllGlyphs();
        } else if (op < 99) {
            // Whole slots go: every glyph sharing a slot with the font.
            const GMvFontResource* font = Font(int(rng() % 6));
            std::set<const GMvGlyphDynaSlot*> hit;
            for (auto& [k, e] : shadow)
                if (k.pFont == font) hit.insert(e.Node->pSlot);
            for (auto& [k, e] : shadow)
                if (!hit.count(e.Node->pSlot)) mustStay.insert(k);
            anyMayGo = true;
            q.CleanUpFont(font);
            for (auto& [k, e] : shadow) ASSERT_TRUE(k.pFont != font || !q.FindGlyph(k));
        } else {
            const unsigned texture = rng() % 2;
            for (auto& [k, e] : shadow)
                if (e.Node->pSlot->GetTextureIndex() != texture) mustStay.insert(k);
            anyMayGo = true;
            q.CleanUpTexture(texture);
        }

        // Sync the shadow with what the queue evicted.
        unsigned area = 0;
        for (auto it = shadow.begin(); it != shadow.end();) {
            GMvGlyphNode* n = q.FindGlyph(it->first);
            if (!n) {
                ASSERT_TRUE(anyMayGo) << "step " << step << ": a glyph vanished";
                ASSERT_FALSE(mustStay.count(it->first)) << "step " << step << ": a protected glyph was evicted";
                ++evictions;
                it = shadow.erase(it);
                continue;
            }
            ASSERT_EQ(n, it->second.Node);
            ASSERT_EQ(n->W, it->second.W);
            ASSERT_EQ(n->H, it->second.H);
            area += it->second.W * it->second.H;
            ++it;
        }
        unsigned walked = 0;
        ASSERT_TRUE(CheckQueue(q, &walked)) << "step " << step;
        ASSERT_EQ(q.ComputeUsedArea(), area) << "step " << step;
        ASSERT_EQ(q.GetNumGlyphs(), shadow.size());

        if (step % 1000 == 0) {
            RectCounter counter(q);
            q.VisitGlyphs(&counter);
            ASSERT_EQ(counter.Count, shadow.size());
            ASSERT_EQ(counter.Bad, 0u) << "step " << step;
        }
    }
    // The soak reached every path it was meant to.
    EXPECT_GT(allocations, 20000u);
    EXPECT_GT(refusals, 10u);
    EXPECT_GT(evictions, 10000u);
}

}  // namespace
