#include "movieplayer/hostclasses/ime_manager.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/hostclasses/as_ime.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/load_queue.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textfields/edit_text_field.h"
#include "movieplayer/textlayout/composition_string.h"
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

constexpr int kImeTextFieldType = 4;
constexpr int kImeBroadcastPriority = 4;

GMvEditTextCharacter* ImeField(GMvASCharacter* ch)
{
    if (!ch || int(ch->GetObjectType()) != kImeTextFieldType) return nullptr;
    return dynamic_cast<GMvEditTextCharacter*>(ch);
}

// The field's embedded font: the definition's font, resolved through the
// field's movie binding when it is bound by index; null for anything else.
GMvFontResource* ImeFieldFont(GMvEditTextCharacter* field)
{
    const GMvEditTextCharacterDef* def = field ? field->GetCharacterDef() : nullptr;
    if (!def || def->FontId == 0) return nullptr;
    GMvResource* res = def->pFont.GetResourcePtr();
    if (!res) {
        const int index = def->pFont.GetBindIndex();
        GMvMovieDefImpl* movieDef = field->GetResourceMovieDef();
        if (index < 0 || !movieDef || !movieDef->GetBindData()) return nullptr;
        GMvResourceBindData data;
        movieDef->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(index));
        res = data.pResource.GetPtr();  // the binding keeps it
    }
    if (!res || (res->GetResourceTypeCode() >> 8) != GMvResource::RT_Font) return nullptr;
    return static_cast<GMvFontResource*>(res);
}

// A field takes input-method text when it is editable, not a password field
// and its script has not switched the input method off.
bool ImeFieldEnabled(const GMvEditTextCharacter* field)
{
    const uint16_t flags = field->GetTextFlags();
    if (flags & (GMvEditText_DisableIME | GMvEditText_Password)) return false;
    return field->IsEditable();
}

GMvTextEditorKit* ImeKit(GMvEditTextCharacter* field)
{
    return field && field->GetDocument() ? GMvTextEditorKit::Of(*field->GetDocument()) : nullptr;
}

GMvTextCompositionString* ImeComposition(GMvEditTextCharacter* field)
{
    GMvTextEditorKit* kit = ImeKit(field);
    return kit ? kit->GetCompositionString() : nullptr;
}

void ImeFieldDirty(GMvEditTextCharacter* field)
{
    if (GMvMovieRoot* root = field ? field->GetMovieRoot() : nullptr) root->SetDirtyFlag();
}

// Opens an empty composition at the caret, replacing any earlier one, in the
// styles the field's script gave it.
GMvTextCompositionString* ImeCreateComposition(GMvEditTextCharacter* field)
{
    if (!ImeKit(field)) return nullptr;
    field->CreateCompositionString();
    return ImeComposition(field);
}

// Puts the text into the document where the composition stands (moved to
// the caret first), within the field's maximum length; the composition stays
// open, empty, after the text, and the field's script hears of the change.
// A null text commits the composition's own.
void ImeCommit(GMvEditTextCharacter* field, const wchar_t* text, unsigned length)
{
    GMvTextEditorKit* kit = ImeKit(field);
    GMvTextCompositionString* comp = kit ? kit->GetCompositionString() : nullptr;
    GMvTextDocView* doc = field ? field->GetDocument() : nullptr;
    if (!comp || !doc) return;
    const std::wstring own = comp->GetText() ? std::wstring(comp->GetText(), comp->GetLength()) : std::wstring();
    if (!text) {
        text = own.c_str();
        length = unsigned(own.size());
    }
    // Never past the text's terminating zero, whatever length the caller says.
    length = unsigned(wcsnlen(text, length));
    const unsigned max = doc->GetMaxLength(), have = doc->GetLength();
    if (max != 0 && uint64_t(have) + length > max) length = have >= max ? 0 : max - have;
    if (comp->GetPosition() != kit->GetCursorPos()) comp->SetPosition(kit->GetCursorPos());
    const unsigned pos = comp->GetPosition();
    if (length) doc->ReplaceText(text, pos, pos, length);
    comp->SetText(L"", 0);
    comp->SetPosition(pos + length);
    // The selection follows the caret, so the next composition opens here.
    const int caret = int(std::min<unsigned>(pos + length, unsigned(INT32_MAX)));
    field->SetSelection(caret, caret);
    ImeFieldDirty(field);
    field->OnEditorChanged();
}

