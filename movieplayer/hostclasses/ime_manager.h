#pragma once

// The input-method manager a platform input method derives from: it keeps
// the focus on the composing text field while the user clicks the input
// method's own windows, drives that field's composition, loads the
// candidate-list movie into level 9999 and hands the input method's
// notifications to System.IME's listeners through the action queue. This
// system has no platform input method, so nothing installs one; a host that
// has one installs its subclass as state 27.

#include <cstdint>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/movie/ime_manager_base.h"
#include "movieplayer/script/character/as_character.h"
#include "movieplayer/script/as_value.h"

class GMvLog;
class GMvMovieRoot;
class GMvEditTextCharacter;
class GMvFontResource;
class GMvSprite;

class GMvIMEManager : public GMvIMEManagerBase {
public:
    // Composition highlight categories; anything else counts as the first.
    enum TextHighlightStyle : unsigned {
        THS_CompositionSegment = 0,
        THS_ClauseSegment = 1,
        THS_ConvertedSegment = 2,
        THS_PhraseLengthAdj = 3,
        THS_LowConfSegment = 4,
    };

    // The movie variables that follow the candidate list of a movie.
    static constexpr const char* CandidateListStateVar = "_global.gmv_ime_candidate_list_state";
    static constexpr const char* CandidateListPathVar = "_global.gmv_ime_candidate_list_path";
    static constexpr int CandidateListLevel = 9999;
    // The font name the candidate-list movie's text asks for.
    static constexpr const char* CandidateListFontName = "$IMECandidateListFont";
    enum CandidateListState { CLS_NotLoaded = 0, CLS_Loading = 1, CLS_Loaded = 2, CLS_Failed = -1 };

    GMvIMEManager();
    ~GMvIMEManager() override;

    virtual bool Init(GMvLog* /*log*/) { return true; }

    // The notifications, queued for System.IME's listeners on the active
    // movie; nothing without one.
    virtual void BroadcastIMEConversion(const wchar_t* text);
    virtual void BroadcastSwitchLanguage(const char* text);
    virtual void BroadcastSetSupportedLanguages(const char* text);
    virtual void BroadcastSetSupportedIMEs(const char* text);
    virtual void BroadcastSetCurrentInputLanguage(const char* text);
    virtual void BroadcastSetIMEName(const char* text);
    virtual void BroadcastSetConversionStatus(const char* text);
    virtual void BroadcastRemoveStatusWindow();
    virtual void BroadcastDisplayStatusWindow();

    void SetActiveMovie(GMvMovieView* movie) override;
    void ClearActiveMovie() override;

    // Paths of the input method's own windows; a click on one keeps focus.
    virtual bool IsCandidateList(const char* /*path*/) { return false; }
    virtual bool IsStatusWindow(const char* /*path*/) { return false; }
    virtual bool IsLangBar(const char* /*path*/) { return false; }

    // Where a subclass commits or cancels the composition.
    virtual void OnFinalize() {}
    virtual void OnCandidateListLoaded(const char* /*path*/) {}
    virtual void OnCandidateListStyleChanged(const GMvIMECandidateListStyle& /*style*/) {}
    // The active movie's stored style.
    virtual void OnCandidateListStyleRequest(GMvIMECandidateListStyle* style);
    virtual void OnEnableIME(bool /*enable*/) {}

    GMvASCharacter* HandleFocus(GMvMovieView* movie, GMvASCharacter* oldFocus, GMvASCharacter* newFocus,
                                GMvASCharacter* clicked) override;
    void OnMouseDown(GMvMovieView* movie, int buttons, GMvASCharacter* clicked) override;
    void SetCandidateListStyle(const GMvIMECandidateListStyle& style) override;
    bool GetCandidateListStyle(GMvIMECandidateListStyle* style) const override;

    // Ends the composition: the subclass commits or cancels it, the field is let go.
    void DoFinalize() override;

    // Helpers for a platform input method.
    void StartComposition();
    void FinalizeComposition(const wchar_t* text, unsigned length);
    void ClearComposition();
    void ReleaseComposition();
    void SetCompositionText(const wchar_t* text, unsigned length);
    void SetCompositionPosition();
    void SetCursorInComposition(unsigned offset);
    void SetWideCursor(bool wide);
    void HighlightText(unsigned start, unsigned length, TextHighlightStyle style, bool unused);
    void EnableIME(bool enable);
    bool IsIMEDisabled() const { return Disabled; }
    // Field and caret rectangles in world pixels; false without a composing field.
    bool GetMetrics(GRect<float>* fieldRect, GRect<float>* caretRect, int offset);

    // Whether the candidate list is present or on its way; a first call
    // only starts loading it.
    bool AcquireCandidateList();
    bool IsCandidateListLoaded() const;
    void OnOpenCandidateList();
    // Gives the candidate-list movie (only the sprite at level 9999, through
    // the font manager of its movie) a handle for the font under the name
    // its text asks for. A font that only names a system font is first
    // looked up the way the list's own text would find it.
    static void SetIMECandidateListFont(GMvMovieRoot* root, GMvSprite* sprite, GMvFontResource* font);

    bool GetIMEMoviePath(GString& path) const
    {
        path = IMEMoviePath;
        return !IMEMoviePath.IsEmpty();
    }
    // A name as movie data would give it: absolute paths and ".." are
    // refused (false, path unchanged).
    bool SetIMEMoviePath(const char* path);
    bool GetCandidateListErrorMsg(GString* message) const
    {
        if (message) *message = ErrorMessage;
        return !ErrorMessage.IsEmpty();
    }

    bool IsTextFieldFocused() const;
    bool IsTextFieldFocused(GMvASCharacter* field) const override;
    GMvASCharacter* GetComposingField() const { return pTextField.GetPtr(); }
    unsigned GetCompositionStart() const { return CompositionStart; }

    // The candidate-list loader's reports.
    void OnCandidateListLoadInit(GMvASCharacter* loaded);
    void OnCandidateListLoadError(const char* error);

private:
    GMvMovieRoot* ActiveRoot() const;
    int GetCandidateListState() const;
    void SetCandidateListState(int state);
    void QueueBroadcast(GASCFunctionPtr function, const GASValue* arg);
    void GiveFontToCandidateList(GMvASCharacter* field);

    GPtr<GMvASCharacter> pTextField;  // the composing field
    unsigned CompositionStart = 0;
    GString IMEMoviePath;
    GString ErrorMessage;
    bool Disabled = false;
};
