#include "movieplayer/textfields/edit_text_character.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/builtins/as_broadcaster.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/translator.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/textfields/image_substitution.h"
#include "movieplayer/textlayout/text_allocator.h"

void GMvEditTextCharacter::FieldTextLog::LogWarning(const char* message)
{
    if (pLog && message) pLog->LogWarning("%s\n", message);
}

void GMvEditTextCharacter::TextDocumentListener::View_OnChanged(GMvTextDocView&)
{
    if (pField) pField->SetDirtyFlag();
}

void GMvEditTextCharacter::TextDocumentListener::View_OnHScroll(GMvTextDocView&, unsigned)
{
    if (pField) pField->OnScroll();
}

void GMvEditTextCharacter::TextDocumentListener::View_OnVScroll(GMvTextDocView&, unsigned)
{
    if (pField) pField->OnScroll();
}

void GMvEditTextCharacter::TextDocumentListener::View_OnMaxScrollChanged(GMvTextDocView&)
{
    if (pField) pField->OnScroll();
}

void GMvEditTextCharacter::TextDocumentListener::View_OnFormatted(GMvTextDocView&, uint64_t characters)
{
    if (pField) pField->PayForText(characters);
}

void GMvEditTextCharacter::TextDocumentListener::Editor_OnChanged()
{
    if (pField) pField->OnEditorChanged();
}

bool GMvEditTextCharacter::TextDocumentListener::View_OnLineFormat(GMvTextDocView&,
                                                                   GMvTextDocView::LineFormatDesc& desc)
{
    return pField && pField->OnLineFormat(desc);
}

bool GMvEditTextCharacter::OnLineFormat(GMvTextDocView::LineFormatDesc& desc)
{
    if (!pMovieRoot) return false;
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(pMovieRoot->GetStateAddRef(GMvTranslator::StateTypeNumber));
    auto* translator = dynamic_cast<GMvTranslator*>(state.GetPtr());
    if (!translator) return false;
    // The hook works in pixels; the widths are converted in place.
    if (desc.CharWidths)
        for (unsigned i = 0; i < desc.LineCharCount; ++i) desc.CharWidths[i] /= 20.0f;
    GMvTranslator::LineFormatDesc t;
    t.Paragraph = desc.TextChars;
    t.ParagraphLength = desc.TextLength;
    t.CharWidths = desc.CharWidths;
    t.LineFirstChar = desc.LineStart;
    t.LineCharCount = desc.LineCharCount;
    t.AvailableWidth = desc.AvailableWidth / 20.0f;
    t.HyphenWidth = desc.HyphenWidth / 20.0f;
    t.WrapPos = desc.BreakPoint;
    if (!translator->OnWordWrapping(&t)) return false;
    desc.BreakPoint = t.WrapPos;
    desc.InsertHyphen = t.Hyphenate;
    return true;
}

void GMvEditTextCharacter::NotifyChanged()
{
    GASEnvironment* env = GetASEnvironment();
    if (!env || !GetASObject()) return;
    GPtr<GMvEditTextCharacter> hold(this);
    GASValue self;
    self.SetAsCharacter(this);
    env->Push(self);
    GASAsBroadcaster::BroadcastMessage(env, this, env->CreateConstString("onChanged"), 1, env->GetTopIndex());
    env->Drop(1);
}

void GMvEditTextCharacter::ScrollerNotification(const GASFnCall& fn)
{
    auto* field = dynamic_cast<GMvEditTextCharacter*>(fn.ThisPtr);
    if (!field || !fn.Env || !field->GetASObject()) return;
    GASValue self;
    self.SetAsCharacter(field);
    fn.Env->Push(self);
    GASAsBroadcaster::BroadcastMessage(fn.Env, field, fn.Env->CreateConstString("onScroller"), 1,
                                       fn.Env->GetTopIndex());
    fn.Env->Drop(1);
}

void GMvEditTextCharacter::OnScroll()
{
    if (!pMovieRoot) return;
    // Many scroll changes in one script run make one notification.
    GMvActionEntry pattern;
    pattern.SetAction(this, &GMvEditTextCharacter::ScrollerNotification);
    const bool pending = pMovieRoot->GetActionQueue().FindEntry(GMvMovieRoot::AP_Frame, pattern) != nullptr;
    pattern.Character = nullptr;
    if (pending) return;
    pMovieRoot->QueueCFunction(this, &GMvEditTextCharacter::ScrollerNotification, {}, GMvMovieRoot::AP_Frame);
}

