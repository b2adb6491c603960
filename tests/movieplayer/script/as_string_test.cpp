#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_object.h"
#include "movieplayer/script/string_fixture.h"

namespace {

class ManagerTest : public StringTest {
protected:
    void SetUp() override
    {
        StringTest::SetUp();
        Manager = std::make_unique<GASStringManager>(Heap);
    }
    void TearDown() override
    {
        Manager.reset();
        if (Heap) {
            EXPECT_EQ(Heap->GetUsedSpace(), 0u) << "the manager gives back everything it took";
        }
        StringTest::TearDown();
    }
    GASString Make(const char* text) { return Manager->CreateString(text); }
    GASString Make(const std::string& text) { return Manager->CreateString(text.data(), unsigned(text.size())); }

    std::unique_ptr<GASStringManager> Manager;
};

TEST_F(ManagerTest, EqualTextsShareOneNodeAndCaseFormsShareTheHash)
{
    GASString a = Make("abc"), again = Make("abc"), upper = Make("ABC");
    EXPECT_EQ(a.GetNode(), again.GetNode());
    EXPECT_EQ(a, again);
    EXPECT_NE(a, upper);
    EXPECT_EQ(a.GetHash(), upper.GetHash());
    EXPECT_EQ(a.GetHash(), 0x874B05u);
    EXPECT_EQ(upper.GetLowercaseNode(), a.GetNode());
    EXPECT_EQ(a.GetLowercaseNode(), a.GetNode());
    EXPECT_EQ(a.GetNode()->RefCount, 3) << "two handles and the twin link of ABC";
    EXPECT_EQ(a.GetManager(), Manager.get());
    EXPECT_EQ(Manager->CreateEmptyString().GetHash(), 5381u);
    EXPECT_EQ(Make("").GetNode(), Manager->GetEmptyStringNode());
    EXPECT_EQ(Manager->CreateStringNode(static_cast<const char*>(nullptr)), Manager->GetEmptyStringNode());

    // Dropping ABC drops its hold on abc; the node goes back to the free list.
    GASStringNode* upperNode = upper.GetNode();
    upper = a;
    EXPECT_EQ(a.GetNode()->RefCount, 3);
    EXPECT_EQ(upperNode->pData, nullptr);
    EXPECT_EQ(Manager->GetLiveNodeCount(), 2u);
    EXPECT_EQ(Make("xyz").GetNode(), upperNode) << "a freed node is the next one handed out";
}

TEST_F(ManagerTest, ConstantAndCopiedTextsOfTheSameBytes)
{
    static const char kConst[] = "onEnterFrame";
    char copy[] = "onEnterFrame";
    {
        // Copied first: the constant call keeps the copy and only adds flags.
        GASString copied = Make(copy);
        GASStringNode* node = Manager->CreateConstStringNode(kConst, 12, GASStringNode::Flag_StandardMember);
        EXPECT_EQ(node, copied.GetNode());
        EXPECT_NE(node->pData, kConst);
        EXPECT_EQ(node->HashFlags & GASStringNode::Flag_ConstData, 0u);
        EXPECT_NE(node->HashFlags & GASStringNode::Flag_StandardMember, 0u);
        EXPECT_EQ(node->GetHash(), unsigned(GASString::HashFunction(copy, 12))) << "flags never touch the hash";
    }
    {
        // Constant first: the text is the caller's, and a copy request finds it.
        GASString constant = Manager->CreateConstString(kConst, 12, GASStringNode::Flag_StandardMemberCI);
        EXPECT_EQ(constant.ToCStr(), kConst);
        EXPECT_NE(constant.GetHashFlags() & GASStringNode::Flag_ConstData, 0u);
        EXPECT_EQ(Make(copy).GetNode(), constant.GetNode());
        EXPECT_EQ(Manager->CreateConstStringNode(kConst, 12, GASStringNode::Flag_StandardMember), constant.GetNode());
        EXPECT_EQ(constant.GetHashFlags() & 0xF0000000u, GASStringNode::Flag_ConstData |
                                                             GASStringNode::Flag_StandardMember |
                                                             GASStringNode::Flag_StandardMemberCI);
    }
}

TEST(ScriptStringHash, MatchesAnIndependentReference)
{
    // From:  h = 5381
    //        for c in reversed(text): c += 32 if 65 <= c <= 90 else 0; h = ((h * 33) ^ c) & 0xFFFFFFFF
    //        return h & 0xFFFFFF
    // over the text's bytes; a text with bytes past ASCII over those of its
    // lower-case form, so that names folding beyond ASCII hash together (a
    // byte that is no UTF-8 reads as U+FFFD, EF BF BD).
    struct Case {
        std::string Text;
        unsigned Hash;
    };
    const Case cases[] = {
        {std::string("", 0), 0x001505u},
        {std::string("abc", 3), 0x874B05u},
        {std::string("ABC", 3), 0x874B05u},
        {std::string("a", 1), 0x02B5C4u},
        {std::string("Z", 1), 0x02B5DFu},
        {std::string("Hello World", 11), 0xFA9B45u},
        {std::string("_root", 5), 0xECEDDCu},
        {std::string("onEnterFrame", 12), 0x8DE2F1u},
        {std::string("\xe9", 1), 0x846D68u},
        {std::string("caf\xc3\xa9", 5), 0x0D4A6Bu},
        {std::string("CAF\xc3\x89", 5), 0x0D4A6Bu},
        {std::string("\x80\xff", 2), 0x042FE5u},
        {std::string("[object Object]", 15), 0x0903A3u},
        {std::string("0123456789", 10), 0x41DCA4u},
        {std::string("@keyPress@", 10), 0xB0FAF5u},
        {std::string("a\x00"
                     "b",
                     3),
         0x8743E6u},
        {std::string("The quick brown fox jumps over the lazy dog", 43), 0xEC376Au},
        {std::string("MiXeD_CaSe", 10), 0xCC7F93u},
        {std::string("\x7f~`{", 4), 0x7DE9BFu},
        {std::string("\xf0\x9f\x98\x80 smile", 10), 0xD39D6Cu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unsigned(GASString::HashFunction(c.Text.data(), unsigned(c.Text.size()))), c.Hash)
            << "text of " << c.Text.size() << " bytes: " << c.Text;
}

// The hash as its definition gives it, from the last byte to the first.
unsigned ReferenceScriptHash(const std::string& text)
{
    uint32_t h = 5381;
    for (size_t i = text.size(); i-- > 0;) {
        uint32_t c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') c += 32;
        h = (h * 33u) ^ c;
    }
    return h & 0xFFFFFFu;
}

TEST_F(ManagerTest, LongTextsInternByEveryByteAndHashAtFirstUse)
{
    // Lengths around the word, lane and eager-hash boundaries; each text is
    // changed in one byte at its start, middle and end, and the changed
    // texts must be nodes of their own.
    const unsigned lengths[] = {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100, 257, 4096};
    for (unsigned length : lengths) {
        std::string text(length, 'x');
        for (unsigned i = 0; i < length; ++i) text[i] = char('A' + (i * 7) % 26);
        GASString s = Make(text);
        ASSERT_EQ(s.GetSize(), length);
        EXPECT_EQ(Make(text).GetNode(), s.GetNode()) << length;
        EXPECT_EQ(s.GetHash(), ReferenceScriptHash(text)) << length;
        EXPECT_EQ(s.GetHashFlags() & GASStringNode::Flag_HashPending, 0u) << "resolved once read, " << length;
        std::set<GASStringNode*> nodes{s.GetNode()};
        std::vector<GASString> held;
        for (unsigned at : std::set<unsigned>{0u, length / 2, length - 1}) {
            std::string changed = text;
            changed[at] = char(changed[at] ^ 0x20);
            held.push_back(Make(changed));
            EXPECT_TRUE(nodes.insert(held.back().GetNode()).second) << length << " changed at " << at;
            EXPECT_EQ(held.back().GetHash(), ReferenceScriptHash(changed)) << length << " changed at " << at;
            // Only ASCII case was changed: the case-insensitive hash agrees.
            EXPECT_EQ(held.back().GetHash(), s.GetHash()) << length << " changed at " << at;
        }
        // Joined from parts, the same text finds the same node.
        const unsigned cut = length / 3;
        GASString joined = Make(text.substr(0, cut)) + text.substr(cut).c_str();
        EXPECT_EQ(joined.GetNode(), s.GetNode()) << length;
    }
    // A long text not yet hashed says so; its lower-case twin hashes alike.
    const std::string upper(200, 'Q');
    GASString big = Make(upper);
    EXPECT_NE(big.GetHashFlags() & GASStringNode::Flag_HashPending, 0u);
    EXPECT_EQ(big.ToLower().GetHash(), big.GetHash());
    EXPECT_EQ(big.GetHash(), ReferenceScriptHash(upper));
}

TEST_F(ManagerTest, ShortTextsTakeSlotsLongerOnesABlockOfTheirOwn)
{
    GASString warm = Make("w");  // the first slot block
    const unsigned before = Heap->GetUsedSpace();
    {
        GASString eleven = Make("abcdefghijk");
        EXPECT_EQ(eleven.GetSize(), 11u);
        EXPECT_EQ(Heap->GetUsedSpace(), before) << "11 bytes and the zero fit a slot";
    }
    {
        GASString twelve = Make("abcdefghijkl");
        const unsigned usable = GMemoryHeap::GetUsableSize(twelve.ToCStr());
        EXPECT_GE(usable, 13u);
        EXPECT_EQ(Heap->GetUsedSpace(), before + usable) << "a block of size + 1";
        EXPECT_EQ(GMemoryHeap::GetAllocHeap(twelve.ToCStr()), Heap);
        EXPECT_STREQ(twelve.ToCStr(), "abcdefghijkl");
    }
    EXPECT_EQ(Heap->GetUsedSpace(), before) << "the long text is freed with its node";

    // Slots are reused and never overlap: 400 short texts of distinct bytes.
    std::vector<GASString> held;
    for (int i = 0; i < 400; ++i) held.push_back(Make(std::to_string(i * 7919) + "xx"));
    for (int i = 0; i < 400; ++i) EXPECT_EQ(Bytes(held[size_t(i)]), std::to_string(i * 7919) + "xx");
}

TEST_F(ManagerTest, JoinedRunsInternLikeTheirConcatenation)
{
    const std::string x(20, 'x'), y = "yyyyyyyyyy", z = "Z";
    GASString joined = Make(x + y + z);
    const unsigned before = Heap->GetUsedSpace();
    EXPECT_EQ(Manager->CreateStringNode(x.data(), 20, (y + z).data(), 11), joined.GetNode());
    EXPECT_EQ(Manager->CreateStringNode(x.data(), 20, y.data(), 10, z.data(), 1), joined.GetNode());
    EXPECT_EQ(Heap->GetUsedSpace(), before) << "the joined buffer is freed on a hit";

    GASString a = Make("ab"), b = Make("cd");
    EXPECT_EQ(a + b, Make("abcd"));
    EXPECT_EQ(a + "cd", Make("abcd"));
    EXPECT_EQ(a + "", a);
    GASString c = a;
    c += b;
    c += "!";
    EXPECT_EQ(c, "abcd!");
    EXPECT_EQ(a, "ab") << "+= replaces only its own handle";
    EXPECT_EQ(a.AppendChar(0xE9), "ab\xc3\xa9");
    EXPECT_EQ(a.AppendChar(0x1F600), "ab\xf0\x9f\x98\x80");
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(GASString(Manager->CreateStringNode(L"h\u00e9llo")), "h\xc3\xa9llo");
    GString kernel("from a kernel string");
    EXPECT_EQ(Manager->CreateString(kernel), "from a kernel string");
    c.Clear();
    EXPECT_EQ(c.GetNode(), Manager->GetEmptyStringNode());
    c = "assigned";
    EXPECT_EQ(c, Make("assigned"));
}

TEST_F(ManagerTest, GroupInterningGivesWhatOneByOneInterningGives)
{
    // Texts already interned and new ones, repeats inside one group, case
    // twins, an empty text, a null text, a zero byte and texts too long for
    // a slot; groups shorter and longer than the lookahead.
    std::vector<std::string> texts;
    std::mt19937 rng(17);
    for (int i = 0; i < 150; ++i) {
        switch (rng() % 6) {
        case 0: texts.push_back(std::to_string(rng() % 40)); break;
        case 1: texts.push_back("Held" + std::to_string(rng() % 5)); break;
        case 2: texts.push_back("held" + std::to_string(rng() % 5)); break;
        case 3: texts.push_back(std::string(12 + rng() % 20, char('a' + rng() % 3))); break;
        case 4: texts.push_back(std::string("z\0", 2) + char('0' + rng() % 4)); break;
        default: texts.push_back(rng() % 2 ? "" : "x"); break;
        }
    }
    std::vector<GASString> held;
    for (int i = 0; i < 5; ++i) held.push_back(Make("Held" + std::to_string(i)));
    for (const unsigned count : {0u, 1u, 7u, 24u, 25u, 150u}) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<GASStringKey> keys;
        for (unsigned i = 0; i < count; ++i)
            keys.push_back(GASStringKey{texts[i].data(), 0, unsigned(texts[i].size())});
        if (count == 7) keys[3] = GASStringKey{nullptr, 0, 5};
        std::vector<GASStringNode*> nodes(count + 1, nullptr);
        Manager->CreateStringNodes(keys.data(), count, nodes.data());
        std::vector<GASString> got;
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_NE(nodes[i], nullptr) << i;
            got.emplace_back(nodes[i]);
        }
        EXPECT_EQ(nodes[count], nullptr) << "nothing written past the group";
        for (unsigned i = 0; i < count; ++i) {
            const bool null = count == 7 && i == 3;
            const std::string want = null ? "" : texts[i];
            EXPECT_EQ(Bytes(got[i]), want) << i;
            EXPECT_EQ(got[i].GetNode(), Manager->CreateStringNode(want.data(), unsigned(want.size()))) << i;
            EXPECT_EQ(keys[i].HashValue, uint32_t(GASString::HashFunction(want.data(), unsigned(want.size())))) << i;
        }
        std::set<std::string> live = {""};
        for (unsigned i = 0; i < count; ++i)
            if (keys[i].pStr) live.insert(texts[i]);
        for (int i = 0; i < 5; ++i) live.insert("Held" + std::to_string(i));
        EXPECT_EQ(Manager->GetLiveNodeCount(), live.size()) << "one node per distinct text";
    }
}

