#include "movieplayer/kernel/gstring.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

class GStringTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Child = Global->CreateHeap("Child", Desc(0, 16, 0x1000, 0));
        ASSERT_NE(Child, nullptr);
    }
    void TearDown() override
    {
        Child->Release();
        GameHeapTest::TearDown();
    }
    GMemoryHeap* Child = nullptr;
};

// A holder allocated from a heap, as movie-player objects are.
struct GstringHolder {
    int Before = 0;
    GStringLH Text;
};

GstringHolder* NewHolderIn(GMemoryHeap* heap)
{
    void* p = heap->Alloc(sizeof(GstringHolder));
    return p ? new (p) GstringHolder() : nullptr;
}
void DeleteHolder(GstringHolder* h)
{
    h->~GstringHolder();
    GMemoryHeap::Free(h);
}

TEST_F(GStringTest, EmptyStringsShareTheNullBlock)
{
    GString a, b("");
    GStringDH d(Child);
    GStringDH d2(Child, "text");
    EXPECT_EQ(a.GetData(), &GString::NullData);
    EXPECT_EQ(b.GetData(), &GString::NullData);
    EXPECT_EQ(d.GetData(), &GString::NullData);
    EXPECT_EQ(GString(static_cast<const char*>(nullptr)).GetData(), &GString::NullData);
    EXPECT_EQ(GString(static_cast<const wchar_t*>(nullptr)).GetData(), &GString::NullData);
    EXPECT_TRUE(GString::NullData.LengthIsSize());
    d2.Clear();
    EXPECT_EQ(d2.GetData(), &GString::NullData);
    EXPECT_EQ(d2.GetHeapKind(), 2u);
    EXPECT_EQ(d2.GetHeap(), Child);
    d2 = "again";
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(d2.GetData()), Child);
}

TEST_F(GStringTest, SharingFollowsTheHeap)
{
    GString a("shared");
    EXPECT_EQ(a.GetData()->GetRefCount(), 1);
    {
        GString b(a);  // same heap: one more reference
        EXPECT_EQ(b.GetData(), a.GetData());
        EXPECT_EQ(a.GetData()->GetRefCount(), 2);
        GString c;
        c = b;
        EXPECT_EQ(a.GetData()->GetRefCount(), 3);
    }
    EXPECT_EQ(a.GetData()->GetRefCount(), 1);

    GStringDH d(Child, "child text");
    GString fromChild(d);  // another heap: a copy
    EXPECT_NE(fromChild.GetData(), d.GetData());
    EXPECT_EQ(d.GetData()->GetRefCount(), 1);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(fromChild.GetData()), Global);
    EXPECT_STREQ(fromChild.ToCStr(), "child text");

    GStringDH d2(d);  // same heap
    EXPECT_EQ(d2.GetData(), d.GetData());
    EXPECT_EQ(d.GetData()->GetRefCount(), 2);
    GStringDH d3(a, Child);  // copies into the child
    EXPECT_NE(d3.GetData(), a.GetData());
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(d3.GetData()), Child);
    GStringDH d4(a, nullptr);  // takes the source's heap and shares
    EXPECT_EQ(d4.GetHeap(), Global);
    EXPECT_EQ(d4.GetData(), a.GetData());

    GString e;
    e = d;  // global target, child source: copied, keeps the flag state
    EXPECT_NE(e.GetData(), d.GetData());
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(e.GetData()), Global);
}

TEST_F(GStringTest, LocalHeapStringAllocatesWhereItLives)
{
    GstringHolder* h = NewHolderIn(Child);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Text.GetHeapKind(), 1u);
    EXPECT_EQ(h->Text.GetHeap(), Child);
    h->Text = "in the child heap";
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(h->Text.GetData()), Child);

    GStringDH sameHeap(Child, "child");
    h->Text = sameHeap;  // shares
    EXPECT_EQ(h->Text.GetData(), sameHeap.GetData());
    GString global("global");
    h->Text = global;  // copies into the child
    EXPECT_NE(h->Text.GetData(), global.GetData());
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(h->Text.GetData()), Child);
    h->Text.AppendString("!");
    EXPECT_STREQ(h->Text.ToCStr(), "global!");
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(h->Text.GetData()), Child);

    GstringHolder* h2 = NewHolderIn(Global);
    h2->Text.CopyConstructHelper(h->Text);
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(h2->Text.GetData()), Global);
    DeleteHolder(h2);
    DeleteHolder(h);
}

