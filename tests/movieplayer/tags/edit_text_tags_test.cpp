#include <initializer_list>
#include <string>

#include "movieplayer/loader/edit_text_def.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "tools/movie/movie_edit_text_writer.h"

using moviewriter::Writer;

class EditTextTags : public TagLoadTest {
protected:
    GMvEditTextCharacterDef* EditText(uint32_t id) const
    {
        GMvResource* r = Resource(id);
        return r ? dynamic_cast<GMvEditTextCharacterDef*>(r) : nullptr;
    }
};

namespace {

// Bits most significant first, then whole bytes: kept apart from the movie
// writer so that the byte-exact cases do not share its encoder.
class EditTextBits {
public:
    EditTextBits& Bits(int count, uint32_t value)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> used_);
            used_ = (used_ + 1) & 7;
        }
        return *this;
    }
    EditTextBits& Bytes(std::initializer_list<uint8_t> b)
    {
        used_ = 0;
        bytes_.insert(bytes_.end(), b);
        return *this;
    }
    std::vector<uint8_t> Take() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// Id 3, an empty rectangle, then the two flag bytes and what follows.
std::vector<uint8_t> EditTextBody(uint8_t flags0, uint8_t flags1, std::initializer_list<uint8_t> rest)
{
    return EditTextBits().Bytes({3, 0, 0x00, flags0, flags1}).Bytes(rest).Take();
}

// A field with every optional block.
moviewriter::EditText FullField(uint16_t id)
{
    moviewriter::EditText e;
    e.id = id;
    e.xMin = -40;
    e.xMax = 2000;
    e.yMin = 20;
    e.yMax = 500;
    e.wordWrap = e.multiline = e.border = e.html = e.autoSize = true;
    e.hasFont = true;
    e.fontId = 9;
    e.fontHeight = 360;
    e.hasColor = true;
    e.color[0] = 0x11;
    e.color[1] = 0x22;
    e.color[2] = 0x33;
    e.color[3] = 0x80;
    e.hasMaxLength = true;
    e.maxLength = 40;
    e.hasLayout = true;
    e.align = 2;
    e.leftMargin = 60;
    e.rightMargin = 80;
    e.indent = -100;
    e.leading = 40;
    e.variable = "_root.score";
    e.hasText = true;
    e.text = "<p>Hi</p>";
    return e;
}

}  // namespace

TEST_F(EditTextTags, ByteExactBodiesGiveTheirFields)
{
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        uint16_t flags;
        float height;
        float indent, leftMargin;
        uint32_t color;
    } cases[] = {
        {"all flags clear", EditTextBody(0x00, 0x00, {0}), 0x0120, 1.0f, 0, 0, 0xFF000000u},
        {"no select", EditTextBody(0x00, 0x10, {0}), 0x0100, 1.0f, 0, 0, 0xFF000000u},
        {"outlines", EditTextBody(0x00, 0x01, {0}), 0x0020, 1.0f, 0, 0, 0xFF000000u},
        {"no select and outlines", EditTextBody(0x00, 0x11, {0}), 0x0000, 1.0f, 0, 0, 0xFF000000u},
        // HasLayout: align, left 0xFFFF, right 0, indent 0xFFF6, leading 0.
        {"layout", EditTextBody(0x00, 0x20, {1, 0xFF, 0xFF, 0, 0, 0xF6, 0xFF, 0, 0, 0}), 0x0320, 1.0f, -10.0f,
         65535.0f, 0xFF000000u},
        // HasFont with the largest height; the font names nothing.
        {"font height", EditTextBody(0x01, 0x00, {7, 0, 0xFF, 0xFF, 0}), 0x0120, 65535.0f, 0, 0, 0xFF000000u},
        // HasTextColor, then the read-only and password bits.
        {"colour", EditTextBody(0x1C, 0x00, {0x10, 0x20, 0x30, 0x40, 0}), 0x012C, 1.0f, 0, 0, 0x40102030u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        w.Tag(37, c.body);
        Load(Movie(w));
        GMvEditTextCharacterDef* def = EditText(3);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->GetResourceTypeCode(), 0x8300u);
        EXPECT_EQ(def->Flags, c.flags);
        EXPECT_EQ(def->TextHeight, c.height);
        EXPECT_EQ(def->Indent, c.indent);
        EXPECT_EQ(def->LeftMargin, c.leftMargin);
        EXPECT_EQ(def->Color.Raw, c.color);
        EXPECT_EQ(def->pFont.GetResourcePtr(), nullptr);
        EXPECT_TRUE(Log->Entries.empty());
    }
}

