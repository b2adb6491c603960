// The TextField methods: formats over ranges, replacing text, the clipboard,
// character and line queries and the composition styles. Each acts on the
// field character that is its this and leaves the result undefined for any
// other this or too few arguments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "movieplayer/builtins/as_rectangle.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textfields/as_text_field.h"
#include "movieplayer/textfields/as_text_format.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

constexpr unsigned TextFieldNoPos = ~0u;

GMvEditTextCharacter* TextFieldThis(const GASFnCall& fn)
{
    if (!fn.ThisPtr || fn.ThisPtr->GetObjectType() != GASObjectInterface::Object_TextField) return nullptr;
    return dynamic_cast<GMvEditTextCharacter*>(fn.ThisPtr->ToASCharacter());
}

// The methods that change text or formats stand aside for a style sheet.
GMvEditTextCharacter* UnstyledTextFieldThis(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    return field && !field->HasStyleSheet() ? field : nullptr;
}

// A number truncated toward zero into a position; beyond the range it
// saturates.
unsigned TextFieldTruncPos(double v)
{
    const double t = std::trunc(v);
    return t >= 4294967295.0 ? TextFieldNoPos : unsigned(t);
}

// A script pays for the characters of the field's text that a range covers.
void PayForRange(const GMvEditTextCharacter* field, unsigned begin, unsigned end)
{
    const unsigned length = field->GetDocument()->GetLength();
    const unsigned b = std::min(begin, length), e = std::min(end, length);
    if (e > b) field->PayForText(e - b);
}

// Work units each format run of a restyled paragraph costs: a new run moves
// the paragraph's later runs, so restyling a text of many runs range by
// range takes the runs' count each call.
constexpr uint64_t WorkPerFormatRun = 4;

// Pays for the format runs of the paragraphs that [begin, end) touches.
void PayForRuns(const GMvEditTextCharacter* field, unsigned begin, unsigned end)
{
    const GMvStyledText* text = field->GetDocument()->GetStyledText();
    unsigned at = 0;
    const int first = text->GetParagraphByIndex(begin, &at);
    if (first < 0) return;
    uint64_t runs = 0;
    unsigned start = begin - std::min(begin, at);
    for (unsigned k = unsigned(first); k < text->GetParagraphsCount() && start <= end; ++k) {
        const GMvTextParagraph* p = text->GetParagraph(k);
        runs += p->GetFormatRuns().Count();
        start += p->GetLength();
    }
    field->PayForWork(runs * WorkPerFormatRun);
}

// A script string decoded to wide characters: short texts stay in the
// fixed buffer, longer ones take a buffer of their own.
class TextFieldWideText {
public:
    explicit TextFieldWideText(const GASString& text)
    {
        const char* cur = text.ToCStr();
        const char* end = cur + text.GetSize();
        wchar_t* out = Fixed;
        const size_t count = size_t(GUTF8Util::GetLength(cur, int(text.GetSize())));
        if (count >= std::size(Fixed)) {
            Long.resize(count + 1);
            out = Long.data();
        }
        // Up to the first zero character, as the document reads it.
        while (cur < end && Length < count) {
            const uint32_t c = GUTF8Util::DecodeNextCharBounded(&cur, end);
            if (c == 0) break;
            out[Length++] = wchar_t(c);
        }
        out[Length] = 0;
        pText = out;
    }
    const wchar_t* Get() const { return pText; }
    unsigned GetLength() const { return Length; }

private:
    wchar_t Fixed[1024];
    std::vector<wchar_t> Long;
    const wchar_t* pText = Fixed;
    unsigned Length = 0;
};

GASTextFormatObject* TextFormatArg(const GASFnCall& fn, int i)
{
    GASObject* o = fn.Arg(i) ? fn.Arg(i)->ToObject(fn.Env) : nullptr;
    return o && o->GetObjectType() == GASObjectInterface::Object_TextFormat ? static_cast<GASTextFormatObject*>(o)
                                                                             : nullptr;
}