void GMvEditTextCharacter::OnEditorChanged()
{
    if (GASEnvironment* env = BindingEnvironment()) WriteTextToVariable(env);
    NotifyChanged();
}

GMemoryHeap* GMvEditTextCharacter::OwnHeap() const
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    return heap ? heap : GMemory::pGlobalHeap;
}

GMvEditTextCharacter::GMvEditTextCharacter(GMvEditTextCharacterDef* def, GMvMovieDefImpl* movieDef,
                                           GMvMovieRoot* root, GMvASCharacter* parent, uint32_t id)
    : GMvASCharacter(movieDef, root, parent, Object_TextField, id), pDef(def), pMovieRoot(root)
{
    if (movieDef && movieDef->GetBindData()) pBinding = &movieDef->GetBindData()->GetResourceBinding();
    if (root) TextLog.pLog = root->GetSpriteLog();

    GMvEditTextSetup setup;
    if (pDef) setup = GMvEditTextSetupFromDef(*pDef);
    TextFlags = setup.TextFlags;
    BackgroundColor = setup.BackgroundColor;
    BorderColor = setup.BorderColor;

    GMvTextAllocator* allocator = root ? root->GetTextAllocator() : nullptr;
    if (!allocator) {
        pOwnAllocator = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(GMemory::pGlobalHeap));
        allocator = pOwnAllocator.GetPtr();
    }
    GMvFontManager* fonts = root ? root->GetFontManager(movieDef) : nullptr;
    // The document, its text and its lines live on the field's heap, the
    // movie's, so that what a movie writes into fields counts against its
    // memory limit.
    GMemoryHeap* heap = OwnHeap();
    pDocument = GPtr<GMvTextDocView>::Adopt(new (heap) GMvTextDocView(allocator, fonts, &TextLog));
    pDocument->SetAlignedLinesSkipTrailingSpaces(movieDef && movieDef->GetVersion() >= 8);
    pListener = GPtr<TextDocumentListener>::Adopt(new (heap) TextDocumentListener(this));
    if (root) {
        // Lines go through the translator's hook when it wraps words itself.
        GPtr<GMvState> state = GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvTranslator::StateTypeNumber));
        auto* translator = dynamic_cast<GMvTranslator*>(state.GetPtr());
        if (translator && translator->WrapMode != 0)
            pListener->HandlersMask |= GMvTextDocView::DocumentListener::Mask_OnLineFormat;
    }
    pDocument->SetDocumentListener(pListener.GetPtr());
    pDocument->GetStyledText()->SetCRSeparator(true);
    pDocument->GetStyledText()->SetHtmlDropsBlankText(movieDef && movieDef->GetVersion() < 8);

    SetInitialFormatsAsDefault();
    if (!pDef) return;
    VariableName = pDef->VariableName;
    if (setup.MaxLength > 0) pDocument->SetMaxLength(unsigned(setup.MaxLength));
    pDocument->SetViewRect(pDef->TextRect, GMvTextDocView::UseExternally);
    uint8_t options = pDocument->GetOptions();
    auto set = [&options](uint8_t bit, bool on) { options = uint8_t(on ? (options | bit) : (options & ~bit)); };
    if (setup.DeviceFont) set(GMvTextDocView::Flags_UseDeviceFont, true);
    set(GMvTextDocView::Flags_Multiline, setup.Multiline);
    if (setup.AutoSizeX) set(GMvTextDocView::Flags_AutoSizeX, true);
    if (setup.AutoSizeY) set(GMvTextDocView::Flags_AutoSizeY, true);
    if (setup.WordWrap) set(GMvTextDocView::Flags_WordWrap, true);
    if (setup.PasswordView) set(GMvTextDocView::Flags_Password, true);
    if (setup.ReadabilityAntiAliasing) set(GMvTextDocView::Flags_Readability, true);
    pDocument->SetOptions(options);
    if (setup.EditorKit && !GMvTextEditorKit::Of(*pDocument)) {
        if (GMvTextEditorKit* kit = CreateEditorKit()) {
            kit->SetReadOnly(setup.KitReadOnly);
            kit->SetSelectable(setup.KitSelectable);
        }
    }
}

GMvEditTextCharacter::~GMvEditTextCharacter()
{
    if (pListener) pListener->Detach();
    if (pDocument) pDocument->Close();
}

