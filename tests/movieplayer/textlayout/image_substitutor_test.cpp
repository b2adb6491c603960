#include <gtest/gtest.h>

#include <string>

#include "movieplayer/textlayout/image_substitutor.h"
#include "movieplayer/textlayout/text_fixture.h"

namespace {

class ImageSubstitutorTest : public TextHeapTest {
protected:
    GPtr<GMvTextImageDesc> NewImage() { return GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc()); }

    static void Add(GMvTextImageSubstitutor& table, const std::wstring& pattern, GMvTextImageDesc* image)
    {
        GMvTextImageSubstitutor::Element e;
        ASSERT_TRUE(e.Set(pattern.data(), unsigned(pattern.size()), image));
        table.AddImageDesc(e);
    }

    static GMvTextImageDesc* Find(const GMvTextImageSubstitutor& table, const std::wstring& text, unsigned* m)
    {
        return table.FindImageDesc(text.data(), unsigned(text.size()), m);
    }
};

TEST_F(ImageSubstitutorTest, PrefixPatternWinsInEitherOrder)
{
    for (int order = 0; order < 2; ++order) {
        GPtr<GMvTextImageDesc> ab = NewImage(), abc = NewImage();
        GMvTextImageSubstitutor table;
        if (order == 0) {
            Add(table, L"ab", ab.GetPtr());
            Add(table, L"abc", abc.GetPtr());
            EXPECT_EQ(table.GetSize(), 1u) << "a pattern that an existing one begins is not added";
        } else {
            Add(table, L"abc", abc.GetPtr());
            Add(table, L"ab", ab.GetPtr());
            EXPECT_EQ(table.GetSize(), 2u);
        }
        unsigned m = 99;
        EXPECT_EQ(Find(table, L"abcd", &m), ab.GetPtr()) << order;
        EXPECT_EQ(m, 2u);
        // The rest of "abcd" after the image: c and d match nothing.
        EXPECT_EQ(Find(table, L"cd", &m), nullptr);
        EXPECT_EQ(Find(table, L"d", &m), nullptr);
    }
}

TEST_F(ImageSubstitutorTest, MatchingRules)
{
    GPtr<GMvTextImageDesc> smile = NewImage(), frown = NewImage(), wink = NewImage();
    GMvTextImageSubstitutor table;
    Add(table, L":-)", smile.GetPtr());
    Add(table, L":-(", frown.GetPtr());
    Add(table, L";)", wink.GetPtr());
    Add(table, L":-)", wink.GetPtr());  // an equal pattern is not added again
    ASSERT_EQ(table.GetSize(), 3u);
    for (unsigned i = 1; i < table.GetSize(); ++i) {
        const auto a = table[i - 1].GetComparable(), b = table[i].GetComparable();
        EXPECT_LT(GMvImageSubstCmp::Compare(a, b, true), 0) << "kept sorted";
    }

    struct Case {
        const wchar_t* text;
        unsigned length;  // characters of the text offered
        GMvTextImageDesc* image;
        unsigned matched;
    };
    const Case cases[] = {
        {L":-) hi", 6, smile.GetPtr(), 3}, {L":-(", 3, frown.GetPtr(), 3}, {L";)x", 3, wink.GetPtr(), 2},
        {L":-", 2, nullptr, 0},            {L":-)", 2, nullptr, 0},         {L":)", 2, nullptr, 0},
        {L"x:-)", 4, nullptr, 0},          {L"", 0, nullptr, 0},            {L";", 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        unsigned m = 77;
        EXPECT_EQ(table.FindImageDesc(c.text, c.length, &m), c.image) << c.length;
        if (c.image) {
            EXPECT_EQ(m, c.matched);
        }
    }
    // The text ending inside a pattern does not match.
    Add(table, L"abc", smile.GetPtr());
    EXPECT_EQ(Find(table, L"ab", nullptr), nullptr);
}

// Brute force: the image found is that of the shortest pattern that begins
// the text, when patterns are added shortest first.
TEST_F(ImageSubstitutorTest, AgreesWithLinearScan)
{
    const std::wstring patterns[] = {L"a", L"ba", L"bb", L"bab", L"c", L"cab", L"ab"};
    GPtr<GMvTextImageDesc> images[7];
    GMvTextImageSubstitutor table;
    for (int i = 6; i >= 0; --i) {
        images[i] = NewImage();
        Add(table, patterns[i], images[i].GetPtr());
    }
    const std::wstring alphabet = L"abc";
    for (unsigned code = 0; code < 3 * 3 * 3 * 3; ++code) {
        std::wstring text;
        for (unsigned c = code, k = 0; k < 4; ++k, c /= 3) text.push_back(alphabet[c % 3]);
        for (unsigned len = 1; len <= 4; ++len) {
            GMvTextImageDesc* expected = nullptr;
            size_t best = 99;
            for (int i = 0; i < 7; ++i) {
                const auto& p = patterns[i];
                if (p.size() <= len && text.compare(0, p.size(), p) == 0 && p.size() < best) {
                    best = p.size();
                    expected = images[i].GetPtr();
                }
            }
            unsigned m = 0;
            EXPECT_EQ(table.FindImageDesc(text.data(), len, &m), expected)
                << std::string(text.begin(), text.end()) << "/" << len;
            if (expected) {
                EXPECT_EQ(m, best);
            }
        }
    }
}

TEST_F(ImageSubstitutorTest, RemovalAndReferences)
{
    GPtr<GMvTextImageDesc> shared = NewImage(), other = NewImage();
    const int base = shared->GetRefCount();
    GMvTextImageSubstitutor table;
    Add(table, L"xy", shared.GetPtr());
    Add(table, L"q", shared.GetPtr());
    Add(table, L"z", other.GetPtr());
    EXPECT_EQ(shared->GetRefCount(), base + 2);
    table.RemoveImageDesc(NewImage().GetPtr());  // not held: nothing happens
    EXPECT_EQ(table.GetSize(), 3u);
    table.RemoveImageDesc(shared.GetPtr());
    EXPECT_EQ(table.GetSize(), 1u);
    EXPECT_EQ(shared->GetRefCount(), base);
    EXPECT_EQ(Find(table, L"xy", nullptr), nullptr);
    EXPECT_EQ(Find(table, L"z", nullptr), other.GetPtr());
    table.RemoveImageDesc(other.GetPtr());
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(Find(table, L"z", nullptr), nullptr);
}

TEST_F(ImageSubstitutorTest, PatternLimits)
{
    GPtr<GMvTextImageDesc> img = NewImage();
    GMvTextImageSubstitutor::Element e;
    const std::wstring twenty(20, L'p'), longer(21, L'p');
    EXPECT_FALSE(e.Set(L"", 0, img.GetPtr()));
    EXPECT_FALSE(e.Set(longer.data(), 21, img.GetPtr()));
    ASSERT_TRUE(e.Set(twenty.data(), 20, img.GetPtr()));
    GMvTextImageSubstitutor table;
    table.AddImageDesc(e);
    EXPECT_EQ(Find(table, twenty + L"!", nullptr), img.GetPtr());
    EXPECT_EQ(Find(table, std::wstring(19, L'p'), nullptr), nullptr);
    GMvTextImageSubstitutor::Element blank;  // an element never set is refused
    table.AddImageDesc(blank);
    EXPECT_EQ(table.GetSize(), 1u);
}

}  // namespace
