#pragma once

// The live text field of a movie: one placed instance of an edit text
// definition. It owns a document view that holds, formats and draws the
// text, and adds the definition's starting state, the text value, the border
// and background, the shadow-style passes and its place in the advance list.

#include <cstdint>
#include <memory>
#include <string>

#include "movieplayer/loader/edit_text_def.h"
#include "movieplayer/movie/host_text_field.h"
#include "movieplayer/script/as_execution_guard.h"
#include "movieplayer/script/character/as_character.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textfields/edit_text_field.h"
#include "movieplayer/textfields/edit_text_links.h"
#include "movieplayer/textfields/shadow_style.h"
#include "movieplayer/textlayout/composition_string.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_editor_kit.h"
#include "movieplayer/textlayout/text_log.h"

class GMvFontResource;
class GMvTextStyleManager;
class GMvMovieRoot;
class GMvResourceBinding;
class GMvEditTextCharacter;
class GMvEditTextImageMap;

// Where a bound field reads and writes its variable, by the name or path the
// definition gives. Fields the factory makes use the parent timeline's
// script environment (GMvEditTextTimelineVariables); a host may put another
// in its place. Not held by the field.
class GMvEditTextVariableStore {
public:
    virtual ~GMvEditTextVariableStore() {}
    // The environment that converts and compares values; null: none, and
    // the binding does nothing.
    virtual GASEnvironment* GetEnvironment(GMvEditTextCharacter* field) = 0;
    // False when the variable does not exist.
    virtual bool GetVariable(GMvEditTextCharacter* field, const char* name, GASValue* out) = 0;
    virtual void SetVariable(GMvEditTextCharacter* field, const char* name, const GASValue& value) = 0;
};

// The variable as a script on the field's parent timeline names it: a plain
// name is a member of that timeline, a path ("/clip:v", "_root.a.b") is
// resolved from there. A variable that is undefined does not exist.
class GMvEditTextTimelineVariables : public GMvEditTextVariableStore {
public:
    static GMvEditTextTimelineVariables Instance;
    GASEnvironment* GetEnvironment(GMvEditTextCharacter* field) override;
    bool GetVariable(GMvEditTextCharacter* field, const char* name, GASValue* out) override;
    void SetVariable(GMvEditTextCharacter* field, const char* name, const GASValue& value) override;
};

class GMvEditTextCharacter : public GMvASCharacter, public GMvHostTextField {
public:
    // root may be null (a field made outside a movie): it then draws nothing
    // and has no document services beyond its own allocator.
    GMvEditTextCharacter(GMvEditTextCharacterDef* def, GMvMovieDefImpl* movieDef, GMvMovieRoot* root,
                         GMvASCharacter* parent, uint32_t id);
    ~GMvEditTextCharacter() override;

    ObjectType GetObjectType() const override { return Object_TextField; }
    GMvEditTextCharacterDef* GetCharacterDef() const { return pDef.GetPtr(); }
    GMvTextDocView* GetDocument() const { return pDocument.GetPtr(); }

    GRect<float> GetBounds(const GMatrix2D& m) const override;
    GRect<float> GetRectBounds(const GMatrix2D& m) const override { return GetBounds(m); }
    void Display(GMvDisplayContext& context) override;
    void AdvanceFrame(bool nextFrame, float framePos) override;
    bool OnEventLoad() override;
    int CheckAdvanceStatus(bool inOptimizedList) override;

    // The central text setter: keeps the text as assigned, parses HTML or
    // replaces the plain text, keeps the caret inside the text.
    void SetTextValue(const char* text, bool html, bool notify);
    // The plain text, or with html the document's HTML for an HTML field.
    GString GetText(bool html) const;
    // Charges the running script for the characters this field takes,
    // gives back, restyles or lays out for it.
    void PayForText(uint64_t characters) const { PayForWork(GASExecutionGuard::TextWork(characters)); }

    // The host's direct paths (its values of this field).
    void GetPosition(GMvValue::DisplayInfo* info) override;
    void TransformToTextRectSpace(GMvValue::DisplayInfo* info) const override;
    void SetNeedToUpdateGeomData() override { TextFlags |= GMvEditText_GeomDataStale; }
    GASString GetText(GASEnvironment* env, bool html) const override;
    void SetText(const char* text, bool html) override;
    void SetText(const wchar_t* text, bool html) override;