GMvResource* GMvEditTextCharacter::ResolveFont() const
{
    if (!pDef) return nullptr;
    if (GMvResource* direct = pDef->pFont.GetResourcePtr()) return direct;
    const int index = pDef->pFont.GetBindIndex();
    if (index < 0 || !pBinding) return nullptr;
    GMvResourceBindData data;
    pBinding->GetResourceData(&data, unsigned(index));
    // The binding keeps the resource alive for the movie's life.
    return data.pResource.GetPtr();
}

void GMvEditTextCharacter::AttachOwnFontHandle(GMvTextFormat* tf)
{
    GMvResource* res = ResolveFont();
    if (!res || (res->GetResourceTypeCode() >> 8) != GMvResource::RT_Font) return;
    // The definition's own glyphs: the text uses the embedded font itself,
    // not whatever a name lookup would find.
    GPtr<GMvFontHandle> handle = GPtr<GMvFontHandle>::Adopt(
        new GMvFontHandle(nullptr, static_cast<GMvFontResource*>(res), nullptr, 0, GetResourceMovieDef(), 1.0f));
    if (handle) tf->SetFontHandle(handle.GetPtr());
}

void GMvEditTextCharacter::SetInitialFormatsAsDefault()
{
    GMemoryHeap* heap = nullptr;
    GMvTextFormat tf(heap);
    GMvTextParagraphFormat pf;
    GMvStyledText* text = pDocument->GetStyledText();
    const GMvTextFormat* curTf = text->GetDefaultTextFormat();
    const GMvTextParagraphFormat* curPf = text->GetDefaultParagraphFormat();
    if (!pDef || pDef->IsEmptyTextDef()) {
        // A script's field completes what its document already has.
        GMvEditTextInitFormats(&tf, &pf);
        if (curTf) tf = tf.Merge(*curTf);
        if (curPf) pf = pf.Merge(*curPf);
    } else {
        GMvLog* log = pMovieRoot ? pMovieRoot->GetSpriteLog() : nullptr;
        if (GMvEditTextGetInitialFormats(*pDef, GetId(), ResolveFont(), log, &tf, &pf)) AttachOwnFontHandle(&tf);
        if (curTf) tf = curTf->Merge(tf);
        if (curPf) pf = curPf->Merge(pf);
    }
    pDocument->SetDefaultTextFormat(tf);
    pDocument->SetDefaultParagraphFormat(pf);
}

bool GMvEditTextCharacter::IsEditable() const
{
    if (GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument)) return !kit->IsReadOnly();
    return pDef && !pDef->IsFlag(GMvEditTextCharacterDef::Flags_ReadOnly);
}

bool GMvEditTextCharacter::IsSelectable() const
{
    if (GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument)) return kit->IsSelectable();
    return pDef && pDef->IsFlag(GMvEditTextCharacterDef::Flags_Selectable);
}

GMvEditTextTimelineVariables GMvEditTextTimelineVariables::Instance;

GASEnvironment* GMvEditTextTimelineVariables::GetEnvironment(GMvEditTextCharacter* field)
{
    // A field in a button binds on the timeline that holds the button.
    GMvASCharacter* parent = field ? field->GetParent() : nullptr;
    while (parent && !parent->ToSprite()) parent = parent->GetParent();
    return parent ? parent->ToSprite()->GetASEnvironment() : nullptr;
}

bool GMvEditTextTimelineVariables::GetVariable(GMvEditTextCharacter* field, const char* name, GASValue* out)
{
    GASEnvironment* env = GetEnvironment(field);
    if (!env || !name || !*name) return false;
    // Checked every frame: a variable not made yet is no error.
    GASValue v;
    if (!env->GetVariable(env->CreateString(name), &v, {}, nullptr, nullptr, GASEnvironment::Exclude_NoLogging) ||
        v.IsUndefined())
        return false;
    if (out) *out = v;
    return true;
}

void GMvEditTextTimelineVariables::SetVariable(GMvEditTextCharacter* field, const char* name, const GASValue& value)
{
    GASEnvironment* env = GetEnvironment(field);
    if (env && name && *name) env->SetVariable(env->CreateString(name), value, {}, false);
}

GASEnvironment* GMvEditTextCharacter::BindingEnvironment()
{
    return IsBound() && pVariables ? pVariables->GetEnvironment(this) : nullptr;
}

