#include <string>
#include <vector>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/loader_impl_fixture.h"
#include "movieplayer/loader/text_clipboard.h"
#include "movieplayer/loader/text_key_map.h"

using KM = GMvTextKeyMap;

class KeyMapLoaderTest : public LoaderImplTest {};

// The loader's own key map is the default one, in sorted order; the
// clipboard it installs starts empty.
TEST_F(KeyMapLoaderTest, LoaderInstallsDefaultKeyMapAndEmptyClipboard)
{
    GPtr<GMvState> km = GPtr<GMvState>::Adopt(Impl->GetStateAddRef(GMvState_TextKeyMap));
    ASSERT_TRUE(km);
    ASSERT_EQ(km->GetStateType(), GMvState_TextKeyMap);
    auto* map = static_cast<KM*>(km.GetPtr());
    ASSERT_EQ(map->GetEntryCount(), 24u);
    // key code: actions in the order tried
    const std::vector<std::pair<unsigned, unsigned>> order = {
        {8, KM::DeleteBack},      {13, KM::InsertNewLine},   {16, KM::EndSelection},   {16, KM::BeginSelection},
        {33, KM::MovePageStart},  {33, KM::MovePageUp},      {34, KM::MovePageEnd},    {34, KM::MovePageDown},
        {35, KM::MoveTextEnd},    {35, KM::MoveLineEnd},     {36, KM::MoveTextStart},  {36, KM::MoveLineStart},
        {37, KM::MoveLeft},       {38, KM::MoveUp},          {39, KM::MoveRight},      {40, KM::MoveDown},
        {45, KM::PasteClipboard}, {45, KM::CopySelection},   {46, KM::CutSelection},   {46, KM::DeleteForward},
        {65, KM::SelectAllText},  {67, KM::CopySelection},   {86, KM::PasteClipboard}, {88, KM::CutSelection},
    };
    for (unsigned i = 0; i < 24; ++i) {
        EXPECT_EQ(map->GetEntry(i).KeyCode, order[i].first) << i;
        EXPECT_EQ(map->GetEntry(i).Action, order[i].second) << i;
    }

    GPtr<GMvState> cb = GPtr<GMvState>::Adopt(Impl->GetStateAddRef(GMvState_TextClipboard));
    ASSERT_TRUE(cb);
    auto* clip = static_cast<GMvTextClipboard*>(cb.GetPtr());
    EXPECT_EQ(clip->GetText().GetLength(), 0u);
    EXPECT_EQ(clip->GetStyledData(), nullptr);
}

class KeyMapLookupTest : public GameHeapTest {};

TEST_F(KeyMapLookupTest, DefaultBindingsMatchModifiersAndKeyState)
{
    KM map;
    ASSERT_EQ(map.InitDefaultKeyMap(), &map);
    struct Case {
        unsigned Key;
        uint8_t Mods;
        KM::KeyState State;
        int Action;  // -1: no entry
    };
    const Case cases[] = {
        {33, 0x02, KM::KeyDown, KM::MovePageStart},   // Ctrl+PgUp
        {33, 0x00, KM::KeyDown, KM::MovePageUp},
        {33, 0x03, KM::KeyDown, KM::MovePageStart},   // Ctrl+Shift+PgUp: extra bits do not block
        {45, 0x03, KM::KeyDown, KM::PasteClipboard},  // Ctrl+Shift+Insert: the Shift binding is first
        {45, 0x02, KM::KeyDown, KM::CopySelection},
        {45, 0x00, KM::KeyDown, -1},                  // plain Insert is left to the field
        {46, 0x01, KM::KeyDown, KM::CutSelection},
        {46, 0x02, KM::KeyDown, KM::DeleteForward},
        {46, 0x00, KM::KeyDown, KM::DeleteForward},
        {16, 0x01, KM::KeyDown, KM::BeginSelection},
        {16, 0x00, KM::KeyUp, KM::EndSelection},
        {37, 0x00, KM::KeyUp, -1},                    // no key-up bindings beyond Shift
        {37, 0x01, KM::KeyDown, KM::MoveLeft},        // Shift+Left still moves
        {37, 0x01 | 0x08 | 0x10 | 0x20 | 0x80, KM::KeyDown, KM::MoveLeft},
        {35, 0x02 | 0x80, KM::KeyDown, KM::MoveTextEnd},
        {27, 0x00, KM::KeyDown, -1},                  // Escape
        {0, 0x00, KM::KeyDown, -1},
        {1000, 0xFF, KM::KeyDown, -1},                // beyond the last key code
        {86, 0x00, KM::KeyDown, -1},                  // V without Ctrl
    };
    for (const Case& c : cases) {
        const KM::KeyMapEntry* e = map.Find(c.Key, GMvSpecialKeysState(c.Mods), c.State);
        if (c.Action < 0) {
            EXPECT_EQ(e, nullptr) << c.Key << " mods " << int(c.Mods);
        } else {
            ASSERT_NE(e, nullptr) << c.Key << " mods " << int(c.Mods);
            EXPECT_EQ(e->Action, unsigned(c.Action)) << c.Key << " mods " << int(c.Mods);
        }
    }
}