TEST_F(GStringTest, LengthsAndTheSingleByteFlag)
{
    GString accented("caf\xC3\xA9s");  // 5 letters, 6 bytes
    EXPECT_EQ(accented.GetLength(), 5u);
    EXPECT_FALSE(accented.GetData()->LengthIsSize());
    GString ascii("hello");
    EXPECT_FALSE(ascii.GetData()->LengthIsSize());
    EXPECT_EQ(ascii.GetLength(), 5u);
    EXPECT_TRUE(ascii.GetData()->LengthIsSize());

    EXPECT_EQ(accented.GetCharAt(3), 0xE9u);
    EXPECT_EQ(accented.GetCharAt(4), uint32_t('s'));
    EXPECT_EQ(accented.GetCharAt(5), 0u);
    EXPECT_EQ(ascii.GetCharAt(1), uint32_t('e'));
    EXPECT_EQ(ascii.GetCharAt(5), 0u);
    const char* next = nullptr;
    EXPECT_EQ(accented.GetFirstCharAt(3, &next), 0xE9u);
    EXPECT_STREQ(next, "s");
    const char* unchanged = "x";
    next = unchanged;
    EXPECT_EQ(accented.GetFirstCharAt(9, &next), 0u);
    EXPECT_EQ(next, unchanged);
}

TEST_F(GStringTest, SubstringAndRemove)
{
    const GString five(
        "ab\xC3\xA9"
        "de");  // a b e-acute d e
    EXPECT_TRUE(five.Substring(2, 2).IsEmpty());
    EXPECT_TRUE(five.Substring(9, 12).IsEmpty());
    EXPECT_STREQ(five.Substring(1, 99).ToCStr(),
                 "b\xC3\xA9"
                 "de");
    EXPECT_STREQ(five.Substring(2, 3).ToCStr(), "\xC3\xA9");

    GString r(five);
    r.Remove(3, 10);
    EXPECT_STREQ(r.ToCStr(), "ab\xC3\xA9");
    GString same(five);
    same.Remove(5, 1);
    EXPECT_EQ(same.GetData(), five.GetData());
    GString mid("abcde");
    mid.Remove(1, 2);
    EXPECT_STREQ(mid.ToCStr(), "ade");
}