void GMvEditTextCharacter::WriteTextToVariable(GASEnvironment* env)
{
    VariableValue = GASValue(env->CreateString(pDocument->GetText().ToCStr()));
    pVariables->SetVariable(this, VariableName.ToCStr(), VariableValue);
}

bool GMvEditTextCharacter::UpdateTextFromVariable()
{
    if (!IsBound()) return true;
    GASEnvironment* env = BindingEnvironment();
    if (!env) return false;
    GASValue value;
    if (!pVariables->GetVariable(this, VariableName.ToCStr(), &value)) return false;
    if (value.IsEqual(env, VariableValue)) return false;
    VariableValue = value;
    // A variable's value always shows as plain text, even in an HTML field.
    const GASString text = value.ToString(env);
    SetTextValue(text.ToCStr(), false, false);
    return true;
}

namespace {

// A field's UTF-8 text as the wide characters that the HTML reader and the
// translator take, zero-terminated, in one block on the field's heap: a long
// text counts against the movie's memory limit while it is decoded.
class WideFieldText {
public:
    WideFieldText(GMemoryHeap* heap, const char* utf8)
    {
        const size_t bytes = std::strlen(utf8);
        // At most one character a byte.
        if (heap && bytes < 0xFFFFFFFFu / sizeof(wchar_t))
            pChars = static_cast<wchar_t*>(heap->Alloc(unsigned((bytes + 1) * sizeof(wchar_t))));
        if (!pChars) return;
        const char* end = utf8 + bytes;
        for (const char* cur = utf8; cur < end;) {
            const uint32_t c = GUTF8Util::DecodeNextCharBounded(&cur, end);
            if (c == 0) break;
            pChars[Length++] = wchar_t(c);
        }
        pChars[Length] = 0;
    }
    ~WideFieldText()
    {
        if (pChars) GMemoryHeap::Free(pChars);
    }
    WideFieldText(const WideFieldText&) = delete;
    WideFieldText& operator=(const WideFieldText&) = delete;

    const wchar_t* Chars() const { return pChars ? pChars : L""; }
    unsigned GetLength() const { return Length; }
    void DropTrailingNewLines()
    {
        while (Length > 0 && (pChars[Length - 1] == L'\n' || pChars[Length - 1] == L'\r')) pChars[--Length] = 0;
    }

private:
    wchar_t* pChars = nullptr;
    unsigned Length = 0;
};

}  // namespace

void GMvEditTextCharacter::ParseHtmlIntoDocument(const wchar_t* text, unsigned length)
{
    GMemoryHeap* heap = nullptr;
    GMvTextFormat tf(heap);
    GMvTextParagraphFormat pf;
    const bool fromDef = pDef && !pDef->IsEmptyTextDef();
    if (fromDef && GMvEditTextGetInitialFormats(*pDef, GetId(), ResolveFont(), nullptr, &tf, &pf))
        AttachOwnFontHandle(&tf);
    // Text outside a P is aligned as the definition says from version 8
    // on, also in an HTML field; before, it is aligned left.
    const GMvMovieDefImpl* movieDef = GetResourceMovieDef();
    if (fromDef) {
        if (movieDef && movieDef->GetVersion() >= 8)
            pf.SetAlignment(GMvEditTextDefAlignment(*pDef));
        else
            pf.SetAlignment(GMvTextParagraphFormat::Align_Left);
    }
    GMvStyledText::HTMLImageTagInfoArray images;
    pDocument->ParseHtml(text, length, (TextFlags & GMvEditText_CondenseWhite) != 0, &images, GetStyleManager(),
                         fromDef ? &tf : nullptr, fromDef ? &pf : nullptr);
    ProcessImageTags(images);
}