TEST_F(KeyMapLookupTest, NewBindingIsTriedFirstAndWideMasksNeverMatch)
{
    KM map;
    map.InitDefaultKeyMap();
    KM::KeyMapEntry e;
    e.Action = KM::SelectAllText;
    e.KeyCode = 37;
    const KM::KeyMapEntry* stored = map.AddKeyEntry(e);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Action, unsigned(KM::SelectAllText));
    EXPECT_EQ(map.Find(37, GMvSpecialKeysState(0), KM::KeyDown)->Action, unsigned(KM::SelectAllText));
    // Walking one key code's entries: the new one, then the default.
    const KM::KeyMapEntry* first = map.FindFirstEntry(37);
    ASSERT_NE(first, nullptr);
    const KM::KeyMapEntry* second = map.FindNextEntry(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Action, unsigned(KM::MoveLeft));
    EXPECT_EQ(map.FindNextEntry(second), nullptr);
    EXPECT_EQ(map.FindNextEntry(&map.GetEntry(map.GetEntryCount() - 1)), nullptr);
    EXPECT_EQ(map.FindNextEntry(nullptr), nullptr);

    // A mask bit above the modifier byte can never be held.
    KM::KeyMapEntry wide;
    wide.Action = KM::MoveTextStart;
    wide.KeyCode = 27;
    wide.ModifierMask = 0x100;
    map.AddKeyEntry(wide);
    EXPECT_EQ(map.Find(27, GMvSpecialKeysState(0xFF), KM::KeyDown), nullptr);
}

// Records every store report.
class RecordingClipboard : public GMvTextClipboard {
public:
    std::vector<std::wstring> Stored;
    void OnTextStore(const wchar_t* text, unsigned length) override
    {
        ASSERT_NE(text, nullptr);
        Stored.emplace_back(text, length);
    }
};

class PlainClipboardTest : public GameHeapTest {};

TEST_F(PlainClipboardTest, PlainTextStoresAndReports)
{
    GPtr<RecordingClipboard> clip = GPtr<RecordingClipboard>::Adopt(new RecordingClipboard);
    clip->SetPlainText(L"abc\0def", 7);  // an explicit length keeps embedded zeros
    EXPECT_EQ(clip->GetText().GetLength(), 7u);
    clip->SetPlainText(L"hello", ~0u);  // all ones: up to the terminator
    EXPECT_EQ(std::wstring(clip->GetText().ToWStr(), clip->GetText().GetLength()), L"hello");
    clip->SetPlainText(L"", 0);
    EXPECT_EQ(clip->GetText().GetLength(), 0u);
    clip->SetText(nullptr, 5);  // no text: stored as empty, never read
    EXPECT_EQ(clip->GetText().GetLength(), 0u);
    ASSERT_EQ(clip->Stored.size(), 4u);
    EXPECT_EQ(clip->Stored[0].size(), 7u);
    EXPECT_EQ(clip->Stored[1], L"hello");
    EXPECT_EQ(clip->Stored[2], L"");
    EXPECT_EQ(clip->Stored[3], L"");
}

TEST_F(PlainClipboardTest, Utf8TextDecodesWithReplacement)
{
    struct Case {
        const char* Utf8;
        std::wstring Expected;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", L"a\u00E9\u20AC"},  // three characters of 1, 2 and 3 bytes
        {"\xF0\x9F\x98\x80z", std::wstring{wchar_t(0xFFFD), L'z'}},  // beyond 16 bits
        {"\xEF\xBF\xBD", std::wstring{wchar_t(0xFFFD)}},
        {"", L""},
    };
    for (const Case& c : cases) {
        GPtr<RecordingClipboard> clip = GPtr<RecordingClipboard>::Adopt(new RecordingClipboard);
        clip->SetText(GString(c.Utf8));
        EXPECT_EQ(std::wstring(clip->GetText().ToWStr() ? clip->GetText().ToWStr() : L"", clip->GetText().GetLength()),
                  c.Expected)
            << c.Utf8;
        ASSERT_EQ(clip->Stored.size(), 1u);
        EXPECT_EQ(clip->Stored[0], c.Expected);
    }
}