    // The variable binding: a bound field shows its variable's value and
    // writes its own text back to it.
    void SetVariableStore(GMvEditTextVariableStore* store) { pVariables = store; }
    bool IsBound() const { return !VariableName.IsEmpty(); }
    const GString& GetVariableName() const { return VariableName; }
    // Unbound: true. Reads the variable; a changed value becomes the plain
    // text (true), an equal or missing one changes nothing (both false): a
    // field keeps its text while its variable or the variable's clip is gone.
    bool UpdateTextFromVariable();
    // Placing or binding anew: an existing variable shows; else the
    // definition's text shows, and a bound field makes the variable with it.
    void TakeVariableOrDefinitionText();
    // Whether the variable is a clip's: a clip's show when the text is read,
    // a plain object's members only at the next frame.
    bool IsVariableOnClip();

    // The shadowStyle property: passes of the text in the document's shadow
    // colour, then the text's own passes. A malformed string keeps the
    // passes of the last good one.
    void SetShadowStyle(const char* style);
    const GMvShadowStyleDesc* GetShadowStyle() const { return pShadowStyle.get(); }

    uint16_t GetTextFlags() const { return TextFlags; }
    bool IsHtml() const { return (TextFlags & GMvEditText_Html) != 0; }
    bool IsEditable() const;
    bool IsSelectable() const;
    const GString& GetAssignedText() const { return AssignedText; }

    uint32_t BackgroundColor = 0x00FFFFFFu;
    uint32_t BorderColor = 0x00000000u;