// Texts are matched byte by byte at every length, whatever the way a
// length is compared: a letter of another case anywhere (the same hash)
// makes another node, the same bytes from another buffer find the same node.
TEST_F(ManagerTest, TextsThatDifferInOneLettersCaseAreOtherNodesAtEveryLength)
{
    std::mt19937 rng(77);
    for (unsigned n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::string base(n, '\0');
        for (char& c : base) c = char((rng() % 2 ? 'a' : 'A') + rng() % 26);
        const GASString held = Make(base);
        const std::string copy = base;
        EXPECT_EQ(Make(copy).GetNode(), held.GetNode());
        std::vector<GASString> variants;
        for (unsigned at = 0; at < n; ++at) {
            std::string other = base;
            other[at] = char(other[at] ^ 0x20);
            variants.push_back(Make(other));
            EXPECT_EQ(variants.back().GetHash(), held.GetHash()) << "byte " << at;
            EXPECT_NE(variants.back().GetNode(), held.GetNode()) << "byte " << at;
            EXPECT_EQ(Bytes(variants.back()), other) << "byte " << at;
        }
        for (unsigned at = 0; at < n; ++at)
            for (unsigned other = at + 1; other < n; ++other)
                ASSERT_NE(variants[at].GetNode(), variants[other].GetNode()) << at << " " << other;
    }
}

