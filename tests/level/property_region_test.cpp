#include "level/property_region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "support/log_capture.h"

namespace {

using namespace PropertyRegion;
using Util::Variant;

// Writes the stored form byte by byte, apart from the code under test.
struct Bytes {
    std::vector<char> b;
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
        return *this;
    }
    Bytes& I32(int32_t v) { return U32(uint32_t(v)); }
    Bytes& F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    Bytes& U8(uint8_t v)
    {
        b.push_back(char(v));
        return *this;
    }
    // A short string: one length byte (below 128) and the characters.
    Bytes& Str(const std::string& s)
    {
        b.push_back(char(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // type, bottom, left, right, top
    Bytes& Header(uint32_t type, int32_t left, int32_t bottom, int32_t right, int32_t top)
    {
        return U32(type).I32(bottom).I32(left).I32(right).I32(top);
    }
    // A constant region holding one float.
    Bytes& Constant(int32_t left, int32_t bottom, int32_t right, int32_t top, uint32_t hash, float v)
    {
        return Header(1, left, bottom, right, top).U32(1).U32(hash).U32(2).F32(v);
    }
};

bool ReadSet(const std::vector<char>& data, SparsePropertyRegion& set)
{
    BinaryReaderChecked in(data);
    return set.SerializeIn(in);
}

std::shared_ptr<ConstantRegion> Constant(int32_t l, int32_t b, int32_t r, int32_t t, uint32_t hash, float v)
{
    auto region = std::make_shared<ConstantRegion>(l, b, r, t);
    region->mProperties.Set(hash, v);
    return region;
}

std::set<uint32_t> KeysOf(const SparsePropertyRegion& set, const Region* region)
{
    std::set<uint32_t> keys;
    for (const auto& [key, list] : set.mCells)
        for (const RegionPtr& r : list)
            if (r.get() == region) keys.insert(key);
    return keys;
}

TEST(PropertyRegionRead, BatchesAndRecordBodies)
{
    // Batches 2, -5, 1, 0: three regions, the negative batch holding nothing.
    Bytes f;
    f.U32(1).I32(2);
    f.Header(1, 0, 0, 100, 50)
        .U32(6)
        .U32(10).U32(1).U8(7)         // bool, any non-zero byte is true
        .U32(11).U32(2).F32(0.25f)    // float
        .U32(12).U32(3).U32(0xDEADBEEF)
        .U32(13).U32(4).Str("warm")
        .U32(14).U32(9)               // a type without payload
        .U32(11).U32(2).F32(0.75f);   // a later entry replaces an earlier one
    f.Header(0, -10, -20, 30, 40);
    for (float corner : {1.0f, 2.0f, 3.0f, 4.0f}) f.U32(1).U32(5).U32(2).F32(corner);
    f.I32(-5).I32(1);
    // A group's stored box is ignored; it covers its members. Its second member
    // is a group with no members (count -1).
    f.Header(2, 9999, 9999, 9999, 9999).I32(3);
    f.Constant(600, 700, 900, 800, 5, 8.0f);
    f.Header(2, 0, 0, 1, 1).I32(-1);
    f.Constant(-50, 750, 610, 1200, 5, 9.0f);
    f.I32(0);
    // Bytes after the closing batch belong to the next section.
    f.U32(0xABCDEF01);

    SparsePropertyRegion set;
    BinaryReaderChecked in(f.b);
    ASSERT_TRUE(set.SerializeIn(in));
    EXPECT_EQ(in.BytesLeft(), 4u);
    ASSERT_EQ(set.mRegions.size(), 3u);

    auto* constant = dynamic_cast<ConstantRegion*>(set.mRegions[0].get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->mType, Region::kConstant);
    EXPECT_EQ(constant->mLeft, 0);
    EXPECT_EQ(constant->mBottom, 0);
    EXPECT_EQ(constant->mRight, 100);
    EXPECT_EQ(constant->mTop, 50);
    const auto& values = constant->mProperties.mValues;
    ASSERT_EQ(values.size(), 5u);
    bool b = false;
    float x = 0;
    uint32_t u = 0;
    std::string s;
    EXPECT_TRUE(values.at(10).Get(b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(values.at(11).Get(x));
    EXPECT_EQ(x, 0.75f);
    EXPECT_TRUE(values.at(12).Get(u));
    EXPECT_EQ(u, 0xDEADBEEFu);
    EXPECT_TRUE(values.at(13).Get(s));
    EXPECT_EQ(s, "warm");
    EXPECT_EQ(values.at(14).mType, 9u);
    EXPECT_FALSE(values.at(14).Get(x));

    auto* lerp = dynamic_cast<LerpRegion*>(set.mRegions[1].get());
    ASSERT_NE(lerp, nullptr);
    EXPECT_EQ(lerp->mLeft, -10);
    EXPECT_EQ(lerp->mBottom, -20);
    EXPECT_EQ(lerp->mRight, 30);
    EXPECT_EQ(lerp->mTop, 40);
    const Util::Collection* corners[4] = {&lerp->mBottomLeft, &lerp->mBottomRight, &lerp->mTopLeft, &lerp->mTopRight};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(corners[i]->Find(5) && corners[i]->Find(5)->Get(x));
        EXPECT_EQ(x, float(i + 1)) << "corner " << i;
    }

    auto* group = dynamic_cast<LerpGroupRegion*>(set.mRegions[2].get());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->mRegions.size(), 3u);
    EXPECT_TRUE(dynamic_cast<LerpGroupRegion*>(group->mRegions[1].get())->mRegions.empty());
    EXPECT_EQ(group->mLeft, -50);
    EXPECT_EQ(group->mBottom, 700);
    EXPECT_EQ(group->mRight, 900);
    EXPECT_EQ(group->mTop, 1200);
    // The group is indexed by its union box, not by its members.
    EXPECT_EQ(KeysOf(set, group),
              (std::set<uint32_t>{SparsePropertyRegion::CellKey(0, 1), SparsePropertyRegion::CellKey(1, 1),
                                  SparsePropertyRegion::CellKey(0, 2), SparsePropertyRegion::CellKey(1, 2)}));
    EXPECT_TRUE(KeysOf(set, group->mRegions[0].get()).empty());
    ASSERT_TRUE(set.GetProperty(700.0f, 750.0f, 5, x));
    EXPECT_EQ(x, 8.0f);
    ASSERT_TRUE(set.GetProperty(100.0f, 1000.0f, 5, x));
    EXPECT_EQ(x, 9.0f);
}

TEST(PropertyRegionRead, EmptySetAnswersNothing)
{
    SparsePropertyRegion set;
    ASSERT_TRUE(ReadSet(Bytes().U32(1).I32(0).b, set));
    EXPECT_TRUE(set.mRegions.empty());
    EXPECT_TRUE(set.mCells.empty());
    float v;
    bool b;
    EXPECT_FALSE(set.GetProperty(0.0f, 0.0f, 5, v));
    EXPECT_FALSE(set.GetProperty(-1e6f, 3.0f, 5, b));
}

TEST(PropertyRegionRead, DamagedSetsFailWithALogLine)
{
    const uint32_t kHuge = 0x7FFFFFFF;
    // Groups in groups, the innermost holding one constant region.
    auto nested = [](int groups) {
        Bytes f;
        f.U32(1).I32(1);
        for (int i = 0; i < groups; ++i) f.Header(2, 0, 0, 1, 1).I32(1);
        return f.Constant(0, 0, 1, 1, 5, 1.0f).I32(0).b;
    };
    SparsePropertyRegion deepest;
    ASSERT_TRUE(ReadSet(nested(kMaxGroupDepth - 1), deepest));
    float v = 0;
    EXPECT_TRUE(deepest.GetProperty(0.5f, 0.5f, 5, v));
    const std::vector<char> deep = nested(kMaxGroupDepth);

    const struct {
        const char* what;
        std::vector<char> data;
        const char* logLine;
    } cases[] = {
        {"wrong version", Bytes().U32(2).I32(0).b, "version 2 is not 1"},
        {"no version", Bytes().U8(1).b, "cut short"},
        {"no closing batch", Bytes().U32(1).I32(1).Constant(0, 0, 1, 1, 5, 1.0f).b, "without its closing batch"},
        {"unknown region type", Bytes().U32(1).I32(1).Header(3, 0, 0, 1, 1).I32(0).b, "unknown region type 3"},
        {"batch larger than the file", Bytes().U32(1).I32(int32_t(kHuge)).Constant(0, 0, 1, 1, 5, 1.0f).I32(0).b,
         "cannot fit"},
        {"value count larger than the file", Bytes().U32(1).I32(1).Header(1, 0, 0, 1, 1).U32(0xFFFFFFFF).I32(0).b,
         "cannot fit"},
        {"group larger than the file", Bytes().U32(1).I32(1).Header(2, 0, 0, 1, 1).I32(int32_t(kHuge)).I32(0).b,
         "cannot fit"},
        {"string longer than the file",
         Bytes().U32(1).I32(1).Header(1, 0, 0, 1, 1).U32(1).U32(7).U32(4).U8(100).U8('a').I32(0).b,
         "could not be read"},
        {"groups nested too deep", deep, "nest deeper"},
        {"box over too many cells", Bytes().U32(1).I32(1).Constant(-2000000000, -2000000000, 2000000000, 2000000000, 5, 1.0f).I32(0).b,
         "cells; at most"},
    };
    for (const auto& c : cases) {
        test_support::LogCapture log;
        SparsePropertyRegion set;
        EXPECT_FALSE(ReadSet(c.data, set)) << c.what;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.what << ": " << (log.Count() ? log.Lines().back() : "no log line");
        EXPECT_TRUE(set.mCells.empty()) << c.what;
    }
}

TEST(PropertyRegionRead, EveryTruncationFails)
{
    SparsePropertyRegion original;
    original.AddRegion(Constant(0, 0, 600, 600, 5, 1.0f));
    auto lerp = std::make_shared<LerpRegion>(-700, -10, 10, 900);
    lerp->SetProperty(5u, 1.0f, 2.0f, 3.0f, 4.0f);
    auto named = std::make_shared<ConstantRegion>(0, 0, 10, 10);
    named->mProperties.Set(9, std::string("name"));
    named->mProperties.Set(10, true);
    auto group = std::make_shared<LerpGroupRegion>();
    group->AddMember(named);
    group->AddMember(lerp);
    original.AddRegion(group);
    BinaryWriter out;
    ASSERT_TRUE(original.SerializeOut(out));
    const std::vector<char> full(out.GetData(), out.GetData() + out.GetDataSize());

    for (size_t n = 0; n < full.size(); ++n) {
        test_support::LogCapture log;
        const std::vector<char> cut(full.begin(), full.begin() + n);
        SparsePropertyRegion set;
        EXPECT_FALSE(ReadSet(cut, set)) << n << " of " << full.size() << " bytes";
        EXPECT_GE(log.Count(), 1u) << n;
        EXPECT_TRUE(set.mCells.empty()) << n;
    }
}

TEST(PropertyRegionWrite, RoundTripKeepsEveryByte)
{
    SparsePropertyRegion original;
    auto constant = std::make_shared<ConstantRegion>(5, 6, 700, 800);
    // Written in ascending hash order whatever the order of setting.
    constant->mProperties.Set(300, 2.5f);
    constant->mProperties.Set(100, false);
    constant->mProperties.Set(200, uint32_t(77));
    original.AddRegion(constant);
    auto lerp = std::make_shared<LerpRegion>(-100, -100, 100, 100);
    lerp->SetProperty(5u, 0.0f, 1.0f, 2.0f, 3.0f);
    lerp->SetProperty(6u, true, false, true, false);  // only floats interpolate
    auto inner = std::make_shared<LerpGroupRegion>();
    inner->AddMember(Constant(1, 2, 3, 4, 7, 1.0f));
    auto group = std::make_shared<LerpGroupRegion>();
    group->AddMember(lerp);
    group->AddMember(inner);
    original.AddRegion(group);

    BinaryWriter out;
    original.SerializeOut(out);
    const std::vector<char> bytes(out.GetData(), out.GetData() + out.GetDataSize());
    Bytes expected;
    expected.U32(1).I32(2);
    expected.Header(1, 5, 6, 700, 800).U32(3).U32(100).U32(1).U8(0).U32(200).U32(3).U32(77).U32(300).U32(2).F32(2.5f);
    EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + long(expected.b.size())), expected.b);
    EXPECT_TRUE(lerp->mBottomLeft.mValues.count(6) == 0);

    SparsePropertyRegion copy;
    ASSERT_TRUE(ReadSet(bytes, copy));
    BinaryWriter again;
    copy.SerializeOut(again);
    EXPECT_EQ(std::vector<char>(again.GetData(), again.GetData() + again.GetDataSize()), bytes);
    EXPECT_EQ(copy.mCells.size(), original.mCells.size());
}

TEST(PropertyRegionLookup, CellsFollowTruncatingDivision)
{
    SparsePropertyRegion set;
    auto square = Constant(0, 0, 512, 512, 5, 1.0f);
    set.AddRegion(square);
    float v = 0;
    EXPECT_TRUE(set.GetProperty(511.9f, 100.0f, 5, v));
    EXPECT_FALSE(set.GetProperty(512.0f, 100.0f, 5, v));  // right edge is outside
    EXPECT_FALSE(set.GetProperty(100.0f, 512.0f, 5, v));  // so is the top edge
    EXPECT_EQ(KeysOf(set, square.get()), (std::set<uint32_t>{0u, 1u, 1024u, 1025u}));

    auto west = Constant(-600, 10, -100, 400, 6, 2.0f);
    set.AddRegion(west);
    EXPECT_EQ(SparsePropertyRegion::CellKey(-1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(KeysOf(set, west.get()), (std::set<uint32_t>{0xFFFFFFFFu, 0u}));
    for (float x : {-550.0f, -300.0f}) {
        ASSERT_TRUE(set.GetProperty(x, 200.0f, 6, v)) << x;
        EXPECT_EQ(v, 2.0f);
    }
    // Keys as the index computes them for points: toward zero, both ways.
    const struct {
        float x, y;
        uint32_t key;
    } keys[] = {
        {0.0f, 0.0f, 0u},       {-0.5f, -0.5f, 0u},        {-511.9f, 3.0f, 0u},        {-512.0f, 3.0f, 0xFFFFFFFFu},
        {513.0f, 1025.0f, 2049u}, {3.0f, -600.0f, uint32_t(-1024)}, {524288.0f, 0.0f, 1024u},
    };
    for (const auto& k : keys) EXPECT_EQ(SparsePropertyRegion::CellKeyAt(k.x, k.y), k.key) << k.x << "," << k.y;
}

TEST(PropertyRegionLookup, RegionAnswers)
{
    // Corner values bottom-left 0, bottom-right 1, top-left 2, top-right 3.
    auto lerp = std::make_shared<LerpRegion>(100, 200, 300, 600);
    lerp->SetProperty(5u, 0.0f, 1.0f, 2.0f, 3.0f);
    float v = -1;
    ASSERT_TRUE(Region::GetProperty<float>(lerp, 200.0f, 400.0f, 5, v));
    EXPECT_EQ(v, 1.5f);
    ASSERT_TRUE(Region::GetProperty<float>(lerp, 200.0f, 200.0f, 5, v));
    EXPECT_EQ(v, 0.5f);
    bool b;
    std::string s;
    EXPECT_FALSE(Region::GetProperty(lerp, 200.0f, 400.0f, 5, b));
    EXPECT_FALSE(Region::GetProperty(lerp, 200.0f, 400.0f, 5, s));
    EXPECT_FALSE(Region::GetProperty<float>(lerp, 200.0f, 400.0f, 6, v));
    lerp->mTopRight.Set(5, true);  // one corner not a float
    EXPECT_FALSE(Region::GetProperty<float>(lerp, 200.0f, 400.0f, 5, v));

    // A group answers with its first answering member.
    auto a = Constant(0, 0, 100, 100, 5, 1.0f);
    auto b2 = Constant(0, 0, 200, 200, 5, 2.0f);
    auto group = std::make_shared<LerpGroupRegion>();
    group->AddMember(a);
    group->AddMember(b2);
    ASSERT_TRUE(Region::GetProperty<float>(group, 50.0f, 50.0f, 5, v));
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(group->GetProperty(150.0f, 150.0f, 5, v));
    EXPECT_EQ(v, 2.0f);

    // A value stored as a float does not answer a bool query; the next region of the cell does.
    SparsePropertyRegion set;
    set.AddRegion(Constant(0, 0, 100, 100, 7, 1.0f));
    auto flag = std::make_shared<ConstantRegion>(0, 0, 100, 100);
    flag->mProperties.Set(7, true);
    flag->mProperties.Set(8, std::string("cold"));
    set.AddRegion(flag);
    b = false;
    ASSERT_TRUE(set.GetProperty(10.0f, 10.0f, 7, b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(set.GetProperty(10.0f, 10.0f, 8, s));
    EXPECT_EQ(s, "cold");
    ASSERT_TRUE(set.GetProperty(10.0f, 10.0f, 7, v));
    EXPECT_EQ(v, 1.0f);
}

TEST(PropertyRegionLookup, SquaredDistances)
{
    const struct {
        int32_t l, b, r, t;
        float x, y, centre, group;
    } cases[] = {
        // centre halves in integers toward zero: (-5 + 0) / 2 is -2, (0 + 3) / 2 is 1
        {-5, 0, 0, 3, 0.0f, 0.0f, 4.0f + 1.0f, 0.0f},
        {0, 0, 10, 10, 5.0f, 5.0f, 0.0f, 0.0f},
        {0, 0, 10, 10, 13.0f, 14.0f, 64.0f + 81.0f, 9.0f + 16.0f},
        {0, 0, 10, 10, -2.0f, 5.0f, 49.0f, 4.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Constant(c.l, c.b, c.r, c.t, 1, 0.0f)->GetSqrDistance(c.x, c.y), c.centre);
        LerpGroupRegion group;
        group.AddMember(Constant(c.l, c.b, c.r, c.t, 1, 0.0f));
        EXPECT_EQ(group.GetSqrDistance(c.x, c.y), c.group);
    }
}

// The index must give the same first answer as asking every region in order.
TEST(PropertyRegionLookup, IndexMatchesAScanOfEveryRegion)
{
    std::mt19937 rng(12345);
    auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Around the origin, and around column 1024 where keys of two rows meet.
    const int centres[] = {0, 524288};
    SparsePropertyRegion set;
    for (int i = 0; i < 400; ++i) {
        const int cx = centres[i % 2];
        const int l = cx + coord(-3000, 3000), b = coord(-3000, 3000);
        const int r = l + coord(0, 2500), t = b + coord(0, 2500);
        const uint32_t hash = uint32_t(coord(1, 3));
        RegionPtr region;
        switch (coord(0, 3)) {
            case 0: {
                auto lerp = std::make_shared<LerpRegion>(l, b, r, t);
                lerp->SetProperty(hash, float(i), float(i + 1), float(i + 2), float(i + 3));
                region = lerp;
                break;
            }
            case 1: {
                auto group = std::make_shared<LerpGroupRegion>();
                for (int m = coord(1, 3); m > 0; --m) {
                    const int ml = l + coord(0, 500), mb = b + coord(0, 500);
                    group->AddMember(Constant(ml, mb, ml + coord(1, 900), mb + coord(1, 900), hash, float(i)));
                }
                region = group;
                break;
            }
            case 2: {
                auto flag = std::make_shared<ConstantRegion>(l, b, r, t);
                flag->mProperties.Set(hash, i % 2 == 0);
                region = flag;
                break;
            }
            default:
                region = Constant(l, b, r, t, hash, float(i));
        }
        ASSERT_TRUE(set.AddRegion(region));
    }

    int answered = 0;
    for (int i = 0; i < 20000; ++i) {
        const float x = float(centres[i % 2] + coord(-4000, 6000)) + float(coord(0, 99)) / 100.0f;
        const float y = float(coord(-4000, 6000)) - float(coord(0, 99)) / 100.0f;
        const uint32_t hash = uint32_t(coord(1, 3));
        float expected = 0, got = 0;
        bool found = false;
        for (const RegionPtr& region : set.mRegions)
            if ((found = Region::GetProperty(region, x, y, hash, expected))) break;
        ASSERT_EQ(set.GetProperty(x, y, hash, got), found) << x << "," << y;
        if (found) {
            EXPECT_EQ(got, expected) << x << "," << y;
            ++answered;
        }
        bool expectedFlag = false, gotFlag = false;
        bool foundFlag = false;
        for (const RegionPtr& region : set.mRegions)
            if ((foundFlag = Region::GetProperty(region, x, y, hash, expectedFlag))) break;
        ASSERT_EQ(set.GetProperty(x, y, hash, gotFlag), foundFlag) << x << "," << y;
        if (foundFlag) {
            EXPECT_EQ(gotFlag, expectedFlag);
        }
        // Every region holding the point is listed in the point's cell.
        const RegionList* cell = set.GetCell(x, y);
        for (const RegionPtr& region : set.mRegions) {
            if (!region->Contains(x, y)) continue;
            ASSERT_NE(cell, nullptr);
            EXPECT_NE(std::find(cell->begin(), cell->end(), region), cell->end()) << x << "," << y;
        }
    }
    EXPECT_GT(answered, 2000);  // the points do land in regions
}

}  // namespace