GASString ImeArgText(const GASFnCall& fn)
{
    if (fn.NArgs > 0)
        if (GASValue* v = fn.Arg(0)) return v->ToString(fn.Env);
    return fn.Env->GetSC()->CreateConstString("");
}

// The queued actions: each hands its text to System.IME's listeners.
void ImeOnComposition(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnIMEComposition(fn.Env, ImeArgText(fn));
}
void ImeOnSwitchLanguage(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnSwitchLanguage(fn.Env, ImeArgText(fn));
}
void ImeOnSupportedLanguages(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnSetSupportedLanguages(fn.Env, ImeArgText(fn));
}
void ImeOnSupportedIMEs(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnSetSupportedIMEs(fn.Env, ImeArgText(fn));
}
void ImeOnCurrentInputLanguage(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnSetCurrentInputLang(fn.Env, ImeArgText(fn));
}
void ImeOnIMEName(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnSetIMEName(fn.Env, ImeArgText(fn));
}
void ImeOnConversionStatus(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnSetConversionMode(fn.Env, ImeArgText(fn));
}
void ImeOnRemoveStatusWindow(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnRemoveStatusWindow(fn.Env);
}
void ImeOnDisplayStatusWindow(const GASFnCall& fn)
{
    if (fn.Env) GASIme::BroadcastOnDisplayStatusWindow(fn.Env);
}

// Hears how the candidate-list movie's load went; the script listeners of a
// MovieClipLoader have no part in it.
class ImeCandidateListLoader : public GMvMovieClipLoadListener {
public:
    explicit ImeCandidateListLoader(GMvIMEManager* manager) : Manager(manager) {}
    void NotifyOnLoadStart(GASEnvironment*, GMvASCharacter*) override {}
    void NotifyOnLoadProgress(GASEnvironment*, GMvASCharacter*, int, int) override {}
    void NotifyOnLoadComplete(GASEnvironment*, GMvASCharacter*, int) override {}
    void NotifyOnLoadInit(GASEnvironment*, GMvASCharacter* target) override { Manager->OnCandidateListLoadInit(target); }
    void NotifyOnLoadError(GASEnvironment*, GMvASCharacter*, const char* error, int) override
    {
        Manager->OnCandidateListLoadError(error);
    }

private:
    GPtr<GMvIMEManager> Manager;
};

}  // namespace

GMvIMEManager::GMvIMEManager() : IMEMoviePath("IME.swf") {}

GMvIMEManager::~GMvIMEManager() = default;

GMvMovieRoot* GMvIMEManager::ActiveRoot() const { return dynamic_cast<GMvMovieRoot*>(pActiveMovie); }

void GMvIMEManager::SetActiveMovie(GMvMovieView* movie)
{
    if (movie == pActiveMovie) return;
    if (pActiveMovie) DoFinalize();
    pTextField = nullptr;
    pActiveMovie = movie;
}

void GMvIMEManager::ClearActiveMovie()
{
    if (!pActiveMovie) return;
    pTextField = nullptr;
    pActiveMovie = nullptr;
    OnShutdown();
}

void GMvIMEManager::DoFinalize()
{
    OnFinalize();
    pTextField = nullptr;
}

void GMvIMEManager::EnableIME(bool enable)
{
    if (enable == !Disabled) return;
    Disabled = !enable;
    OnEnableIME(enable);
}