bool GMvEditTextCharacter::TranslateText(const char* value, bool html)
{
    if ((TextFlags & GMvEditText_NoTranslate) || !pMovieRoot) return false;
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(pMovieRoot->GetStateAddRef(GMvTranslator::StateTypeNumber));
    auto* translator = dynamic_cast<GMvTranslator*>(state.GetPtr());
    if (!translator) return false;
    const unsigned caps = translator->GetCaps();
    std::string name;
    if (!HasGeneratedName())
        if (std::optional<GASString> n = GetName()) name.assign(n->ToCStr(), n->GetSize());
    GMvTranslator::TranslateInfo info;
    GMemoryHeap* heap = OwnHeap();
    std::optional<WideFieldText> key;
    if (html && !(caps & GMvTranslator::Cap_ReceiveHtml)) {
        // A translator that takes no HTML is asked with the text it shows.
        {
            const WideFieldText markup(heap, value);
            ParseHtmlIntoDocument(markup.Chars(), markup.GetLength());
        }
        key.emplace(heap, pDocument->GetText().ToCStr());
        if (caps & GMvTranslator::Cap_StripTrailingNewLines) key->DropTrailingNewLines();
    } else {
        key.emplace(heap, value);
        if (html) info.Flags |= GMvTranslator::TranslateInfo::Flag_KeyIsHtml;
    }
    std::vector<wchar_t> result;
    info.Key = key->Chars();
    info.Result = &result;
    info.TextFieldName = name.c_str();
    translator->Translate(&info);
    if (!(info.ResultFlags & GMvTranslator::TranslateInfo::Flag_Translated)) return false;
    // The result may or may not end with its terminating zero.
    unsigned length = 0;
    while (length < result.size() && result[length] != 0) ++length;
    const wchar_t* text = result.empty() ? L"" : result.data();
    if (info.ResultFlags & GMvTranslator::TranslateInfo::Flag_ResultHtml) {
        ParseHtmlIntoDocument(text, length);
    } else {
        pDocument->SetDefaultTextAndParaFormat(0);
        pDocument->SetText(text, length);
    }
    return true;
}

void GMvEditTextCharacter::SetTextValue(const char* text, bool html, bool notify)
{
    const char* value = text ? text : "";
    const size_t length = std::strlen(value);
    PayForText(length);
    // A style sheet only styles HTML: whatever is assigned is read as HTML.
    if (HasStyleSheet()) html = true;
    AssignedText = value;
    TextFlags = uint16_t(html ? (TextFlags | GMvEditText_AssignedHtml) : (TextFlags & ~GMvEditText_AssignedHtml));
    const bool translated = TranslateText(value, html);
    if (!translated) {
        if (html) {
            const WideFieldText decoded(OwnHeap(), value);
            ParseHtmlIntoDocument(decoded.Chars(), decoded.GetLength());
        } else {
            pDocument->SetText(value, unsigned(length));
        }
    }
    // The caret stays where it was (at the start in a field that never had
    // one) unless the new text ends before it.
    if (GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument)) {
        const unsigned caret = kit->GetCursorPos();
        const unsigned at = caret == GMvTextDocView::NoPosition ? 0u : std::min(caret, pDocument->GetLength());
        if (at != caret) {
            if (IsEditable())
                kit->SetCursorPos(at, false);
            else
                pDocument->SetSelection(at, at);
        }
    }
    if (notify)
        if (GASEnvironment* env = BindingEnvironment()) WriteTextToVariable(env);
    if (translated) NotifyChanged();
    // Zones of the old text must not restyle the new one.
    if (pCSSHolder && pCSSHolder->pStyleSheet) CollectUrlZones();
    TextFlags |= GMvEditText_GeomDataStale;
    SetDirtyFlag();
}

void GMvEditTextCharacter::SetShadowStyle(const char* style)
{
    SetDirtyFlag();
    if (!pShadowStyle) pShadowStyle = std::make_unique<GMvShadowStyleDesc>();
    GMvTextFilter filter;
    filter.CopyParams(pDocument->GetTextFilter());
    filter.Flags |= GMvTextFilter::Flag_ShadowStyle;
    pDocument->SetFilters(filter);
    GMvParseShadowStyle(pShadowStyle.get(), style ? style : "", filter.ShadowColor & 0x00FFFFFFu);
}

GString GMvEditTextCharacter::GetText(bool html) const
{
    if (html && HasStyleSheet()) return AssignedText;
    if (html && IsHtml()) return pDocument->GetHtml();
    return pDocument->GetText();
}

void GMvEditTextCharacter::TakeVariableOrDefinitionText()
{
    GASEnvironment* env = BindingEnvironment();
    // An existing variable wins over the definition's text.
    if (env && pVariables->GetVariable(this, VariableName.ToCStr(), nullptr)) {
        VariableValue = GASValue();
        UpdateTextFromVariable();
        return;
    }
    const bool hasText = pDef && !pDef->DefaultText.IsEmpty();
    SetTextValue(hasText ? pDef->DefaultText.ToCStr() : "", IsHtml(), hasText);
}