void TextFieldNewTextFormat(const GASFnCall& fn, const GMvTextFormat& tf, const GMvTextParagraphFormat& pf)
{
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASTextFormatObject> object = GPtr<GASTextFormatObject>::Adopt(
        gc ? new (gc->GetHeap()) GASTextFormatObject(fn.Env) : new GASTextFormatObject(fn.Env));
    if (!object) return;
    object->SetTextFormat(fn.Env->GetSC(), tf);
    object->SetParagraphFormat(fn.Env->GetSC(), pf);
    fn.Result->SetAsObject(object.GetPtr());
}

void TextFieldSetIndex(const GASFnCall& fn, unsigned index)
{
    fn.Result->SetNumber(index == TextFieldNoPos ? -1.0 : double(index));
}

// The wide text of a line as a script string.
GASString TextFieldWideToString(GASEnvironment* env, const wchar_t* text, unsigned length)
{
    GString s;
    if (text && length) s.AppendString(text, int(length));
    return env->CreateString(s.ToCStr());
}

// The clipboard methods' arguments: rich text, then the range, each
// falling back on the kit and the selection.
struct TextFieldClipArgs {
    bool Rich;
    unsigned Begin, End;
};
TextFieldClipArgs ClipboardArgs(const GASFnCall& fn, GMvEditTextCharacter* field, GMvTextEditorKit* kit)
{
    GMvTextDocView* doc = field->GetDocument();
    const unsigned b = doc->GetBeginSelection(), e = doc->GetEndSelection();
    TextFieldClipArgs a{kit->DoesUseRichClipboard(), b < e ? b : e, b < e ? e : b};
    if (fn.NArgs >= 1) a.Rich = fn.Arg(0)->ToBool(fn.Env);
    if (fn.NArgs >= 2) a.Begin = fn.Arg(1)->ToUInt32(fn.Env);
    if (fn.NArgs >= 3) a.End = fn.Arg(2)->ToUInt32(fn.Env);
    return a;
}

// The IME style object named by category: the field's script object or a
// TextField object; null for anything else.
GASTextFieldObject* ImeStyleTarget(const GASFnCall& fn)
{
    if (!fn.ThisPtr) return nullptr;
    if (fn.ThisPtr->GetObjectType() == GASObjectInterface::Object_TextField) {
        auto* field = dynamic_cast<GMvEditTextCharacter*>(fn.ThisPtr->ToASCharacter());
        return field ? dynamic_cast<GASTextFieldObject*>(field->GetExistingASObject()) : nullptr;
    }
    if (fn.ThisPtr->GetObjectType() == GASObjectInterface::Object_TextFieldASObject)
        return static_cast<GASTextFieldObject*>(fn.ThisPtr->ToASObject());
    return nullptr;
}

const char* const ImeCategoryNames[GMvTextIMEStyle::SC_MaxNum] = {
    "compositionSegment", "clauseSegment", "convertedSegment", "phraseLengthAdj", "lowConfSegment"};
// The names of underline styles 1 to 5.
const char* const ImeUnderlineNames[] = {"single", "thick", "dotted", "ditheredSingle", "ditheredThick"};

bool ImeCategoryArg(const GASFnCall& fn, GMvTextIMEStyle::Category* out)
{
    if (fn.NArgs < 1) return false;
    const GASString name = fn.Arg(0)->ToString(fn.Env);
    for (unsigned i = 0; i < GMvTextIMEStyle::SC_MaxNum; ++i)
        if (std::strcmp(name.ToCStr(), ImeCategoryNames[i]) == 0) {
            *out = GMvTextIMEStyle::Category(i);
            return true;
        }
    return false;
}