GMvASCharacter* GMvIMEManager::HandleFocus(GMvMovieView* movie, GMvASCharacter* oldFocus, GMvASCharacter* newFocus,
                                           GMvASCharacter* clicked)
{
    if (!IsMovieActive(movie)) return newFocus;
    const GPtr<GMvASCharacter> holdOld(oldFocus), holdNew(newFocus), holdClicked(clicked);
    GMvEditTextCharacter* newField = ImeField(newFocus);
    if (newField) GiveFontToCandidateList(newField);

    if (ImeField(oldFocus)) {
        if (!newFocus) {
            if (clicked) {
                const std::string path = clicked->GetAbsolutePath();
                if (IsCandidateList(path.c_str())) return oldFocus;
                // The input method's own windows mark themselves by a member.
                GMvMovieRoot* root = ActiveRoot();
                GASEnvironment* env = root ? root->GetLevel0Environment() : nullptr;
                if (GASStringContext* sc = env ? env->GetSC() : nullptr) {
                    const GASString langBar = sc->CreateConstString("isLanguageBar");
                    const GASString statusWindow = sc->CreateConstString("isStatusWindow");
                    for (GMvASCharacter* c = clicked; c; c = c->GetParent())
                        if (c->HasMember(sc, langBar, true) || c->HasMember(sc, statusWindow, true)) return oldFocus;
                }
                if (IsStatusWindow(path.c_str()) || IsLangBar(path.c_str())) return oldFocus;
            }
            DoFinalize();
            EnableIME(false);
            return nullptr;
        }
        DoFinalize();
    } else if (!newFocus) {
        EnableIME(false);
        return nullptr;
    }
    EnableIME(newField && ImeFieldEnabled(newField));
    return newFocus;
}

void GMvIMEManager::OnMouseDown(GMvMovieView* movie, int, GMvASCharacter* clicked)
{
    if (IsMovieActive(movie) && clicked && clicked == pTextField.GetPtr()) DoFinalize();
}

bool GMvIMEManager::IsTextFieldFocused() const
{
    GMvMovieRoot* root = ActiveRoot();
    if (!root) return false;
    GMvEditTextCharacter* field = ImeField(root->GetFocusedCharacter().GetPtr());
    return field && ImeFieldEnabled(field);
}

bool GMvIMEManager::IsTextFieldFocused(GMvASCharacter* field) const
{
    GMvMovieRoot* root = ActiveRoot();
    return root && field && root->GetFocusedCharacter().GetPtr() == field && IsTextFieldFocused();
}

void GMvIMEManager::StartComposition()
{
    GMvMovieRoot* root = ActiveRoot();
    if (!root) return;
    const GPtr<GMvASCharacter> focused = root->GetFocusedCharacter();
    GMvEditTextCharacter* field = ImeField(focused.GetPtr());
    if (!field || !ImeFieldEnabled(field) || !ImeKit(field)) return;
    pTextField = focused;
    const unsigned begin = field->GetBeginIndex(), end = field->GetEndIndex();
    if (end > begin) field->GetDocument()->ReplaceText(L"", begin, end, 0);
    CompositionStart = begin;
    field->SetSelection(int(begin), int(begin));
    ImeCreateComposition(field);
}

void GMvIMEManager::FinalizeComposition(const wchar_t* text, unsigned length)
{
    if (GMvEditTextCharacter* field = ImeField(pTextField.GetPtr())) {
        ImeCommit(field, text, length);
        return;
    }
    GMvMovieRoot* root = ActiveRoot();
    if (!root || !text) return;
    const GPtr<GMvASCharacter> focused = root->GetFocusedCharacter();
    GMvEditTextCharacter* field = ImeField(focused.GetPtr());
    if (!field) return;
    if (GMvTextCompositionString* comp = ImeCreateComposition(field)) {
        comp->SetText(text);
        ImeCommit(field, text, unsigned(wcslen(text)));
        // The composition was only the vehicle for the text.
        if (GMvTextEditorKit* kit = ImeKit(field)) kit->ReleaseCompositionString();
    }
}

void GMvIMEManager::ClearComposition()
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    if (ImeKit(field)) field->ClearCompositionString();
}

void GMvIMEManager::ReleaseComposition()
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    if (ImeKit(field)) field->ReleaseCompositionString();
}

void GMvIMEManager::SetCompositionText(const wchar_t* text, unsigned length)
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    if (GMvTextCompositionString* comp = ImeComposition(field)) {
        comp->SetText(text ? text : L"", text ? length : 0);
        ImeFieldDirty(field);
    }
}

void GMvIMEManager::SetCompositionPosition()
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    GMvTextCompositionString* comp = ImeComposition(field);
    const int caret = field ? field->GetCaretIndex() : -1;
    if (comp && caret >= 0) {
        comp->SetPosition(unsigned(caret));
        ImeFieldDirty(field);
    }
}