TEST_F(ManagerTest, EveryNodeFindsItsManagerFromItsAddress)
{
    std::vector<GASString> held;
    std::set<uintptr_t> pages;
    for (unsigned i = 0; i < 4 * GASStringNodePage::NodeCount; ++i) {
        held.push_back(Make("node" + std::to_string(i)));
        pages.insert(reinterpret_cast<uintptr_t>(held.back().GetNode()) & ~uintptr_t(1023));
    }
    EXPECT_GE(pages.size(), 4u);
    for (const GASString& s : held) EXPECT_EQ(s.GetNode()->GetManager(), Manager.get());
    for (uintptr_t page : pages) EXPECT_EQ(GMemoryHeap::GetAllocHeap(reinterpret_cast<void*>(page)), Heap);
    static_assert(GASStringNodePage::NodeCount >= 30, "pages of 1008 bytes hold 31 nodes on 64-bit");
}

TEST_F(ManagerTest, ByteLengthPathOnlyForPureAscii)
{
    struct Case {
        std::string Text;
        unsigned Length;
        bool ByteFlag;
        std::vector<unsigned> Chars;
    };
    const Case cases[] = {
        {"hi", 2, true, {'h', 'i'}},
        {"h\xc3\xa9", 2, false, {'h', 0xE9}},
        {"\xe9", 1, false, {0xFFFD}},              // a lone byte of 0x80 or more is U+FFFD, never 0xFFFFFFE9
        {"a\xe9z", 3, false, {'a', 0xFFFD, 'z'}},  // as many characters as bytes, yet not ASCII
        {std::string("a\0b", 3), 1, false, {'a'}},
    };
    for (const Case& c : cases) {
        GASString s = Make(c.Text);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass sees the flag the first may have set
            EXPECT_EQ(s.GetLength(), c.Length) << c.Text;
            EXPECT_EQ((s.GetHashFlags() & GASStringNode::Flag_LengthIsSize) != 0, c.ByteFlag) << c.Text;
            for (unsigned i = 0; i < c.Chars.size(); ++i) EXPECT_EQ(s.GetCharAt(i), c.Chars[i]) << c.Text;
            EXPECT_EQ(s.GetCharAt(unsigned(c.Chars.size())), 0u);
            EXPECT_EQ(s.GetCharAt(1000), 0u);
        }
    }
    GASString three = Make("\xc3\xa0\xc3\xa9\xc3\xae");
    EXPECT_EQ(three.GetCharAt(5), 0u);
    GASString five = Make("abcde");
    EXPECT_EQ(five.Substring(2, 2).GetNode(), Manager->GetEmptyStringNode());
    EXPECT_EQ(five.Substring(1, 100), "bcde");
    EXPECT_EQ(five.Substring(3, 1).GetNode(), Manager->GetEmptyStringNode());
    EXPECT_EQ(five.Substring(7, 9).GetNode(), Manager->GetEmptyStringNode());
    five.GetLength();  // byte path
    EXPECT_EQ(five.Substring(1, 100), "bcde");
    EXPECT_EQ(five.Substring(5, 9).GetNode(), Manager->GetEmptyStringNode());
    GASString accented = Make("h\xc3\xa9llo");
    EXPECT_EQ(accented.GetSize(), 6u);
    EXPECT_EQ(accented.Substring(1, 3), "\xc3\xa9l");
}