    // Focus, keys, mouse and links.
    bool IsFocusEnabled() const override { return true; }
    bool IsFocusRectEnabled() const override { return false; }
    bool OnLosingKeyboardFocus(GMvASCharacter*, GMvFocusMovedType) override { return true; }
    bool DoesAcceptMouseFocus() const override;
    bool IsTabable() const override;
    void OnFocus(FocusEventType type, GMvASCharacter* other, GMvFocusMovedType moved) override;
    void OnFocusAskedAgain() override;
    // A selectable field without auto-selection turned off selects its
    // whole text, as gaining the focus by key or script does.
    void SelectAllForFocus();
    // 0 arrow, 1 hand over a link, 2 I-beam over selectable text.
    int GetCursorType() const override;
    // Keys are not edited at once: the focused field queues them and takes
    // the key (bit 0x20 of the mask) from every other field.
    bool OnKeyEvent(const GMvEventId& id, int* keyMask) override;
    bool OnCharEvent(unsigned code) override;
    enum KeyProcessingKind { Key_Down = 0, Key_Up = 1, Key_Char = 2 };
    // The queued action: arguments (kind, code | modifiers << 16).
    static void KeyProcessing(const GASFnCall& fn);
    void ProcessKey(int kind, unsigned value);
    bool PropagateMouseEvent(const GMvEventId& id) override;
    bool OnButtonEvent(const GMvEventId& id) override;
    bool OnMouseWheelEvent(int delta) override;
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& point, bool testAll, const GMvCharacter* ignore) override;
    // Whether a local point lies in the field's view rectangle, for shape and
    // bounds tests alike; flags 0x2: an invisible field is missed.
    bool PointTestLocal(const GPoint<float>& local, uint8_t flags) const override;
    // The link zones of the text, rebuilt from its runs.
    void CollectUrlZones();
    const std::vector<GMvEditTextUrlZone>& GetUrlZones() const { return UrlZones; }
    bool HasLinks() const;
    // Whether a link lies under the mouse, in the field's local space.
    bool IsUrlUnderMouseCursor(unsigned mouseIndex, GPoint<float>* localOut = nullptr, GRange* range = nullptr);
    // The "asfunction:" link at a local point, run on the parent clip. False
    // when there is none or it was refused.
    bool RunAsFunctionLinkAt(const GPoint<float>& local);
    bool IsMouseOverLink() const { return (TextFlags & GMvEditText_MouseOverLink) != 0; }
    void SetTextFlag(uint16_t bit, bool on)
    {
        TextFlags = on ? uint16_t(TextFlags | bit) : uint16_t(TextFlags & ~bit);
    }
    // The kit with the movie's key map and clipboard; null when none can be
    // made.
    GMvTextEditorKit* CreateEditorKit();

    // The selection as the Selection class sees it. Values are clamped to
    // the text; the kit is made when missing.
    void SetSelection(int begin, int end);
    // -1 without a kit or when the field takes no input.
    int GetCaretIndex() const;
    // 0 without a kit or when the field takes no input.
    unsigned GetBeginIndex() const;
    unsigned GetEndIndex() const;

    // Script notifications, broadcast to the field's listeners (the field
    // is one of them). "onChanged" follows a user edit at once;
    // "onScroller" is queued, at most one waiting per field.
    void NotifyChanged();
    void OnScroll();
    static void ScrollerNotification(const GASFnCall& fn);
    // The user changed the text: the variable follows, then "onChanged".
    void OnEditorChanged();
    // The translator's word-wrapping hook, in pixels; false without one.
    bool OnLineFormat(GMvTextDocView::LineFormatDesc& desc);

    // Pictures in the text. The two script methods of TextField act only
    // when this is a field and always answer false.
    static void SetImageSubstitutions(const GASFnCall& fn);
    static void UpdateImageSubstitution(const GASFnCall& fn);
    // One substitution from one script object; index only names it in
    // warnings.
    void ProceedImageSubstitution(const GASFnCall& call, int index, const GASValue* element);
    // The descriptor a substitution id names, or null.
    GMvTextImageDesc* FindImageSubstitution(const char* id) const;
    // Attaches the pictures of parsed IMG tags: host images ("img://",
    // "imgps://") or bitmaps the movie exports.
    void ProcessImageTags(GMvStyledText::HTMLImageTagInfoArray& tags);

    // Link styles from the assigned style sheet: "a" and "a:link" on every
    // link, "a:hover" and "a:active" while mice are over or pressing it.
    using LinkEvent = GMvEditTextLinkEvent;
    using CSSHolder = GMvEditTextCSSHolder;
    // Takes the style sheet (null releases it), collects the link zones
    // again and applies the link styles.
    void SetLinkStyleSheet(GASStyleSheetObject* sheet);
    GASStyleSheetObject* GetLinkStyleSheet() const { return pCSSHolder ? pCSSHolder->pStyleSheet.GetPtr() : nullptr; }
    void UpdateUrlStyles();
    void ChangeUrlFormat(LinkEvent event, unsigned mouseIndex, const GRange* range = nullptr);

    // Script properties.
    uint32_t GetStandardMemberBitMask() const override { return 0x627DAFCFu; }
    bool SetStandardMember(StandardMember member, const GASValue& value, bool fromAction) override;
    bool GetStandardMember(StandardMember member, GASValue* value, bool fromAction) const override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* value) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value,
                   const GASPropFlags& flags = GASPropFlags()) override;
    GASObject* GetASObject() override;
    const GASObject* GetASObject() const override;
    // The script object when one was made; never makes one.
    GASObject* GetExistingASObject() const { return pASObject.GetPtr(); }

    // The style sheet scripts assigned (a StyleSheet object), or null. While
    // one is assigned the field shows HTML styled by it and takes no input.
    // It is the sheet the links take their styles from as well.
    GASObject* GetStyleSheet() const;
    bool HasStyleSheet() const { return GetLinkStyleSheet() != nullptr; }
    // A StyleSheet object, or null (or any other object) to drop the sheet.
    void SetStyleSheet(GASObject* sheet);
    const GMvTextStyleManager* GetStyleManager() const;

    // The input-method composition inside the field, run by the input-method
    // manager; each does nothing without an editor kit (or a composition).
    void CreateCompositionString();
    void ClearCompositionString();
    void ReleaseCompositionString();
    // A null text commits the composition's own; length all ones: up to the
    // terminating zero. A maximum length cuts what is inserted.
    void CommitCompositionString(const wchar_t* text, unsigned length);
    void SetCompositionStringText(const wchar_t* text, unsigned length);
    void SetCompositionStringPosition(unsigned pos);
    unsigned GetCompositionStringPosition() const;
    unsigned GetCompositionStringLength() const;
    void SetCursorInCompositionString(unsigned offset);
    void HighlightCompositionStringText(unsigned offset, unsigned length, GMvTextIMEStyle::Category category);
    // Replaces [begin, end) as typing would: the variable follows and
    // "onChanged" is sent.
    void ReplaceText(const wchar_t* text, unsigned begin, unsigned end, unsigned length);
    // The definition's font; null (with an error line when the id names
    // something else or nothing) when there is none. No reference added.
    GMvFontResource* GetFontResource();
    // The caret rectangle of pos in the view's visible space (twips); the
    // empty rectangle and 0 scrolls when there is none.
    GRect<float> GetCursorBounds(unsigned pos, float* hScroll, float* vScroll);
    uint32_t GetSelectedTextColor() const;
    uint32_t GetSelectedBackgroundColor() const;