void GMvIMEManager::SetCursorInComposition(unsigned offset)
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    if (GMvTextCompositionString* comp = ImeComposition(field)) {
        comp->SetCursorPosition(offset);
        ImeFieldDirty(field);
    }
}

void GMvIMEManager::SetWideCursor(bool wide)
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    if (GMvTextEditorKit* kit = ImeKit(field)) {
        kit->SetWideCursor(wide);
        ImeFieldDirty(field);
    }
}

void GMvIMEManager::HighlightText(unsigned start, unsigned length, TextHighlightStyle style, bool)
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    GMvTextCompositionString* comp = ImeComposition(field);
    if (!comp) return;
    const auto category = style <= THS_LowConfSegment ? GMvTextIMEStyle::Category(style)
                                                      : GMvTextIMEStyle::SC_CompositionSegment;
    comp->HighlightText(start, length, category);
    ImeFieldDirty(field);
}

bool GMvIMEManager::GetMetrics(GRect<float>* fieldRect, GRect<float>* caretRect, int offset)
{
    GMvEditTextCharacter* field = ImeField(pTextField.GetPtr());
    GMvTextEditorKit* kit = ImeKit(field);
    if (!kit) return false;
    const GMatrix2D world = field->GetWorldMatrix();
    const auto toPixels = [](const GRect<float>& r) {
        return GRect<float>(r.Left / 20.0f, r.Top / 20.0f, r.Right / 20.0f, r.Bottom / 20.0f);
    };
    if (fieldRect) *fieldRect = toPixels(field->GetBounds(world));
    const GMvTextCompositionString* comp = kit->GetCompositionString();
    const int caret = field->GetCaretIndex();
    int64_t pos = comp ? int64_t(comp->GetPosition()) + comp->GetLength() : int64_t(caret < 0 ? 0 : caret);
    pos += offset;
    if (pos < 0) pos = 0;
    if (pos > int64_t(~0u >> 1)) pos = int64_t(~0u >> 1);
    GRect<float> cursor;
    if (!kit->CalcCursorRectOnScreen(unsigned(pos), &cursor)) cursor = GRect<float>();
    if (caretRect) {
        GRect<float> out;
        world.EncloseTransform(&out, cursor);
        *caretRect = toPixels(out);
    }
    return true;
}

int GMvIMEManager::GetCandidateListState() const
{
    GMvMovieRoot* root = ActiveRoot();
    GMvValue v;
    if (!root || !root->GetVariable(&v, CandidateListStateVar)) return CLS_NotLoaded;
    const double n = v.GetNumber();
    return n < 0 ? CLS_Failed : n >= 2 ? CLS_Loaded : n >= 1 ? CLS_Loading : CLS_NotLoaded;
}

void GMvIMEManager::SetCandidateListState(int state)
{
    if (GMvMovieRoot* root = ActiveRoot())
        root->SetVariable(CandidateListStateVar, GMvValue(double(state)), GMvMovieView::SetVar_Sticky);
}

bool GMvIMEManager::IsCandidateListLoaded() const
{
    GMvMovieRoot* root = ActiveRoot();
    return root && GetCandidateListState() == CLS_Loaded && root->GetLevelMovie(CandidateListLevel);
}

bool GMvIMEManager::SetIMEMoviePath(const char* path)
{
    if (!path || !GMvURLBuilder::IsSafeRelativeName(path)) {
        if (GMvMovieRoot* root = ActiveRoot()) {
            GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(root->GetLogAddRef());
            if (log) log->LogError("Error: IME movie path '%s' is not a relative name\n", path ? path : "");
        }
        return false;
    }
    IMEMoviePath = path;
    return true;
}

