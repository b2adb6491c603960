#pragma once

// The tokenizer of the text fields' HTML dialect. It hands out start tags,
// their attributes, content and end tags one at a time; names, content and
// values are returned as (pointer, length) and stay valid until the next call.
// Malformed input puts it into a final stop state.

#include <cstdint>

#include "movieplayer/kernel/containers.h"

// Number forms shared with the CSS reader; each is false when the text is not
// a number of its form.
bool GMvParseInt(const wchar_t* text, unsigned count, int32_t* out);
bool GMvParseFloat(const wchar_t* text, unsigned count, float* out);
bool GMvParseHexInt(const wchar_t* text, unsigned count, uint32_t* out);

// Case-insensitive comparison of a wide text with an ASCII keyword over the
// keyword's length (a shorter text never matches).
bool GMvStartsWithNoCase(const wchar_t* text, unsigned count, const char* keyword);
bool GMvEqualsNoCase(const wchar_t* text, unsigned count, const char* name);

struct GMvSGMLElementDesc {
    enum Kind {
        Elem_Unknown = 0,
        Elem_A,
        Elem_B,
        Elem_BR,
        Elem_FONT,
        Elem_I,
        Elem_IMG,
        Elem_LI,
        Elem_P,
        Elem_SPAN,
        Elem_TAB,
        Elem_TEXTFORMAT,
        Elem_U,
    };
    const char* Name;
    Kind ElemKind;
    bool EmptyElement;

    // The row of a tag name (any case), or null.
    static const GMvSGMLElementDesc* FindElem(const wchar_t* name, unsigned length);
};

struct GMvSGMLAttributeDesc {
    enum Kind {
        Attr_Unknown = 0,
        Attr_ALIGN,
        Attr_ALPHA,
        Attr_BASELINE,
        Attr_BLOCKINDENT,
        Attr_CENTER,
        Attr_CLASS,
        Attr_COLOR,
        Attr_FACE,
        Attr_HEIGHT,
        Attr_HREF,
        Attr_HSPACE,
        Attr_ID,
        Attr_INDENT,
        Attr_JUSTIFY,
        Attr_KERNING,
        Attr_LEADING,
        Attr_LEFT,
        Attr_LEFTMARGIN,
        Attr_LETTERSPACING,
        Attr_RIGHT,
        Attr_RIGHTMARGIN,
        Attr_SIZE,
        Attr_SRC,
        Attr_TABSTOPS,
        Attr_TARGET,
        Attr_VSPACE,
        Attr_WIDTH,
    };
    const char* Name;
    Kind AttrKind;

    static Kind Find(const wchar_t* name, unsigned length);
};

class GMvSGMLParser {
public:
    enum TokenKind {
        Tok_Stop,
        Tok_StartTag,
        Tok_Content,
        Tok_EndTag,
        Tok_EmptyElementEnd,
        Tok_EndOfInput,
    };

    GMvSGMLParser(const wchar_t* text, unsigned length, bool condenseWhite = false);

    TokenKind GetNext();
    bool IsStopped() const { return State == S_Stop; }
    // An attribute value without quotes was read.
    bool HasUnquotedValue() const { return UnquotedValue; }

    // After a start tag: its name. False when the tokenizer is not there.
    bool ParseStartElement(const wchar_t** name, unsigned* length);
    // Inside a start tag: the next attribute's name; false at the end of the
    // attribute list or on a stop.
    bool GetNextAttribute(const wchar_t** name, unsigned* length);
    // The value of the attribute just named; false when it has none or is
    // malformed (then the tokenizer stops).
    bool GetNextAttributeValue(const wchar_t** value, unsigned* length);
    bool ParseContent(const wchar_t** text, unsigned* length);
    bool ParseEndElement(const wchar_t** name, unsigned* length);

private:
    enum StateType {
        S_Initial,
        S_Stop,
        S_StartTagName,  // '<' consumed, the name follows
        S_InTag,         // attributes may follow
        S_AttrValue,     // '=' consumed, the quoted value follows
        S_TagEnd,        // at '>' or '/' closing the attribute list
        S_Content,
        S_EndTagName,  // "</" consumed
        S_EndTagDone,  // the end tag's name was read and '>' consumed
        S_Eof,
    };

    bool AtEnd() const { return Pos >= End; }
    void SkipSpace();
    void ReadName(const wchar_t** name, unsigned* length);
    void SkipComment();
    // A character reference at Pos: its value and length, or false.
    bool ReadReference(uint32_t* value, unsigned* length) const;
    // The value at Pos (quoted, or bare up to a space or '>') into Value: a
    // quoted one without references in place, others in the scratch buffer;
    // false (and stop) when malformed.
    bool ReadQuotedValue();
    void SkipAttributes();
    void AfterTagName();
    void AfterValue();
    bool ScratchPush(wchar_t c)
    {
        if (ScratchLength >= Scratch.GetSize()) return ScratchGrowPush(c);
        Scratch[ScratchLength++] = c;
        return true;
    }
    bool ScratchGrowPush(wchar_t c);

    const wchar_t* Pos;
    const wchar_t* End;
    StateType State = S_Initial;
    bool CondenseWhite;
    GArray<wchar_t> Scratch;
    unsigned ScratchLength = 0;
    const wchar_t* Value = nullptr;
    unsigned ValueLength = 0;
    bool UnquotedValue = false;
};