private:
    bool IsLinkStyled() const { return GetLinkStyleSheet() != nullptr && HasLinks(); }
    // Mouse m left the links: neither pressing nor over any.
    void ResetLinkStyles(unsigned m)
    {
        ChangeUrlFormat(Link_Release, m);
        ChangeUrlFormat(Link_RollOut, m);
    }
    // The mouse moved within the field: restyles the link under it.
    void TrackLinkUnderMouse(unsigned m, bool hasPos, const GPoint<float>& local, int buttons);
    std::string NameForMessages() const;
    // The field's heap, the movie's: what the field keeps or decodes goes there.
    GMemoryHeap* OwnHeap() const;
    GMatrix2D WorldMatrix() const;
    bool LocalMousePosition(unsigned mouseIndex, GPoint<float>* local) const;
    void ApplyAdvanceRule();
    void SetCursorForMouse(unsigned mouseIndex);
    // Property helpers: true when the member was one of the field's own.
    bool GetFieldMember(GASEnvironment* env, int member, GASValue* value, bool* generic);
    bool SetFieldMember(GASEnvironment* env, int member, const GASValue& value);
    // The document's auto-size follows the script's autoSize once a script
    // touches autoSize, wordWrap or multiline.
    void UpdateAutosizeSettings();
    bool IsEditableByDefinition() const
    {
        return pDef && !pDef->IsFlag(GMvEditTextCharacterDef::Flags_ReadOnly);
    }

    // The document's callbacks reach the field through an explicit pointer,
    // never through the listener's place inside the field.
    class TextDocumentListener : public GMvTextDocView::DocumentListener {
    public:
        explicit TextDocumentListener(GMvEditTextCharacter* field)
            : DocumentListener(Mask_OnScroll | Mask_OnMaxScrollChanged | Mask_OnChanged), pField(field)
        {
        }
        void View_OnChanged(GMvTextDocView&) override;
        void View_OnHScroll(GMvTextDocView&, unsigned) override;
        void View_OnVScroll(GMvTextDocView&, unsigned) override;
        void View_OnMaxScrollChanged(GMvTextDocView&) override;
        void Editor_OnChanged() override;
        bool View_OnLineFormat(GMvTextDocView&, GMvTextDocView::LineFormatDesc& desc) override;
        void View_OnFormatted(GMvTextDocView&, uint64_t characters) override;
        void Detach() { pField = nullptr; }

    private:
        GMvEditTextCharacter* pField;  // the owner; not held
    };
    // Carries the document's warnings to the movie's log.
    class FieldTextLog : public GMvTextLog {
    public:
        void LogWarning(const char* message) override;
        GMvLog* pLog = nullptr;  // not held; the root's state keeps it
    };

    void SetInitialFormatsAsDefault();
    void ParseHtmlIntoDocument(const wchar_t* text, unsigned length);
    // A font handle on the definition's embedded font, for its own glyphs.
    void AttachOwnFontHandle(GMvTextFormat* tf);
    // Asks the movie's translator, unless noTranslate is set; true when it
    // gave the text to show, which is then in the document.
    bool TranslateText(const char* value, bool html);
    GMvResource* ResolveFont() const;
    GMvEditTextAdvanceState AdvanceState() const;
    GASEnvironment* BindingEnvironment();
    void WriteTextToVariable(GASEnvironment* env);

    GPtr<GMvEditTextCharacterDef> pDef;
    GMvMovieRoot* pMovieRoot = nullptr;  // not held
    GMvResourceBinding* pBinding = nullptr;  // not held; the movie definition keeps it
    FieldTextLog TextLog;
    GPtr<GMvTextAllocator> pOwnAllocator;  // only without a root
    GPtr<GMvTextDocView> pDocument;
    GPtr<TextDocumentListener> pListener;
    std::unique_ptr<GMvShadowStyleDesc> pShadowStyle;
    uint16_t TextFlags = 0;
    GStringLH AssignedText;  // on the field's heap
    GString VariableName;
    GASValue VariableValue;
    GMvEditTextVariableStore* pVariables = nullptr;  // not held
    std::vector<GMvEditTextUrlZone> UrlZones;
    mutable GPtr<GASObject> pASObject;
    std::unique_ptr<GMvEditTextImageMap> pImageMap;  // made by the first substitution with an id
    std::unique_ptr<CSSHolder> pCSSHolder;
};

// Makes text fields for the edit text definitions a sprite places; every
// other definition is left to make its own character.
class GMvEditTextFactory : public GMvCharacterFactory {
public:
    GMvCharacter* CreateCharacter(const GMvSpriteRoot::CreateInfo& info, GMvASCharacter* parent,
                                  uint32_t id) override;
    // The movie's switch for "asfunction:" links; a movie that shows text
    // from outside may turn them off.
    void SetAsFunctionLinksEnabled(bool on) { AsFunctionLinks = on; }
    bool AreAsFunctionLinksEnabled() const { return AsFunctionLinks; }

private:
    bool AsFunctionLinks = true;
};