// One colour property of a style object: "none" clears its bit, a finite
// number sets it opaque, anything else leaves it.
void ImeReadColor(GASEnvironment* env, GASObject* style, const char* name, GColor* color, uint8_t bit,
                  uint8_t* flags)
{
    GASValue v;
    if (!style->GetMember(env, env->CreateConstString(name), &v)) return;
    if (v.IsString() && std::strcmp(v.ToString(env).ToCStr(), "none") == 0) {
        *flags = uint8_t(*flags & ~bit);
        return;
    }
    const double n = v.ToNumber(env);
    if (!std::isfinite(n)) return;
    color->Raw = v.ToUInt32(env) | 0xFF000000u;
    *flags = uint8_t(*flags | bit);
}

}  // namespace

void GASTextFieldProto::GetTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env) return;
    unsigned begin = 0, end = TextFieldNoPos;
    if (fn.NArgs >= 1) {
        const double b = fn.Arg(0)->ToNumber(fn.Env);
        begin = (b != b || b < 0) ? 0u : TextFieldTruncPos(b);
    }
    auto toEnd = [](double v) { return v != v ? TextFieldNoPos : v < 0 ? 0u : TextFieldTruncPos(v); };
    if (fn.NArgs >= 2)
        end = toEnd(fn.Arg(1)->ToNumber(fn.Env));
    else if (fn.NArgs == 1)
        end = toEnd(fn.Arg(0)->ToNumber(fn.Env) + 1.0);
    if (begin > end) return;
    PayForRange(field, begin, end);
    GMvTextFormat tf;
    GMvTextParagraphFormat pf;
    field->GetDocument()->GetStyledText()->GetTextAndParagraphFormat(&tf, &pf, begin, end);
    TextFieldNewTextFormat(fn, tf, pf);
}

void GASTextFieldProto::GetNewTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env) return;
    const GMvStyledText* text = field->GetDocument()->GetStyledText();
    GMvTextFormat tf;
    GMvTextParagraphFormat pf;
    if (const GMvTextFormat* d = text->GetDefaultTextFormat()) tf = *d;
    if (const GMvTextParagraphFormat* d = text->GetDefaultParagraphFormat()) pf = *d;
    TextFieldNewTextFormat(fn, tf, pf);
}

void GASTextFieldProto::SetTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = UnstyledTextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    unsigned begin = 0, end = TextFieldNoPos;
    int formatArg = 0;
    if (fn.NArgs == 2) {
        const double i = fn.Arg(0)->ToNumber(fn.Env);
        if (i != i || i < 0) return;
        begin = TextFieldTruncPos(i);
        end = begin == TextFieldNoPos ? begin : begin + 1;
        formatArg = 1;
    } else if (fn.NArgs >= 3) {
        double b = fn.Arg(0)->ToNumber(fn.Env), e = fn.Arg(1)->ToNumber(fn.Env);
        if (b < 0) b = 0;
        if (e < 0) e = 0;
        if (!(e >= b)) return;
        begin = TextFieldTruncPos(b);
        end = TextFieldTruncPos(e);
        formatArg = 2;
    }
    GASTextFormatObject* format = TextFormatArg(fn, formatArg);
    if (!format) return;
    PayForRange(field, begin, end);
    PayForRuns(field, begin, end);
    GMvTextDocView* doc = field->GetDocument();
    doc->SetTextFormat(format->TextFormat, begin, end);
    doc->SetParagraphFormat(format->ParagraphFormat, begin, end);
    field->SetDirtyFlag();
}

void GASTextFieldProto::SetNewTextFormat(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = UnstyledTextFieldThis(fn);
    if (!field || fn.NArgs < 1) return;
    GASTextFormatObject* format = TextFormatArg(fn, 0);
    if (!format) return;
    GMvStyledText* text = field->GetDocument()->GetStyledText();
    GMvTextFormat tf;
    GMvTextParagraphFormat pf;
    if (const GMvTextFormat* d = text->GetDefaultTextFormat()) tf = *d;
    if (const GMvTextParagraphFormat* d = text->GetDefaultParagraphFormat()) pf = *d;
    text->SetDefaultTextFormat(tf.Merge(format->TextFormat));
    text->SetDefaultParagraphFormat(pf.Merge(format->ParagraphFormat));
}