TEST_F(ManagerTest, TextsWithAZeroByteKeepTheirSizeButCaseFormsStopThere)
{
    const std::string one("aB\0c", 4), other("aB\0d", 4);
    GASString a = Make(one), b = Make(other);
    EXPECT_EQ(a.GetSize(), 4u);
    EXPECT_NE(a, b) << "texts that differ after the zero byte stay apart";
    EXPECT_EQ(a.ToLower(), "ab");
    EXPECT_EQ(a.ToLower().GetSize(), 2u);
    EXPECT_EQ(a.ToUpper(), "AB");
    EXPECT_EQ(a.ToLower(), b.ToLower());
    GASString lead = Make(std::string("\0x", 2));
    EXPECT_EQ(lead.ToLower().GetNode(), Manager->GetEmptyStringNode());
    EXPECT_EQ(lead.GetLowercaseNode(), Manager->GetEmptyStringNode()) << "resolved, not left for a retry";
}

TEST_F(ManagerTest, CaseFormsMapThroughTheUnicodeTables)
{
    GASString mixed = Make("Caf\xc3\x89 \xce\xa3");
    EXPECT_EQ(mixed.ToLower(), "caf\xc3\xa9 \xcf\x83");
    EXPECT_EQ(mixed.ToUpper(), "CAF\xc3\x89 \xce\xa3");
    EXPECT_EQ(mixed.ToLower().GetLowercaseNode(), mixed.ToLower().GetNode());
    EXPECT_EQ(Make("\xe9").ToLower(), "\xef\xbf\xbd") << "invalid bytes lower as U+FFFD";
    std::string longText(600, 'Q');
    EXPECT_EQ(Bytes(Make(longText).ToLower()), std::string(600, 'q'));
}