bool GMvIMEManager::AcquireCandidateList()
{
    GMvMovieRoot* root = ActiveRoot();
    if (!root || !root->GetLevelMovie(0)) return false;
    const int state = GetCandidateListState();
    if (state < 0) return false;
    if (root->GetLevelMovie(CandidateListLevel) || state == CLS_Loading) return true;

    GPtr<GMvState> openerState = GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvFileOpenerBase::StateTypeNumber));
    auto* opener = dynamic_cast<GMvFileOpenerBase*>(openerState.GetPtr());
    if (!opener) return false;
    // The path may have been set by whoever; it still names a file below
    // the movie's folder only.
    if (!GMvURLBuilder::IsSafeRelativeName(IMEMoviePath.ToCStr())) {
        GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(root->GetLogAddRef());
        if (log) log->LogError("Error: IME movie path '%s' is not a relative name\n", IMEMoviePath.ToCStr());
        return false;
    }
    GString base;
    root->GetLevel0Path(&base);
    const GMvURLBuilder::LocationInfo location(GMvURLBuilder::File_Regular, IMEMoviePath, base);
    GString url;
    GPtr<GMvState> builderState = GPtr<GMvState>::Adopt(root->GetStateAddRef(GMvURLBuilder::StateTypeNumber));
    if (auto* builder = dynamic_cast<GMvURLBuilder*>(builderState.GetPtr()))
        builder->BuildURL(&url, location);
    else
        GMvURLBuilder::DefaultBuildURL(&url, location);
    // Not there yet: asked again next time.
    if (opener->GetFileModifyTime(url.ToCStr()) == -1) return false;

    SetCandidateListState(CLS_Loading);
    auto entry = std::make_unique<GMvLoadQueueEntry>();
    entry->Type = GMvLoadQueueEntry::LT_Level;
    entry->Level = CandidateListLevel;
    entry->URL = IMEMoviePath;
    entry->QuietOpen = true;
    entry->MovieClipLoader = GPtr<GMvMovieClipLoadListener>::Adopt(new ImeCandidateListLoader(this));
    root->AddLoadQueueEntry(std::move(entry));
    return false;
}

void GMvIMEManager::OnCandidateListLoadInit(GMvASCharacter* loaded)
{
    SetCandidateListState(CLS_Loaded);
    if (GMvMovieRoot* root = ActiveRoot())
        root->SetVariable(CandidateListPathVar, GMvValue(IMEMoviePath.ToCStr()), GMvMovieView::SetVar_Sticky);
    if (!loaded) {
        OnCandidateListLoaded(nullptr);
        return;
    }
    // The list is loaded once per movie: its definition stays in the library.
    if (GMvMovieDefImpl* def = loaded->GetResourceMovieDef())
        if (GMvResourceLibBase* lib = def->GetOwnerResourceLib()) lib->PinResource(def);
    const std::string path = loaded->GetAbsolutePath();
    OnCandidateListLoaded(path.c_str());
}

void GMvIMEManager::OnCandidateListLoadError(const char* error)
{
    GString message("Error in loading candidate list from ");
    message += IMEMoviePath;
    if (GMvMovieRoot* root = ActiveRoot()) {
        message += " at ";
        message += root->GetLevel0Path();
        SetCandidateListState(CLS_Failed);
    }
    message += ": ";
    message += error ? error : "";
    ErrorMessage = message;
}

void GMvIMEManager::OnOpenCandidateList()
{
    GMvASCharacter* field = pTextField.GetPtr();
    GPtr<GMvASCharacter> focused;
    if (!field) {
        if (GMvMovieRoot* root = ActiveRoot()) focused = root->GetFocusedCharacter();
        field = ImeField(focused.GetPtr());
    }
    if (field) GiveFontToCandidateList(field);
}

void GMvIMEManager::SetIMECandidateListFont(GMvMovieRoot* root, GMvSprite* sprite, GMvFontResource* font)
{
    if (!root || !sprite || !font || root->GetLevelMovie(CandidateListLevel) != sprite) return;
    GMvFontManager* fonts = root->GetFontManager(sprite->GetResourceMovieDef());
    if (!fonts) return;
    GPtr<GMvFontResource> source(font);
    GPtr<GMvMovieDef> owner;
    if (font->GetFontFlags() & 0x40) {
        // A font that only names a system font: the one the list's own font
        // search finds for it.
        GPtr<GMvFontHandle> found =
            GPtr<GMvFontHandle>::Adopt(fonts->CreateFontHandle(font->GetName(), font->GetFontFlags()));
        if (!found) return;
        source = found->GetFontResource();
        owner = found->GetSourceMovieDef();
    } else if (GMvResourceBinding* binding = font->GetBinding()) {
        owner = binding->GetOwnerDefImpl();
    }
    if (!source) return;
    const char* name = source->GetName();
    const bool named = name && G_stricmp(name, CandidateListFontName) == 0;
    GPtr<GMvFontHandle> handle = GPtr<GMvFontHandle>::Adopt(new GMvFontHandle(
        nullptr, source.GetPtr(), named ? nullptr : CandidateListFontName, 0, owner.GetPtr(), 1.0f));
    if (handle) fonts->SetIMECandidateFont(handle.GetPtr());
}