bool GMvEditTextCharacter::IsVariableOnClip()
{
    GASEnvironment* env = BindingEnvironment();
    if (!env) return false;
    // The owner's path ends at the last separator; a bare name is the
    // timeline's own.
    const char* name = VariableName.ToCStr();
    const char* cut = nullptr;
    for (const char* p = name; *p; ++p)
        if (*p == '.' || *p == ':' || *p == '/') cut = p;
    if (!cut || cut == name) return true;
    GASValue owner;
    const std::string ownerPath(name, size_t(cut - name));
    if (!env->GetVariable(env->CreateString(ownerPath.c_str()), &owner, {}, nullptr, nullptr,
                          GASEnvironment::Exclude_NoLogging))
        return false;
    return owner.IsCharacter();
}

bool GMvEditTextCharacter::OnEventLoad()
{
    TakeVariableOrDefinitionText();
    pDocument->Format();
    return GMvASCharacter::OnEventLoad();
}

GMvEditTextAdvanceState GMvEditTextCharacter::AdvanceState() const
{
    GMvEditTextAdvanceState s;
    s.NoAdvance = (CharFlags & (Flag_NoAdvance | Flag_NoAdvanceGlobal)) != 0;
    s.Recheck = (TextFlags & GMvEditText_AdvanceRecheck) != 0;
    s.Bound = IsBound();
    s.Visible = GetVisible();
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    s.HasEditorKit = kit != nullptr;
    s.Editable = IsEditable();
    s.Focused = pMovieRoot && pMovieRoot->IsClipKeyboardFocused(this);
    s.DragSelecting = kit && kit->IsMouseCaptured();
    return s;
}

int GMvEditTextCharacter::CheckAdvanceStatus(bool inOptimizedList)
{
    return GMvEditTextCheckAdvanceStatus(AdvanceState(), inOptimizedList);
}

void GMvEditTextCharacter::AdvanceFrame(bool nextFrame, float)
{
    if (GetStateChangeFlags() & 3u) {
        // A new translator or new fonts: lay out again and set the assigned
        // text anew so that they take effect.
        pDocument->RequestReformat(true);
        bool wraps = false;
        if (pMovieRoot) {
            GPtr<GMvState> state =
                GPtr<GMvState>::Adopt(pMovieRoot->GetStateAddRef(GMvTranslator::StateTypeNumber));
            auto* translator = dynamic_cast<GMvTranslator*>(state.GetPtr());
            wraps = translator && translator->WrapMode != 0;
        }
        const uint8_t lineFormat = GMvTextDocView::DocumentListener::Mask_OnLineFormat;
        pListener->HandlersMask =
            uint8_t(wraps ? (pListener->HandlersMask | lineFormat) : (pListener->HandlersMask & ~lineFormat));
        const GString assigned = AssignedText;
        SetTextValue(assigned.ToCStr(), (TextFlags & GMvEditText_AssignedHtml) != 0, true);
        SetStateChangeFlags(0);
    }
    if (TextFlags & GMvEditText_AdvanceRecheck) {
        TextFlags &= uint16_t(~GMvEditText_AdvanceRecheck);
        if (pMovieRoot) pMovieRoot->ModifyOptimizedPlayList(this);
    }
    if (nextFrame) {
        if (BindingEnvironment()) UpdateTextFromVariable();
        TextFlags |= GMvEditText_FrameAdvanced;
    } else {
        TextFlags &= uint16_t(~GMvEditText_FrameAdvanced);
    }
}

GRect<float> GMvEditTextCharacter::GetBounds(const GMatrix2D& m) const
{
    GRect<float> r(0, 0, 0, 0);
    m.EncloseTransformTwips(&r, pDocument->GetViewRect());
    return r;
}