// Plain ASCII takes a path of its own: every code agrees with the tables, in
// texts short and long, and a text with any other byte still maps as a whole.
TEST_F(ManagerTest, AsciiCaseFormsAgreeWithTheTablesForEveryCode)
{
    std::string all, lower, upper;
    for (unsigned c = 1; c < 0x80; ++c) {
        all += char(c);
        lower += char(G_NameLowerChar(c));
        upper += char(G_towupper(wchar_t(c)));
    }
    for (int repeat : {1, 3}) {
        std::string text, wantLower, wantUpper;
        for (int i = 0; i < repeat; ++i) text += all, wantLower += lower, wantUpper += upper;
        EXPECT_EQ(Bytes(Make(text).ToLower()), wantLower);
        EXPECT_EQ(Bytes(Make(text).ToUpper()), wantUpper);
        EXPECT_EQ(Make(text).GetLowercaseNode(), Make(wantLower).GetNode());
    }
    EXPECT_EQ(Bytes(Make(all + "\xc3\x89").ToLower()), lower + "\xc3\xa9");
    EXPECT_EQ(Make("onLoad").GetLowercaseNode(), Make("onload").GetNode());
    EXPECT_EQ(Make("onload").GetLowercaseNode(), Make("onload").GetNode()) << "a lower-case name is its own form";
}

// UTF-8 strings of one- to four-byte characters, checked against the C library.
class Utf8ReferenceTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        const char* old = setlocale(LC_CTYPE, nullptr);
        Saved = old ? old : "C";
        ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override
    {
        setlocale(LC_CTYPE, Saved.c_str());
        ManagerTest::TearDown();
    }
    static std::string Encode(uint32_t c)
    {
        char buffer[8];
        int used = 0;
        GUTF8Util::EncodeChar(buffer, &used, c);
        return std::string(buffer, size_t(used));
    }
    static uint32_t RandomChar(std::mt19937& rng, bool bmpOnly)
    {
        for (;;) {
            uint32_t c = 0;
            switch (rng() % (bmpOnly ? 3 : 4)) {
                case 0:
                    c = 1 + rng() % 0x7F;
                    break;
                case 1:
                    c = 0x80 + rng() % 0x780;
                    break;
                case 2:
                    c = 0x800 + rng() % 0xF7FE;
                    break;
                default:
                    c = 0x10000 + rng() % 0x100000;
                    break;
            }
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            if (c == 0xFFFE || c == 0xFFFF) continue;
            return c;
        }
    }
    // Characters and their byte offsets as the C library decodes them.
    static void Decode(const std::string& text, std::vector<wchar_t>* chars, std::vector<size_t>* offsets)
    {
        std::mbstate_t state{};
        size_t at = 0;
        while (at < text.size()) {
            wchar_t wc = 0;
            const size_t n = mbrtowc(&wc, text.data() + at, text.size() - at, &state);
            ASSERT_TRUE(n != size_t(-1) && n != size_t(-2) && n != 0) << "at " << at;
            chars->push_back(wc);
            offsets->push_back(at);
            at += n;
        }
        offsets->push_back(at);
    }
    std::string Saved;
};

TEST_F(Utf8ReferenceTest, LengthCharAtAndSubstringAgreeWithMbrtowc)
{
    std::mt19937 rng(20261213);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const unsigned count = rng() % 40;
        for (unsigned i = 0; i < count; ++i) text += Encode(RandomChar(rng, true));
        std::vector<wchar_t> chars;
        std::vector<size_t> offsets;
        Decode(text, &chars, &offsets);
        ASSERT_EQ(chars.size(), count);

        GASString s = Make(text);
        ASSERT_EQ(s.GetLength(), chars.size()) << "round " << round;
        for (unsigned i = 0; i <= chars.size(); ++i)
            ASSERT_EQ(s.GetCharAt(i), i < chars.size() ? unsigned(chars[i]) : 0u) << "round " << round << " at " << i;
        for (int k = 0; k < 8; ++k) {
            const unsigned start = count ? rng() % (count + 1) : 0;
            const unsigned end = start + rng() % (count + 3);
            const size_t from = offsets[start], to = offsets[std::min<size_t>(end, count)];
            const std::string expected = end > start ? text.substr(from, to - from) : std::string();
            ASSERT_EQ(Bytes(s.Substring(int(start), int(end))), expected)
                << "round " << round << " " << start << ".." << end;
        }
    }
}

