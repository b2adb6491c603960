#pragma once

// Lays one paragraph at a time out into lines of a view's line buffer:
// fonts, advances, kerning, letter spacing, tabs, bullets, inline images,
// line breaks (with the owner's line-formatting hook), justification and
// alignment. One formatter serves one formatting pass of a view.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "movieplayer/textlayout/text_doc_view.h"

class GMvParagraphFormatter {
public:
    GMvParagraphFormatter(GMvTextDocView* view, GMvTextLog* log);
    ~GMvParagraphFormatter();
    GMvParagraphFormatter(const GMvParagraphFormatter&) = delete;
    GMvParagraphFormatter& operator=(const GMvParagraphFormatter&) = delete;

    void SetInsertionPoint(GMvTextLineBuffer* lines, unsigned index)
    {
        pLines = lines;
        LineIndex = index;
    }
    unsigned GetInsertionIndex() const { return LineIndex; }
    void SetRunningY(int y) { RunningY = y; }
    int GetRunningY() const { return RunningY; }

    // Lays p out and inserts its lines; false when a line could not be made.
    bool Format(const GMvTextParagraph& p);

    int GetParagraphWidth() const { return ParaWidest; }
    int GetParagraphHeight() const { return ParaHeight; }
    int GetParagraphStartY() const { return ParaStartY; }
    bool IsRealignNeeded() const { return RealignNeeded; }

    // Longest run of hook rewinds one paragraph may cause; a listener that
    // keeps moving the break must not hold the pass forever.
    static constexpr unsigned MaxHookRewindsPerChar = 2;
    // Glyph room of the line scratch a view keeps after a pass.
    static constexpr size_t kKeptScratchGlyphs = 512;

private:
    using GlyphEntry = GMvTextLineBuffer::GlyphEntry;

    // Everything needed to resume layout at a character.
    struct Cursor {
        bool Valid = false;
        int PrevGlyph = -1;  // index in the temporary line; -1 at a line start
        GPtr<GMvFontHandle> LastFont;
        uint32_t LastColor = 0;
        bool ColorWritten = false;
        GMvFont* PrevFont = nullptr;
        wchar_t PrevChar = 0;
        unsigned PrevGlyphIndex = 0;
        float PrevAdvance = 0;
        int PrevAlignedAdvance = 0;
        bool PrevIsImage = false;
        int LineWidth = 0;
        int VisibleWidth = 0;
        unsigned CharsOnLine = 0;
        float MaxAscent = 0, MaxDescent = 0, MaxLeading = 0;
        unsigned CharPos = 0;
        int FirstLineIndent = 0;
        int LeftOffset = 0;
        int RightMargin = 0;
        GMvTextLineBuffer::GlyphInserter Inserter;
        unsigned SpaceCount = 0, TrailingCount = 0;
        bool PrevKerning = false;
        bool NewLineSeen = false;
        unsigned HookCount = 0;
        unsigned NextTabStop = 0;
    };

    void InitParagraph(const GMvTextParagraph& p);
    // Lays an open composition's characters into the paragraph that holds it.
    void MergeComposition(const GMvTextParagraph& p);
    const GMvTextFormat* FormatAt(const GMvTextParagraph& p, unsigned pos) const;
    void InitCustomWordWrapping();
    bool CheckWordWrap(float visibleAdvance, bool isWhite, int& x);
    bool HandleCustomWordWrap();
    bool FinalizeLine();
    void ResetLineState();
    float GetActualFontSize(const GMvTextFormat* fmt, const GMvFontHandle* h) const;
    GMvFontHandle* FindFont(const GMvTextFormat* fmt, bool quiet);
    void LogMissingGlyph(const GMvTextFormat* fmt, const GMvFont* font, uint32_t ch);
    GString SearchLogFor(const GMvTextFormat* fmt, unsigned flags);
    unsigned FontFlagsFor(const GMvTextFormat* fmt) const;
    void Rewind(const Cursor& to);
    void EnsureCapacity(unsigned glyphs);

    GMvTextDocView* pView;
    GMvTextLog* pLog;
    GMvTextLineBuffer* pLines = nullptr;
    unsigned LineIndex = 0;

    const GMvTextParagraph* pPara = nullptr;
    const GMvTextParagraphFormat* pParaFormat = nullptr;
    unsigned ParaStart = 0;
    const wchar_t* pText = nullptr;
    unsigned TextSize = 0;
    std::vector<wchar_t> MergedText;
    unsigned CompOffset = 0, CompLength = 0;
    const GMvTextParagraph* pCompPara = nullptr;
    wchar_t Separator = 10;

    // The line being built: in the view's scratch, or in the formatter's
    // own buffers while another pass of the same view holds the scratch.
    static GMvTextDocView::FormatScratch* TakeScratch(GMvTextDocView* view);
    GMvTextLineBuffer::GlyphArray OwnGlyphs;
    GMvTextLineBuffer::FormatDataArray OwnData;
    GMvTextDocView::FormatScratch* pScratch;
    GMvTextLineBuffer::GlyphArray& TempGlyphs;
    GMvTextLineBuffer::FormatDataArray& TempData;
    unsigned LineTextPos = 0;

    Cursor Cur, LineStartCursor, HalfWidthCursor, BreakCursor;

    // Font lookups of this pass, by interned format.
    std::unordered_map<const GMvTextFormat*, GPtr<GMvFontHandle>> FontCache;
    const GMvTextFormat* pPrevFormat = nullptr;
    GMvFontHandle* pPrevHandle = nullptr;  // held by FontCache

    const unsigned* pTabStops = nullptr;
    unsigned TabStopCount = 0;

    bool CustomWrap = false;
    unsigned Phase = 1;
    unsigned ProposedBreak = 0;
    bool InsertHyphen = false;
    unsigned HookRewinds = 0;
    std::vector<wchar_t> HookText;
    std::vector<float> HookWidths;

    float AvailableWidth = 0;
    int RunningY = 0;
    int ParaStartY = 0;
    int ParaWidest = 0;
    int ParaHeight = 0;
    bool RealignNeeded = false;
};