TEST_F(GStringTest, ChangesBuildNewBlocks)
{
    GString s("ab");
    const GString keep(s);
    s.AppendString("cd");
    EXPECT_STREQ(s.ToCStr(), "abcd");
    EXPECT_STREQ(keep.ToCStr(), "ab");
    s.AppendString("xyz", 1);
    s.AppendString(static_cast<const char*>(nullptr));
    s.AppendString("ignored", 0);
    EXPECT_STREQ(s.ToCStr(), "abcdx");
    s.AppendChar(0x20AC);
    EXPECT_STREQ(s.ToCStr(), "abcdx\xE2\x82\xAC");
    s.AppendString(L"\x00E9!", 1);
    EXPECT_STREQ(s.ToCStr(), "abcdx\xE2\x82\xAC\xC3\xA9");
    s.Insert("--", 1);
    EXPECT_STREQ(s.ToCStr(), "a--bcdx\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(s.InsertCharAt(0xE9, 8), 2u);  // after the euro sign
    EXPECT_STREQ(s.ToCStr(), "a--bcdx\xE2\x82\xAC\xC3\xA9\xC3\xA9");

    GString a("one"), b("two");
    EXPECT_EQ(a.GetLength(), 3u);
    EXPECT_EQ(b.GetLength(), 3u);
    a += b;
    EXPECT_STREQ(a.ToCStr(), "onetwo");
    EXPECT_TRUE(a.GetData()->LengthIsSize());
    a += GString("\xC3\xA9");
    EXPECT_FALSE(a.GetData()->LengthIsSize());
    a += a;
    EXPECT_STREQ(a.ToCStr(), "onetwo\xC3\xA9onetwo\xC3\xA9");
    EXPECT_STREQ((b + "!").ToCStr(), "two!");
    EXPECT_STREQ((b + b).ToCStr(), "twotwo");
    EXPECT_STREQ(GString("x", "y", "z").ToCStr(), "xyz");
    EXPECT_STREQ(GString(L"\x00E9").ToCStr(), "\xC3\xA9");
    EXPECT_STREQ(GString("abcdef", 3).ToCStr(), "abc");

    EXPECT_STREQ(GString("Gr\xC3\xBC\xC3\x9F"
                         "e \xCE\xA3")
                     .ToUpper()
                     .ToCStr(),
                 "GR\xC3\x9C\xC3\x9F"
                 "E \xCE\xA3");
    EXPECT_STREQ(GString("\xC3\x9C"
                         "BER")
                     .ToLower()
                     .ToCStr(),
                 "\xC3\xBC"
                 "ber");
    // Long texts go through the scratch buffer in pieces.
    std::string longText(3000, 'a');
    EXPECT_EQ(std::string(GString(longText.c_str()).ToUpper().ToCStr()), std::string(3000, 'A'));
}

struct ThrowingInit : GString::InitStruct {
    void InitString(char*, unsigned) const override { throw std::runtime_error("fill failed"); }
};
struct FillInit : GString::InitStruct {
    void InitString(char* buffer, unsigned size) const override
    {
        for (unsigned i = 0; i < size; ++i) buffer[i] = char('a' + i % 26);
    }
};

TEST_F(GStringTest, InitStructFillsAndFailuresRelease)
{
    GString s(FillInit(), 4);
    EXPECT_STREQ(s.ToCStr(), "abcd");
    GStringDH d(Child, FillInit(), 3);
    EXPECT_STREQ(d.ToCStr(), "abc");
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(d.GetData()), Child);
    const unsigned usedBefore = Child->GetUsedSpace();
    EXPECT_THROW(GStringDH(Child, ThrowingInit(), 64), std::runtime_error);
    EXPECT_EQ(Child->GetUsedSpace(), usedBefore);
}

TEST_F(GStringTest, HashesAndCaseInsensitiveCompare)
{
    EXPECT_EQ(GString::BernsteinHashFunction("abc", 3, 5381), 0x0B874B05u);
    EXPECT_EQ(GString::BernsteinHashFunctionCIS("ABC", 3, 5381), 0x0B874B05u);
    EXPECT_EQ(GString::BernsteinHashFunctionCIS("aBc", 3, 5381), 0x0B874B05u);
    EXPECT_NE(GString::BernsteinHashFunction("ABC", 3, 5381), 0x0B874B05u);
    EXPECT_EQ(GString::BernsteinHashFunction("", 0, 5381), 5381u);
    // The containers hash with the same function.
    EXPECT_EQ(GStringHashOf("movie", 5), GString::BernsteinHashFunction("movie", 5));

    EXPECT_EQ(GString::CompareNoCase("ABC", "abc", 3), 0);
    EXPECT_EQ(GString::CompareNoCase("ABC", "ab", 3), 1);
    EXPECT_EQ(GString::CompareNoCase("ABC", "abcd", 3), -1);
    EXPECT_EQ(GString::CompareNoCase("xyz", "abc", 0), -3);
    EXPECT_LT(GString::CompareNoCase("abc", "ABD", 3), 0);
    EXPECT_EQ(GString::CompareNoCase("Hello", "hELLO"), 0);
    EXPECT_GT(GString::CompareNoCase("b", "A"), 0);
}