TEST_F(Utf8ReferenceTest, LocaleCompareHasTheSignOfTheWideComparisons)
{
    std::mt19937 rng(77);
    // Letters fold in both libraries alike; the rest of the BMP is taken
    // from characters without case (digits, punctuation, CJK).
    auto randomChar = [&rng](bool caseless) -> uint32_t {
        switch (rng() % 4) {
            case 0:
                return 'a' + rng() % 26;
            case 1:
                return 'A' + rng() % 26;
            case 2:
                return caseless ? 0x4E00 + rng() % 0x5000 : RandomChar(rng, true);
            default:
                return '0' + rng() % 10;
        }
    };
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (unsigned length : {249u, 250u, 1000u}) {
        for (int round = 0; round < 60; ++round) {
            const bool caseless = round % 2 == 0;
            std::vector<uint32_t> a, b;
            for (unsigned i = 0; i < length; ++i) a.push_back(randomChar(caseless));
            b = a;
            switch (round % 6) {
                case 0:
                    break;  // equal
                case 1:
                    b[rng() % length] = randomChar(caseless);
                    break;  // one change
                case 2:
                    b.resize(rng() % length);
                    break;  // a prefix
                case 3:
                    b[length - 1] = randomChar(caseless);
                    break;  // the last one
                case 4:     // case only
                    for (uint32_t& c : b)
                        if (c < 0x80 && isalpha(int(c))) c ^= 0x20;
                    break;
                default:
                    b.push_back(randomChar(caseless));
                    break;  // longer
            }
            std::string ta, tb;
            std::wstring wa, wb;
            for (uint32_t c : a) ta += Encode(c), wa += wchar_t(c);
            for (uint32_t c : b) tb += Encode(c), wb += wchar_t(c);
            GASString s = Make(ta);
            EXPECT_EQ(sign(s.LocaleCompare_CaseCheck(tb.c_str(), unsigned(-1), true)),
                      sign(wcscmp(wa.c_str(), wb.c_str())))
                << length << "/" << round;
            EXPECT_EQ(sign(s.LocaleCompare_CaseCheck(tb.data(), unsigned(tb.size()), true)),
                      sign(wcscmp(wa.c_str(), wb.c_str())));
            if (caseless) {
                EXPECT_EQ(sign(s.LocaleCompare_CaseCheck(tb.c_str(), unsigned(-1), false)),
                          sign(wcscasecmp(wa.c_str(), wb.c_str())))
                    << length << "/" << round;
            }
        }
    }
    // The other text is bounded by its length, not by a zero.
    GASString s = Make("abc");
    EXPECT_EQ(s.LocaleCompare_CaseCheck("abcdef", 3, true), 0);
    EXPECT_LT(s.LocaleCompare_CaseCheck("abd", 3, true), 0);
    EXPECT_EQ(s.LocaleCompare_CaseCheck("ABC", 3, false), 0);
    EXPECT_GT(Make("\xf0\x9f\x98\x80").LocaleCompare_CaseCheck("\xef\xbf\xbc", 3, true), 0)
        << "above U+FFFF compares as U+FFFD";
}

// ---- leak report ----

struct LeakCase {
    unsigned Live;
    bool WithLog;
    unsigned Listed;
};

class LeakReportTest : public StringTest, public ::testing::WithParamInterface<LeakCase> {};