void GMvIMEManager::GiveFontToCandidateList(GMvASCharacter* field)
{
    GMvMovieRoot* root = ActiveRoot();
    GMvFontResource* font = ImeFieldFont(ImeField(field));
    if (!root || !font || !IsCandidateListLoaded()) return;
    SetIMECandidateListFont(root, root->GetLevelMovie(CandidateListLevel), font);
}

void GMvIMEManager::OnCandidateListStyleRequest(GMvIMECandidateListStyle* style)
{
    if (GMvMovieRoot* root = ActiveRoot()) root->GetIMECandidateListStyle(style);
}

bool GMvIMEManager::GetCandidateListStyle(GMvIMECandidateListStyle* style) const
{
    if (!style) return false;
    if (IsCandidateListLoaded()) {
        const_cast<GMvIMEManager*>(this)->OnCandidateListStyleRequest(style);
        return true;
    }
    return GMvIMEManagerBase::GetCandidateListStyle(style);
}

void GMvIMEManager::SetCandidateListStyle(const GMvIMECandidateListStyle& style)
{
    GMvIMEManagerBase::SetCandidateListStyle(style);
    if (IsCandidateListLoaded()) OnCandidateListStyleChanged(style);
}

void GMvIMEManager::QueueBroadcast(GASCFunctionPtr function, const GASValue* arg)
{
    GMvMovieRoot* root = ActiveRoot();
    GMvSprite* level0 = root ? root->GetLevelMovie(0) : nullptr;
    if (!level0) return;
    GMvActionEntry* entry = root->GetActionQueue().InsertEntry(kImeBroadcastPriority);
    if (!entry) return;
    std::vector<GASValue> args;
    if (arg) args.push_back(*arg);
    entry->SetAction(level0, function, &args);
}

namespace {

// The text as a script string of the active movie; null without one.
bool ImeScriptText(GMvMovieRoot* root, const GString& text, GASValue* out)
{
    GASEnvironment* env = root ? root->GetLevel0Environment() : nullptr;
    if (!env) return false;
    out->SetString(env->GetSC()->CreateString(text.ToCStr(), unsigned(text.GetSize())));
    return true;
}

}  // namespace

#define GMV_IME_BROADCAST_TEXT(Method, Function)                                   \
    void GMvIMEManager::Method(const char* text)                                     \
    {                                                                                \
        GASValue arg;                                                                \
        if (ImeScriptText(ActiveRoot(), GString(text ? text : ""), &arg)) QueueBroadcast(&Function, &arg); \
    }

void GMvIMEManager::BroadcastIMEConversion(const wchar_t* text)
{
    const GString utf8 = text ? GString(text) : GString();
    GASValue arg;
    if (ImeScriptText(ActiveRoot(), utf8, &arg)) QueueBroadcast(&ImeOnComposition, &arg);
}

GMV_IME_BROADCAST_TEXT(BroadcastSwitchLanguage, ImeOnSwitchLanguage)
GMV_IME_BROADCAST_TEXT(BroadcastSetSupportedLanguages, ImeOnSupportedLanguages)
GMV_IME_BROADCAST_TEXT(BroadcastSetSupportedIMEs, ImeOnSupportedIMEs)
GMV_IME_BROADCAST_TEXT(BroadcastSetCurrentInputLanguage, ImeOnCurrentInputLanguage)
GMV_IME_BROADCAST_TEXT(BroadcastSetIMEName, ImeOnIMEName)
GMV_IME_BROADCAST_TEXT(BroadcastSetConversionStatus, ImeOnConversionStatus)
#undef GMV_IME_BROADCAST_TEXT

void GMvIMEManager::BroadcastRemoveStatusWindow() { QueueBroadcast(&ImeOnRemoveStatusWindow, nullptr); }

void GMvIMEManager::BroadcastDisplayStatusWindow() { QueueBroadcast(&ImeOnDisplayStatusWindow, nullptr); }