TEST_F(EditTextTags, RectangleAndStringsFollowUnalignedBits)
{
    // A 12-bit rectangle ends mid-byte: the flags start on the next byte.
    std::vector<uint8_t> body = EditTextBits()
                                    .Bytes({3, 0})
                                    .Bits(5, 12)
                                    .Bits(12, uint32_t(-40) & 0xFFF)
                                    .Bits(12, 2000)
                                    .Bits(12, 20)
                                    .Bits(12, 500)
                                    .Bytes({0x80, 0x00, 'v', 0, 'H', 'e', 'l', 'l', 'o', 0})
                                    .Take();
    Writer w;
    w.Tag(37, body);
    w.Tag(37, moviewriter::DefineEditTextBody(FullField(4)));
    Load(Movie(w));
    GMvEditTextCharacterDef* def = EditText(3);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->TextRect.Left, -40.0f);
    EXPECT_EQ(def->TextRect.Right, 2000.0f);
    EXPECT_EQ(def->TextRect.Top, 20.0f);
    EXPECT_EQ(def->TextRect.Bottom, 500.0f);
    EXPECT_STREQ(def->VariableName.ToCStr(), "v");
    EXPECT_STREQ(def->DefaultText.ToCStr(), "Hello");

    // The writer's full field, read back whole.
    GMvEditTextCharacterDef* full = EditText(4);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->Flags, 0x0120 | 0x0001 | 0x0002 | 0x0010 | 0x0040 | 0x0080 | 0x0200);
    EXPECT_EQ(full->FontId, 9u);
    EXPECT_EQ(full->TextHeight, 360.0f);
    EXPECT_EQ(full->Color.Raw, 0x80112233u);
    EXPECT_EQ(full->MaxLength, 40);
    EXPECT_EQ(full->Alignment, 2u);
    EXPECT_EQ(full->LeftMargin, 60.0f);
    EXPECT_EQ(full->RightMargin, 80.0f);
    EXPECT_EQ(full->Indent, -100.0f);
    EXPECT_EQ(full->Leading, 40.0f);
    EXPECT_STREQ(full->VariableName.ToCStr(), "_root.score");
    EXPECT_STREQ(full->DefaultText.ToCStr(), "<p>Hi</p>");
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(EditTextTags, FontIsLookedUpWhenTheTagIsRead)
{
    moviewriter::EditText before = FullField(4);
    moviewriter::EditText after = FullField(5);
    before.fontId = after.fontId = 7;
    Writer w;
    w.Tag(37, moviewriter::DefineEditTextBody(before));  // the font comes later
    w.Tag(10, {7, 0});
    w.Tag(37, moviewriter::DefineEditTextBody(after));
    Load(Movie(w));
    ASSERT_NE(EditText(4), nullptr);
    ASSERT_NE(EditText(5), nullptr);
    EXPECT_FALSE(EditText(4)->pFont.IsIndex());
    EXPECT_EQ(EditText(4)->pFont.GetResourcePtr(), nullptr);
    // Fonts are bound with the movie: the definition keeps the movie's handle.
    GMvResourceHandle font;
    ASSERT_TRUE(Data()->GetResourceHandle(&font, 7));
    ASSERT_TRUE(font.IsIndex());
    ASSERT_TRUE(EditText(5)->pFont.IsIndex());
    EXPECT_EQ(EditText(5)->pFont.GetBindIndex(), font.GetBindIndex());
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(EditTextTags, InsideASpriteTheTagIsReadButNotRegistered)
{
    Writer nested;
    nested.Tag(37, moviewriter::DefineEditTextBody(FullField(8)));
    nested.Tag(37, moviewriter::DefineEditTextBody(FullField(9)));
    nested.ShowFrame();
    Writer w;
    Sprite(w, 5, 1, nested);
    Load(Movie(w));
    EXPECT_EQ(Resource(8), nullptr);
    EXPECT_EQ(Resource(9), nullptr);
    EXPECT_NE(dynamic_cast<GMvSpriteDef*>(Resource(5)), nullptr);
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(EditTextTags, EveryCutShortBodyRegistersNothingAndLogsOneLine)
{
    const std::vector<uint8_t> whole = moviewriter::DefineEditTextBody(FullField(4));
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        for (bool atFileEnd : {false, true}) {
            Writer w;
            w.Tag(37, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
            if (!atFileEnd) w.Tag(37, moviewriter::DefineEditTextBody(FullField(6)));
            Load(Movie(w));
            EXPECT_EQ(Resource(4), nullptr);
            if (!atFileEnd) {
                EXPECT_NE(EditText(6), nullptr);  // the stream stayed in step
            }
            ASSERT_EQ(Log->Entries.size(), 1u);
            EXPECT_NE(Log->Entries[0].Text.find("cut short"), std::string::npos) << Log->Entries[0].Text;
            Log->Entries.clear();
        }
    }
}

TEST_F(EditTextTags, SettingsFlagOnlyAnEditTextDefinedBeforeThem)
{
    Writer w;
    Shape(w, 2);
    w.Tag(10, {7, 0});
    moviewriter::CSMTextSettings(w, 4);  // before its definition
    w.Tag(37, moviewriter::DefineEditTextBody(FullField(4)));
    w.Tag(37, moviewriter::DefineEditTextBody(FullField(5)));
    moviewriter::CSMTextSettings(w, 5);
    for (uint16_t other : {2, 7, 99}) moviewriter::CSMTextSettings(w, other);
    w.Tag(74, {4, 0, 0x40, 0, 0});  // cut short: changes nothing
    Load(Movie(w));
    ASSERT_NE(EditText(4), nullptr);
    ASSERT_NE(EditText(5), nullptr);
    EXPECT_FALSE(EditText(4)->IsFlag(GMvEditTextCharacterDef::Flags_AdvancedAntiAliasing));
    EXPECT_TRUE(EditText(5)->IsFlag(GMvEditTextCharacterDef::Flags_AdvancedAntiAliasing));
    EXPECT_EQ(Resource(2)->GetResourceTypeCode() >> 8, unsigned(GMvResource::RT_ShapeDef));
    EXPECT_EQ(Resource(99), nullptr);
    ASSERT_EQ(Log->Entries.size(), 1u);
    EXPECT_NE(Log->Entries[0].Text.find("CSMTextSettings"), std::string::npos);
}

TEST_F(EditTextTags, EveryMovieHoldsTheEmptyTextDefinition)
{
    Writer w;
    Load(Movie(w));
    GMvEditTextCharacterDef* def = EditText(0x10002);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Flags, 0x0D28);
    EXPECT_TRUE(def->IsEmptyTextDef());
    EXPECT_EQ(def->TextHeight, 240.0f);
    EXPECT_EQ(def->Color.Raw, 0xFF000000u);
    EXPECT_EQ(def->pFont.GetResourcePtr(), nullptr);
    EXPECT_EQ(def->MaxLength, 0);
    EXPECT_TRUE(def->VariableName.IsEmpty());
    EXPECT_TRUE(def->DefaultText.IsEmpty());
    EXPECT_EQ(def->TextRect.Right - def->TextRect.Left, 0.0f);
}