TEST_P(LeakReportTest, CountsEveryLiveStringAndListsTheFirstSixteen)
{
    const LeakCase c = GetParam();
    GPtr<RecordingLog> log = GPtr<RecordingLog>::Adopt(new RecordingLog);
    {
        auto manager = std::make_unique<GASStringManager>(Heap);
        if (c.WithLog) manager->SetLeakReportLog(log.GetPtr(), "menu.gmv");
        for (unsigned i = 0; i < c.Live; ++i) {
            // A reference nobody gives back, as a script object that outlived its movie.
            manager->CreateStringNode(("leak" + std::to_string(i) + "_long_enough_for_a_block").c_str())->AddRef();
        }
        GASString released = manager->CreateString("released");
    }
    EXPECT_EQ(Heap->GetUsedSpace(), 0u) << "leaked texts are freed all the same";
    if (!c.WithLog || c.Live == 0) {
        EXPECT_TRUE(log->Lines.empty());
        return;
    }
    ASSERT_EQ(log->Lines.size(), 2u);
    EXPECT_EQ(log->Lines[0].Type, unsigned(GMvLog::Log_ScriptError));
    EXPECT_EQ(log->Lines[0].Text,
              "Script memory leaks in movie 'menu.gmv', including " + std::to_string(c.Live) + " string nodes\n");
    std::string listing;
    for (unsigned i = 0; i < c.Listed; ++i)
        listing += (i ? ", '" : "'") + ("leak" + std::to_string(i) + "_long_enough_for_a_block") + "'";
    EXPECT_EQ(log->Lines[1].Text, "Leaked string content: " + listing + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LeakReportTest,
                         ::testing::Values(LeakCase{3, true, 3}, LeakCase{20, true, 16}, LeakCase{20, false, 0},
                                           LeakCase{0, true, 0}));

TEST_F(StringTest, LeakReportNamesTwinsButNeverTheBuiltInNames)
{
    GPtr<RecordingLog> log = GPtr<RecordingLog>::Adopt(new RecordingLog);
    {
        GASStringBuiltinManager builtins(Heap);
        builtins.GetStringManager()->SetLeakReportLog(log.GetPtr(), nullptr);
        GASString held = builtins.GetBuiltin(GASBuiltin_Object);
        GASString other = builtins.GetStringManager()->CreateString("Temporary");
        other.GetLowercaseNode();
    }
    EXPECT_TRUE(log->Lines.empty()) << "nothing is left once the table lets go";
    {
        GASStringBuiltinManager builtins(Heap);
        builtins.GetStringManager()->SetLeakReportLog(log.GetPtr(), nullptr);
        GASStringNode* leaked = builtins.GetStringManager()->CreateStringNode("Hello");
        leaked->AddRef();
        leaked->ResolveLowercase();
    }
    ASSERT_EQ(log->Lines.size(), 2u);
    EXPECT_EQ(log->Lines[0].Text, "Script memory leaks in movie '', including 2 string nodes\n");
    EXPECT_EQ(log->Lines[1].Text, "Leaked string content: 'Hello', 'hello'\n");
    EXPECT_EQ(Heap->GetUsedSpace(), 0u);
}

TEST_F(StringTest, ALaterLogReplacesTheEarlierOne)
{
    GPtr<RecordingLog> first = GPtr<RecordingLog>::Adopt(new RecordingLog);
    GPtr<RecordingLog> second = GPtr<RecordingLog>::Adopt(new RecordingLog);
    {
        GASStringManager manager(Heap);
        manager.SetLeakReportLog(first.GetPtr(), "a");
        manager.SetLeakReportLog(second.GetPtr(), "b");
        EXPECT_EQ(first->GetRefCount(), 1);
        manager.CreateStringNode("x")->AddRef();
    }
    EXPECT_TRUE(first->Lines.empty());
    ASSERT_EQ(second->Lines.size(), 2u);
    EXPECT_EQ(second->Lines[0].Text, "Script memory leaks in movie 'b', including 1 string nodes\n");
    EXPECT_EQ(second->GetRefCount(), 1) << "the manager let go of its reference";
}

// ---- built-in names ----

TEST_F(StringTest, BuiltinNamesAreInternedFlaggedAndTwinned)
{
    GASStringBuiltinManager builtins(Heap);
    GASStringManager* manager = builtins.GetStringManager();
    EXPECT_EQ(builtins.GetBuiltinNode(GASBuiltin_Empty), manager->GetEmptyStringNode());
    EXPECT_EQ(builtins.GetBuiltin(GASBuiltin_Object).GetLowercaseNode(), builtins.GetBuiltinNode(GASBuiltin_object));
    EXPECT_EQ(unsigned(GASBuiltin_object), 57u);
    EXPECT_NE(builtins.GetBuiltinNode(GASBuiltin_object)->pData, GMv_pASBuiltinTable[57])
        << "\"object\" was first interned as the copied twin of \"Object\"";
    std::set<const GASStringNode*> distinct;
    for (unsigned i = 0; i < GASBuiltinConst_Count_; ++i) {
        const GASStringNode* node = builtins.GetBuiltinNode(GASBuiltinType(i));
        EXPECT_NE(node->HashFlags & GASStringNode::Flag_Builtin, 0u) << i;
        EXPECT_NE(node->pLower, nullptr) << i;
        EXPECT_STREQ(node->pData, GMv_pASBuiltinTable[i]);
        distinct.insert(node);
    }
    EXPECT_EQ(distinct.size(), size_t(GASBuiltinConst_Count_)) << "147 distinct names";
    EXPECT_EQ(unsigned(GASBuiltinConst_Count_), 147u);
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCStr(GASBuiltin_length), "length");
    EXPECT_EQ(unsigned(GASBuiltin_length), 146u);
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCStr(GASBuiltin_Empty), "");
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCStr(GASBuiltin_LocManager), "LocManager");
    EXPECT_EQ(unsigned(GASBuiltin_LocManager), 43u);
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCStr(GASBuiltin_onPress), "onPress");
    EXPECT_EQ(unsigned(GASBuiltin_onPress), 88u);
    EXPECT_STREQ(GASStringBuiltinManager::GetBuiltinCStr(GASBuiltin_0_), "0");
    EXPECT_EQ(unsigned(GASBuiltin_0_), 135u);

    // A name interned by a script is the built-in node.
    GASString fromScript = manager->CreateString("prototype");
    EXPECT_EQ(fromScript, builtins.GetBuiltin(GASBuiltin_prototype));
    EXPECT_EQ(builtins.CreateConstString("onEnterFrame"), builtins.GetBuiltin(GASBuiltin_onEnterFrame));
    // The lent handle is the table's own: the same node, no count added.
    const int32_t counted = builtins.GetBuiltinNode(GASBuiltin_prototype)->RefCount;
    const GASString& lent = builtins.GetBuiltinName(GASBuiltin_prototype);
    EXPECT_EQ(lent, fromScript);
    EXPECT_EQ(&lent, &builtins.GetBuiltinName(GASBuiltin_prototype));
    EXPECT_EQ(lent.GetNode()->RefCount, counted);
    EXPECT_EQ(builtins.GetBuiltinName(GASBuiltinConst_Count_).GetNode(), manager->GetEmptyStringNode());
    builtins.ReleaseBuiltins();
    EXPECT_EQ(builtins.GetBuiltinNode(GASBuiltin_prototype), manager->GetEmptyStringNode());
    EXPECT_EQ(builtins.GetBuiltinName(GASBuiltin_prototype).GetNode(), manager->GetEmptyStringNode());
    EXPECT_EQ(fromScript, "prototype") << "a script's handle keeps the node alive";
    EXPECT_EQ(fromScript.GetNode()->RefCount, counted - 1) << "the table let go of its handle";
    // Made again after a release, the names are the script's node again.
    builtins.InitBuiltins();
    EXPECT_EQ(builtins.GetBuiltinName(GASBuiltin_prototype), fromScript);
    EXPECT_EQ(fromScript.GetNode()->RefCount, counted);
}

