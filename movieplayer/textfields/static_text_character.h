#pragma once

// A placed static text: every glyph run of its definition laid out once as
// one line of its own line buffer, then drawn by the same glyph batching and
// vector fallback as text fields. A text snapshot's selection shows as
// background rectangles under it.

#include <cstdint>
#include <memory>

#include "movieplayer/loader/generic_character.h"
#include "movieplayer/loader/static_text_def.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_filter.h"
#include "movieplayer/textlayout/text_highlighter.h"
#include "movieplayer/textlayout/text_line_buffer.h"

class GMvLog;
class GMvMovieRoot;

// Halves away from zero.
int GMvRoundTwips(float v);

class GMvStaticTextCharacter : public GMvGenericCharacter {
public:
    enum : uint8_t { Flag_FrameAdvanced = 0x02 };
    // The selection backgrounds of a snapshot, made on first use.
    struct HighlightHolder {
        GMvTextHighlighter Highlighter;
        GPtr<GMvDrawingContext> Drawing = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext);
    };

    // log receives the undefined-font error and the imported-font warning;
    // it may be null.
    GMvStaticTextCharacter(GMvStaticTextCharacterDef* def, GMvMovieDefImpl* movieDef, GMvCharacter* parent,
                           uint32_t id, GMvLog* log);
    ~GMvStaticTextCharacter() override;

    void SetFilters(const GMvTextFilter& filter) override { Filter.CopyParams(filter); }
    void Display(GMvDisplayContext& context) override;
    void AdvanceFrame(bool nextFrame, float) override
    {
        Flags = uint8_t(nextFrame ? (Flags | Flag_FrameAdvanced) : (Flags & ~Flag_FrameAdvanced));
    }

    HighlightHolder* CreateTextHighlighter();
    HighlightHolder* GetHighlightHolder() const { return pHighlight.get(); }
    GMvStaticTextCharacterDef* GetStaticTextDef() const { return pTextDef; }
    const GMvTextLineBuffer& GetLineBuffer() const
    {
        EnsureLayout();
        return Lines;
    }
    const GMvTextFilter& GetFilter() const { return Filter; }
    uint8_t GetFlags() const { return Flags; }
    // The glyph and shadow parameters Display gives the line buffer.
    GMvTextFieldParam GetFieldParam() const;

private:
    // False when a record's font is not there (yet).
    bool Layout(GMvMovieDefImpl* movieDef, GMvLog* log);
    // Lays the text out again while its font was missing: a font defined
    // after the text is there by the time it is drawn or read.
    void EnsureLayout() const;

    GMvStaticTextCharacterDef* pTextDef;  // the movie keeps it
    GMvTextLineBuffer Lines;
    GMvTextFilter Filter;
    std::unique_ptr<HighlightHolder> pHighlight;
    GPtr<GMvMovieDefImpl> pWaitingDef;  // set while a font is missing
    uint8_t Flags = 0;
};

// Makes static text for the definitions a sprite places and hands every
// other definition to the next factory (text fields, say), when there is one.
class GMvStaticTextFactory : public GMvCharacterFactory {
public:
    explicit GMvStaticTextFactory(GMvCharacterFactory* next = nullptr) : pNext(next) {}
    GMvCharacter* CreateCharacter(const GMvSpriteRoot::CreateInfo& info, GMvASCharacter* parent,
                                  uint32_t id) override;

private:
    GMvCharacterFactory* pNext;  // not held
};