void GASTextFieldProto::ReplaceSel(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = UnstyledTextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    GMvTextDocView* doc = field->GetDocument();
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*doc);
    if (!kit) return;
    const TextFieldWideText text(fn.Arg(0)->ToString(fn.Env));
    const unsigned n = text.GetLength();
    const GMvStyledText* styled = doc->GetStyledText();
    GMvTextFormat tf;
    GMvTextParagraphFormat pf;
    if (const GMvTextFormat* d = styled->GetDefaultTextFormat()) tf = *d;
    if (const GMvTextParagraphFormat* d = styled->GetDefaultParagraphFormat()) pf = *d;
    // A field that never had a selection has its caret at the start.
    const unsigned length = doc->GetLength();
    auto at = [length](unsigned pos) { return pos == GMvTextDocView::NoPosition ? 0u : std::min(pos, length); };
    const unsigned b = at(doc->GetBeginSelection()), e = at(doc->GetEndSelection());
    const unsigned s = b < e ? b : e, end = b < e ? e : b;
    doc->ReplaceText(text.Get(), s, end, n);
    // Everything after the replaced part moved.
    field->PayForText(uint64_t(length - end) + n);
    kit->SetCursorPos(s + n, false);
    doc->SetParagraphFormat(pf, s, s + n);
    doc->SetTextFormat(tf, s, s + n);
    field->SetDirtyFlag();
}

void GASTextFieldProto::ReplaceText(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = UnstyledTextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 3) return;
    const double bn = fn.Arg(0)->ToNumber(fn.Env), en = fn.Arg(1)->ToNumber(fn.Env);
    if (!(bn >= 0) || !(en >= 0)) return;
    const unsigned b = TextFieldTruncPos(bn), e = TextFieldTruncPos(en);
    if (e < b) return;
    GMvTextDocView* doc = field->GetDocument();
    const unsigned before = doc->GetLength();
    // The formats in force at b, copied: the replacement may free them.
    GMvTextFormat tf;
    GMvTextParagraphFormat pf;
    const GMvTextFormat* ptf = nullptr;
    const GMvTextParagraphFormat* ppf = nullptr;
    const GMvStyledText* styled = doc->GetStyledText();
    if (b < before) {
        styled->GetTextAndParagraphFormat(&ptf, &ppf, b);
    } else {
        ptf = styled->GetDefaultTextFormat();
        ppf = styled->GetDefaultParagraphFormat();
    }
    if (ptf) tf = *ptf;
    if (ppf) pf = *ppf;
    const TextFieldWideText text(fn.Arg(2)->ToString(fn.Env));
    const unsigned n = text.GetLength();
    doc->ReplaceText(text.Get(), b, e, n);
    // Everything after the replaced part moved.
    field->PayForText(uint64_t(before - std::min(e, before)) + n);
    if (GMvTextEditorKit* kit = GMvTextEditorKit::Of(*doc))
        if (kit->GetCursorPos() > doc->GetLength()) kit->SetCursorPos(doc->GetLength(), false);
    // Past the end the text was appended: its formats go where it landed.
    const unsigned at = std::min(b, before);
    doc->SetParagraphFormat(pf, at, at + n);
    doc->SetTextFormat(tf, at, at + n);
    field->SetDirtyFlag();
}

void GASTextFieldProto::RemoveTextField(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field) return;
    if (int64_t(field->GetDepth()) < GMvScriptDepthOffset) {
        GMvMovieRoot* root = field->GetMovieRoot();
        if (GMvLog* log = root ? root->GetSpriteLog() : nullptr) {
            GMvCharacterHandle* handle = field->CreateCharacterHandle();
            log->LogScriptWarning("%s.removeMovieClip() failed - depth must be >= 0\n",
                                  handle ? handle->GetName().ToCStr() : "");
        }
        return;
    }
    GMvASCharacter* parent = field->GetParent();
    GMvSprite* parentSprite = parent ? parent->ToSprite() : nullptr;
    if (!parentSprite) return;
    if (GMvSpriteRoot* root = parentSprite->GetSpriteRoot()) root->ReleaseFocusOf(field);
    GPtr<GMvEditTextCharacter> hold(field);
    parentSprite->RemoveDisplayObject(field->GetDepth(), field->GetId());
}