// ---- string context ----

TEST_F(StringTest, ContextComparesByTheVersionsCaseRule)
{
    GASGlobalContext gc(Heap);
    const GASStringContext v6(&gc, 6), v7(&gc, 7);
    GASString name = v7.CreateString("OnPress");
    EXPECT_FALSE(v6.IsCaseSensitive());
    EXPECT_TRUE(v7.IsCaseSensitive());
    EXPECT_TRUE(v6.CompareConstString_CaseCheck(name, "onpress"));
    EXPECT_FALSE(v7.CompareConstString_CaseCheck(name, "onpress"));
    EXPECT_TRUE(v7.CompareConstString_CaseCheck(name, "OnPress"));
    EXPECT_TRUE(v7.CompareConstString_CaseInsensitive(name, "ONPRESS"));
    EXPECT_FALSE(v6.CompareConstString_CaseCheck(name, "onpressed"));
    EXPECT_EQ(v6.GetStringManager(), gc.GetStringManager());
    EXPECT_EQ(v6.GetBuiltinManager()->GetBuiltin(GASBuiltin_Object), v7.CreateConstString("Object"));
    EXPECT_EQ(v6.GetEmptyString().GetNode(), gc.GetStringManager()->GetEmptyStringNode());
}

// ---- running out of memory ----

class RefusingLimit : public GMemoryHeap::LimitHandler {
public:
    bool OnExceedLimit(GMemoryHeap*, unsigned) override { return false; }
    void OnFreeSegment(GMemoryHeap*, unsigned) override {}
};

TEST_F(StringTest, AllocationFailuresGiveTheEmptyStringAndAStickyCount)
{
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x4000;
    desc.Reserve = 0;
    desc.Limit = 0x8000;
    GMemoryHeap* small = GMemory::pGlobalHeap->CreateHeap("small", desc);
    RefusingLimit refuse;
    small->SetLimitHandler(&refuse);
    {
        GASStringManager manager(small);
        EXPECT_EQ(manager.GetAllocFailureCount(), 0u);
        const std::string huge(0x10000, 'h');
        GASString none = manager.CreateString(huge.c_str());
        EXPECT_EQ(none.GetNode(), manager.GetEmptyStringNode());
        EXPECT_EQ(manager.GetAllocFailureCount(), 1u);

        // Fill the heap with distinct texts until the manager runs out.
        std::vector<GASString> held;
        std::vector<std::string> texts;
        unsigned i = 0;
        for (; i < 10000 && manager.GetAllocFailureCount() == 1; ++i) {
            texts.push_back("text number " + std::to_string(i) + " of the flood");
            held.push_back(manager.CreateString(texts.back().c_str()));
        }
        ASSERT_EQ(manager.GetAllocFailureCount(), 2u) << "the heap must run out within the loop";
        EXPECT_EQ(held.back().GetNode(), manager.GetEmptyStringNode());
        held.pop_back();
        texts.pop_back();
        for (size_t k = 0; k < held.size(); ++k) ASSERT_EQ(held[k], texts[k].c_str()) << "earlier strings intact";
        // After freeing, interning works again; the count stays.
        held.erase(held.begin(), held.begin() + long(held.size() / 2));
        GASString again = manager.CreateString("text after the flood, long enough");
        EXPECT_EQ(again, "text after the flood, long enough");
        EXPECT_GE(manager.GetAllocFailureCount(), 2u);
        const unsigned failures = manager.GetAllocFailureCount();
        GASString more = manager.CreateString("another long text after the flood");
        EXPECT_EQ(manager.GetAllocFailureCount(), failures) << "only failures raise it";
    }
    EXPECT_EQ(small->GetUsedSpace(), 0u);
    small->Release();
}

TEST(ScriptStringManagerWithoutHeap, StillHasTheEmptyString)
{
    // No heap at all: the first page comes from the system, everything else fails.
    GASStringManager manager(nullptr);
    GASString empty = manager.CreateEmptyString();
    EXPECT_EQ(empty.GetManager(), &manager);
    GASString failed = manager.CreateString("anything");
    EXPECT_EQ(failed.GetNode(), manager.GetEmptyStringNode());
    EXPECT_GE(manager.GetAllocFailureCount(), 1u);
    EXPECT_EQ((empty + failed).GetNode(), manager.GetEmptyStringNode());
}

}  // namespace