TEST_F(GStringTest, EscapeAndUnescapeHtml)
{
    const struct {
        const char* In;
        const char* Escaped;
    } rows[] = {
        {"<&\"'", "&lt;&amp;&quot;&apos;"},
        {"a > b", "a &gt; b"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
    };
    GString out;
    for (const auto& r : rows) {
        GString::EscapeSpecialHTML(r.In, unsigned(strlen(r.In)), &out);
        EXPECT_STREQ(out.ToCStr(), r.Escaped);
        GString::UnescapeSpecialHTML(r.Escaped, unsigned(strlen(r.Escaped)), &out);
        EXPECT_STREQ(out.ToCStr(), r.In);
    }
    const struct {
        const char* In;
        const char* Out;
    } unescape[] = {
        {"&lt;&gt;", "<>"},   {"AT&T &copy; &#60;", "AT&T &copy; &#60;"},  // no other entities
        {"&amp;lt;", "&lt;"}, {"&", "&"},
        {"&quot", "&quot"},   {"x&apos;s", "x's"},
    };
    for (const auto& r : unescape) {
        GString::UnescapeSpecialHTML(r.In, unsigned(strlen(r.In)), &out);
        EXPECT_STREQ(out.ToCStr(), r.Out) << r.In;
    }
}

TEST_F(GStringTest, BufferGrowth)
{
    const struct {
        unsigned In, Out;
    } grow[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {512, 512}, {513, 1024}};
    for (const auto& g : grow) {
        GStringBuffer b;
        b.SetGrowSize(g.In);
        EXPECT_EQ(b.GetGrowSize(), g.Out) << g.In;
    }
    GStringBuffer b(16, nullptr);
    EXPECT_EQ(b.GetBufferSize(), 0u);
    b.AppendString("abc");
    EXPECT_EQ(b.GetBufferSize(), 16u);
    const char* storage = b.ToCStr();
    EXPECT_TRUE(b.Reserve(15));
    EXPECT_EQ(b.ToCStr(), storage);
    EXPECT_TRUE(b.Reserve(16));  // exactly the buffer size: grows
    EXPECT_EQ(b.GetBufferSize(), 32u);
    b.AppendString(std::string(40, 'x').c_str());
    EXPECT_EQ(b.GetSize(), 43u);
    EXPECT_EQ(b.GetBufferSize(), 48u);
    b.Clear();
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetBufferSize(), 48u);
    EXPECT_STREQ(b.ToCStr(), "");
}

TEST_F(GStringTest, BufferEditing)
{
    GStringBuffer b(Child);
    b.AppendString("h\xC3\xA9llo");
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(b.ToCStr()), Child);
    EXPECT_EQ(b.GetLength(), 5u);
    b.Insert("[", 2);
    EXPECT_STREQ(b.ToCStr(), "h\xC3\xA9[llo");
    b.InsertCharAt(0x20AC, 0);
    EXPECT_STREQ(b.ToCStr(), "\xE2\x82\xACh\xC3\xA9[llo");
    b.AppendChar('!');
    b.AppendString(L"\x00E9");
    EXPECT_STREQ(b.ToCStr(), "\xE2\x82\xACh\xC3\xA9[llo!\xC3\xA9");
    b = "ascii";
    EXPECT_EQ(b.GetLength(), 5u);
    EXPECT_TRUE(b.LengthIsSize());
    GStringBuffer copy(b);
    EXPECT_TRUE(copy.LengthIsSize());
    EXPECT_STREQ(copy.ToCStr(), "ascii");
    GString s(b);
    EXPECT_STREQ(s.ToCStr(), "ascii");
    b = L"w\x00E9";
    EXPECT_STREQ(b.ToCStr(), "w\xC3\xA9");
    b = GString("from string");
    EXPECT_STREQ(b.ToCStr(), "from string");
    GString assigned;
    assigned = b;
    EXPECT_STREQ(assigned.ToCStr(), "from string");
}

TEST_F(GStringTest, SharedBlocksAcrossThreads)
{
    const GString source("shared between threads");
    const GStringDH child(Child, "child heap text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                GString a(source);
                GString b;
                b = a;
                GStringDH c(child);
                if (b.GetLength() != 22u) ADD_FAILURE();
                if (c.GetSize() != 15) ADD_FAILURE();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(source.GetData()->GetRefCount(), 1);
    EXPECT_EQ(child.GetData()->GetRefCount(), 1);
}

}  // namespace