void GASTextFieldProto::AppendText(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = UnstyledTextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    const TextFieldWideText text(fn.Arg(0)->ToString(fn.Env));
    field->GetDocument()->AppendText(text.Get(), text.GetLength());
    field->SetDirtyFlag();
}

void GASTextFieldProto::AppendHtml(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = UnstyledTextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    const TextFieldWideText text(fn.Arg(0)->ToString(fn.Env));
    GMvStyledText::HTMLImageTagInfoArray images;
    field->GetDocument()->AppendHtml(text.Get(), text.GetLength(), false, &images);
    field->ProcessImageTags(images);
    field->SetDirtyFlag();
}

void GASTextFieldProto::CopyToClipboard(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    GMvTextEditorKit* kit = field ? GMvTextEditorKit::Of(*field->GetDocument()) : nullptr;
    if (!kit) return;
    const TextFieldClipArgs a = ClipboardArgs(fn, field, kit);
    kit->CopyToClipboard(a.Begin, a.End, a.Rich);
}

void GASTextFieldProto::CutToClipboard(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    GMvTextEditorKit* kit = field ? GMvTextEditorKit::Of(*field->GetDocument()) : nullptr;
    if (!kit) return;
    const TextFieldClipArgs a = ClipboardArgs(fn, field, kit);
    kit->CutToClipboard(a.Begin, a.End, a.Rich);
    field->SetDirtyFlag();
}

void GASTextFieldProto::PasteFromClipboard(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    GMvTextEditorKit* kit = field ? GMvTextEditorKit::Of(*field->GetDocument()) : nullptr;
    if (!kit) return;
    const TextFieldClipArgs a = ClipboardArgs(fn, field, kit);
    kit->PasteFromClipboard(a.Begin, a.End, a.Rich);
    field->SetDirtyFlag();
}

void GASTextFieldProto::GetCharIndexAtPoint(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 2) return;
    const float x = float(fn.Arg(0)->ToNumber(fn.Env) * 20.0), y = float(fn.Arg(1)->ToNumber(fn.Env) * 20.0);
    TextFieldSetIndex(fn, field->GetDocument()->GetCharIndexAtPoint(x, y));
}

void GASTextFieldProto::GetLineIndexAtPoint(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 2) return;
    const float x = float(fn.Arg(0)->ToNumber(fn.Env) * 20.0), y = float(fn.Arg(1)->ToNumber(fn.Env) * 20.0);
    TextFieldSetIndex(fn, field->GetDocument()->GetLineIndexAtPoint(x, y));
}

namespace {

// The four index queries of one signed argument: negative gives -1.
template <unsigned (GMvTextDocView::*Query)(unsigned)>
void TextFieldIndexQuery(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    const int32_t i = fn.Arg(0)->ToInt32(fn.Env);
    if (i < 0) {
        fn.Result->SetNumber(-1.0);
        return;
    }
    TextFieldSetIndex(fn, (field->GetDocument()->*Query)(unsigned(i)));
}

unsigned TextFieldLineLength(GMvTextDocView* doc, unsigned line)
{
    bool newLine = false;
    return doc->GetLineLength(line, &newLine);
}

void TextFieldBoundaries(const GASFnCall& fn, unsigned index, bool exact)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field) return;
    GRect<float> r(0, 0, 0, 0);
    GMvTextDocView* doc = field->GetDocument();
    if (!(exact ? doc->GetExactCharBoundaries(&r, index) : doc->GetCharBoundaries(&r, index))) {
        fn.Result->SetNull();
        return;
    }
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASRectangleObject> rect = GPtr<GASRectangleObject>::Adopt(
        gc ? new (gc->GetHeap()) GASRectangleObject(fn.Env) : new GASRectangleObject(fn.Env));
    if (!rect) return;
    rect->SetProperties(fn.Env, GRect<double>(double(r.Left) / 20.0, double(r.Top) / 20.0, double(r.Right) / 20.0,
                                              double(r.Bottom) / 20.0));
    fn.Result->SetAsObject(rect.GetPtr());
}

}  // namespace