void GMvEditTextCharacter::Display(GMvDisplayContext& context)
{
    GRenderer* renderer = context.GetRenderer();
    if (!renderer || !pMovieRoot) return;
    // Variables are read for display after the frame's scripts too, so the
    // field shows what its own frame set.
    if (BindingEnvironment()) UpdateTextFromVariable();

    GMatrix2D world = context.pParentMatrix ? *context.pParentMatrix : GMatrix2D();
    world.Prepend(Matrix);
    GRenderer::Cxform cx = context.pParentCxform ? *context.pParentCxform : GRenderer::Cxform();
    cx.Concatenate(Cxform);

    const GRect<float> view = pDocument->GetViewRect();
    // The root answers the visible frame in pixels; fields live in twips.
    const GRect<float> px = pMovieRoot->GetVisibleFrameRect();
    const GRect<float> frame(px.Left * 20.0f, px.Top * 20.0f, px.Right * 20.0f, px.Bottom * 20.0f);
    const uint32_t renderFlags = context.pRenderConfig ? context.pRenderConfig->RenderFlags : 0;
    if (GMvEditTextIsCulled(world, view, frame, renderFlags)) return;
    if (GMvEditTextIsInvisible(cx)) return;

    if ((BackgroundColor | BorderColor) & 0xFF000000u)
        GMvEditTextDrawBackground(renderer, world, cx, view, BackgroundColor, BorderColor, context.ViewportMatrix);

    const bool advanced = (TextFlags & GMvEditText_FrameAdvanced) != 0;
    TextFlags &= uint16_t(~GMvEditText_FrameAdvanced);
    // Device fonts draw no turned, flipped or sheared text; the box stays.
    if (pDocument->DoesUseDeviceFont() && !GMvEditTextIsUpright(world)) {
        DoDisplayCallback();
        return;
    }
    const bool focused = pMovieRoot->IsClipKeyboardFocused(this);
    pDocument->PreDisplay(context, world, cx, focused);
    for (const GMvEditTextPass& pass : GMvEditTextPasses(world, cx, pShadowStyle.get()))
        pDocument->Display(context, pass.Matrix, pass.Cxform, advanced);
    GMvTextEditorKit* kit = GMvTextEditorKit::Of(*pDocument);
    if (kit && focused) {
        GMvTextEditorKit::DisplayContext caret;
        caret.pRenderer = renderer;
        caret.ViewportMatrix = context.ViewportMatrix;
        kit->Display(caret, world, cx);
    }
    DoDisplayCallback();
    pDocument->PostDisplay(context, world, cx, focused);
}

GMvCharacter* GMvEditTextFactory::CreateCharacter(const GMvSpriteRoot::CreateInfo& info, GMvASCharacter* parent,
                                                  uint32_t id)
{
    GMvCharacterDef* def = info.pCharDef;
    if (!def || (def->GetResourceTypeCode() >> 8) != GMvResource::RT_EditTextDef) return nullptr;
    GMvCharacterRoot* root = parent ? parent->GetCharacterRoot() : nullptr;
    // On the parent's heap, the movie's, as clips are.
    GMemoryHeap* heap = parent ? GMemoryHeap::GetAllocHeap(parent) : nullptr;
    auto* field = new (heap ? heap : GMemory::pGlobalHeap) GMvEditTextCharacter(
        static_cast<GMvEditTextCharacterDef*>(def), info.pMovieDef, root ? root->GetMovieRoot() : nullptr, parent, id);
    // Every field the player makes binds to its variable on its timeline.
    if (field) field->SetVariableStore(&GMvEditTextTimelineVariables::Instance);
    return field;
}

void GMvEditTextCharacter::SetLinkStyleSheet(GASStyleSheetObject* sheet)
{
    if (sheet && !pCSSHolder) pCSSHolder = std::make_unique<CSSHolder>();
    if (!pCSSHolder) return;
    pCSSHolder->pStyleSheet = GPtr<GASStyleSheetObject>(sheet);
    SetDirtyFlag();
    CollectUrlZones();
    UpdateUrlStyles();
}

void GMvEditTextCharacter::UpdateUrlStyles()
{
    if (!pCSSHolder || UrlZones.empty() || !pCSSHolder->pStyleSheet) return;
    GMvEditTextApplyLinkStyles(pDocument.GetPtr(), &pCSSHolder->pStyleSheet->GetStyles(), &UrlZones);
}

void GMvEditTextCharacter::ChangeUrlFormat(LinkEvent event, unsigned mouseIndex, const GRange* range)
{
    if (!pCSSHolder || !pCSSHolder->pStyleSheet || mouseIndex >= CSSHolder::MouseCount) return;
    GMvEditTextChangeLinkStyle(pDocument.GetPtr(), &pCSSHolder->pStyleSheet->GetStyles(), &UrlZones,
                               &pCSSHolder->Mice[mouseIndex], event, range);
    SetDirtyFlag();
}