void GASTextFieldProto::GetLineOffset(const GASFnCall& fn)
{
    TextFieldIndexQuery<&GMvTextDocView::GetLineOffset>(fn);
}

void GASTextFieldProto::GetLineIndexOfChar(const GASFnCall& fn)
{
    TextFieldIndexQuery<&GMvTextDocView::GetLineIndexOfChar>(fn);
}

void GASTextFieldProto::GetFirstCharInParagraph(const GASFnCall& fn)
{
    TextFieldIndexQuery<&GMvTextDocView::GetFirstCharInParagraph>(fn);
}

void GASTextFieldProto::GetLineLength(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    const int32_t i = fn.Arg(0)->ToInt32(fn.Env);
    TextFieldSetIndex(fn, i < 0 ? TextFieldNoPos : TextFieldLineLength(field->GetDocument(), unsigned(i)));
}

void GASTextFieldProto::GetCharBoundaries(const GASFnCall& fn)
{
    if (!TextFieldThis(fn) || !fn.Env || fn.NArgs < 1) return;
    // A negative index wraps to a huge one, which no character has.
    const double v = std::trunc(fn.Arg(0)->ToNumber(fn.Env));
    const unsigned index = v != v ? 0u : v < 0 ? TextFieldNoPos : TextFieldTruncPos(v);
    TextFieldBoundaries(fn, index, false);
}

void GASTextFieldProto::GetExactCharBoundaries(const GASFnCall& fn)
{
    if (!TextFieldThis(fn) || !fn.Env || fn.NArgs < 1) return;
    TextFieldBoundaries(fn, fn.Arg(0)->ToUInt32(fn.Env), true);
}

void GASTextFieldProto::GetLineText(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    const int32_t line = fn.Arg(0)->ToInt32(fn.Env);
    if (line < 0) return;
    unsigned length = 0;
    const wchar_t* text = field->GetDocument()->GetLineText(unsigned(line), &length);
    fn.Result->SetString(TextFieldWideToString(fn.Env, text, text ? length : 0));
}

void GASTextFieldProto::GetLineMetrics(const GASFnCall& fn)
{
    GMvEditTextCharacter* field = TextFieldThis(fn);
    if (!field || !fn.Env || fn.NArgs < 1) return;
    const int32_t line = fn.Arg(0)->ToInt32(fn.Env);
    GMvTextDocView::LineMetrics m;
    if (line < 0 || !field->GetDocument()->GetLineMetrics(unsigned(line), &m)) return;
    GASGlobalContext* gc = fn.Env->GetGC();
    GPtr<GASObject> object =
        GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASObject(fn.Env) : new GASObject(fn.Env));
    if (!object) return;
    const struct {
        const char* Name;
        double Twips;
    } rows[] = {{"ascent", double(m.Ascent)},  {"descent", double(m.Descent)},  {"width", double(m.Width)},
                {"height", double(m.Height)},  {"leading", double(m.Leading)},  {"x", double(m.FirstCharXOffset)}};
    for (const auto& r : rows) object->SetMember(fn.Env, fn.Env->CreateConstString(r.Name), GASValue(r.Twips / 20.0));
    fn.Result->SetAsObject(object.GetPtr());
}

void GASTextFieldProto::SetIMECompositionStringStyle(const GASFnCall& fn)
{
    GASTextFieldObject* target = ImeStyleTarget(fn);
    GMvTextIMEStyle::Category category;
    if (!target || !fn.Env || !ImeCategoryArg(fn, &category)) return;
    GMvTextIMEStyle styles;
    if (const GMvTextIMEStyle* current = target->GetIMECompositionStringStyles()) styles = *current;
    GMvTextHighlightInfo record = styles.GetElement(category);
    GASObject* style = fn.NArgs >= 2 ? fn.Arg(1)->ToObject(fn.Env) : nullptr;
    if (style) {
        GASEnvironment* env = fn.Env;
        ImeReadColor(env, style, "textColor", &record.TextColor, GMvTextHighlightInfo::Flag_TextColor, &record.Flags);
        ImeReadColor(env, style, "backgroundColor", &record.BackgroundColor, GMvTextHighlightInfo::Flag_BackgroundColor,
                     &record.Flags);
        ImeReadColor(env, style, "underlineColor", &record.UnderlineColor, GMvTextHighlightInfo::Flag_UnderlineColor,
                     &record.Flags);
        GASValue v;
        if (style->GetMember(env, env->CreateConstString("underlineStyle"), &v) && v.IsString()) {
            const GASString name = v.ToString(env);
            static const GMvTextHighlightInfo::UnderlineStyle byName[] = {
                GMvTextHighlightInfo::Underline_Single, GMvTextHighlightInfo::Underline_Thick,
                GMvTextHighlightInfo::Underline_Dotted, GMvTextHighlightInfo::Underline_DitheredSingle,
                GMvTextHighlightInfo::Underline_DitheredThick};
            GMvTextHighlightInfo::UnderlineStyle s = GMvTextHighlightInfo::Underline_None;
            for (unsigned i = 0; i < std::size(byName); ++i)
                if (std::strcmp(name.ToCStr(), ImeUnderlineNames[i]) == 0) s = byName[i];
            record.SetUnderlineStyle(s);
        }
    }
    styles.SetElement(category, record);
    target->SetIMECompositionStringStyles(styles);
}

void GASTextFieldProto::GetIMECompositionStringStyle(const GASFnCall& fn)
{
    GASTextFieldObject* target = ImeStyleTarget(fn);
    GMvTextIMEStyle::Category category;
    if (!target || !fn.Env || !ImeCategoryArg(fn, &category)) return;
    const GMvTextIMEStyle* styles = target->GetIMECompositionStringStyles();
    if (!styles) return;
    const GMvTextHighlightInfo& r = styles->GetElement(category);
    GASEnvironment* env = fn.Env;
    GASGlobalContext* gc = env->GetGC();
    GPtr<GASObject> object = GPtr<GASObject>::Adopt(gc ? new (gc->GetHeap()) GASObject(env) : new GASObject(env));
    if (!object) return;
    auto put = [&](const char* name, const GASValue& v) { object->SetMember(env, env->CreateConstString(name), v); };
    const unsigned u = unsigned(r.GetUnderlineStyle());
    if (u >= 1 && u <= 5) put("underlineStyle", GASValue(env->CreateConstString(ImeUnderlineNames[u - 1])));
    if (r.HasUnderlineColor()) put("underlineColor", GASValue(double(r.UnderlineColor.Raw & 0xFFFFFFu)));
    if (r.HasBackgroundColor()) put("backgroundColor", GASValue(double(r.BackgroundColor.Raw & 0xFFFFFFu)));
    if (r.HasTextColor()) put("textColor", GASValue(double(r.TextColor.Raw & 0xFFFFFFu)));
    fn.Result->SetAsObject(object.GetPtr());
}

void GASTextFieldProto::SetImageSubstitutions(const GASFnCall& fn) { GMvEditTextCharacter::SetImageSubstitutions(fn); }

void GASTextFieldProto::UpdateImageSubstitution(const GASFnCall& fn)
{
    GMvEditTextCharacter::UpdateImageSubstitution(fn);
}
