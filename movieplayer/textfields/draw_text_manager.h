#pragma once

// Host text drawn straight to the screen, outside any movie: labels and
// overlays that use the movie player's fonts, formatting and HTML subset.
// The game's text renderer calls these in a fixed order each frame (measure,
// set text and formats, set the rectangle and colours, display), so the
// calls and their order stay as they are.

#include <cstdint>
#include <memory>
#include <utility>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/renderer/renderer.h"

class GMemoryHeap;
class GMvDrawText;
class GMvFontManager;
class GMvFontManagerStates;
class GMvLog;
class GMvMovieDef;
class GMvTextAllocator;
class GMvTextDocView;
class GMvTextFormat;
class GMvTextParagraphFormat;

// The font list a text format takes when set to its default values.
GString GMvDrawTextDefaultFontName();

class GMvDrawTextManager : public GRefCountBaseNTS<GMvDrawTextManager, 2>, public GMvStateBag {
public:
    struct TextParams {
        GColor TextColor = GColor(0xFF000000u);
        unsigned HAlignment = 0;  // GMvDrawText::Alignment
        unsigned VAlignment = 0;  // GMvDrawText::VAlignment
        unsigned FontStyle = 0;   // GMvDrawText::FontStyle
        float FontSize = 12.0f;   // pixels
        GString FontName = GMvDrawTextDefaultFontName();  // that of a text format's defaults
        bool Underline = false;
        bool Multiline = true;
        bool WordWrap = true;
    };
    // Width and height in pixels.
    using Extent = std::pair<float, float>;

    // The states are copied from the loader once: later changes reach the
    // manager only when set on it directly.
    explicit GMvDrawTextManager(GMvLoader* loader);
    // Over a movie's definition (waited for until loaded): every state not
    // set on the manager comes from it, its fonts included. Null: a manager
    // of its own default states.
    explicit GMvDrawTextManager(GMvMovieDef* movieDef);
    ~GMvDrawTextManager() override;
    GMvDrawTextManager(const GMvDrawTextManager&) = delete;
    GMvDrawTextManager& operator=(const GMvDrawTextManager&) = delete;

    GMvStateBag* GetStateBagImpl() const override;

    void SetDefaultTextParams(const TextParams& params);
    const TextParams& GetDefaultTextParams() const;

    // Null when the heap refuses the text. Without params the defaults
    // apply; CreateText() applies none.
    GPtr<GMvDrawText> CreateText();
    GPtr<GMvDrawText> CreateText(const char* text, const GRect<float>& rect, const TextParams* params = nullptr);
    GPtr<GMvDrawText> CreateText(const wchar_t* text, const GRect<float>& rect, const TextParams* params = nullptr);
    GPtr<GMvDrawText> CreateText(const GString& text, const GRect<float>& rect, const TextParams* params = nullptr);
    GPtr<GMvDrawText> CreateHtmlText(const char* html, const GRect<float>& rect, const TextParams* params = nullptr);
    GPtr<GMvDrawText> CreateHtmlText(const wchar_t* html, const GRect<float>& rect, const TextParams* params = nullptr);
    GPtr<GMvDrawText> CreateHtmlText(const GString& html, const GRect<float>& rect, const TextParams* params = nullptr);

    // Measures without drawing; width 0 never wraps. At least 4 px each way
    // (the two gutters).
    Extent GetTextExtent(const char* text, float width = 0, const TextParams* params = nullptr);
    Extent GetTextExtent(const wchar_t* text, float width = 0, const TextParams* params = nullptr);
    Extent GetTextExtent(const GString& text, float width = 0, const TextParams* params = nullptr);
    Extent GetHtmlTextExtent(const char* html, float width = 0, const TextParams* params = nullptr);
    Extent GetHtmlTextExtent(const wchar_t* html, float width = 0, const TextParams* params = nullptr);
    Extent GetHtmlTextExtent(const GString& html, float width = 0, const TextParams* params = nullptr);

    void BeginDisplay(const GViewport& viewport);
    void EndDisplay();

    GMvTextAllocator* GetTextAllocator() const;
    GMvFontManager* GetFontManager() const;
    GMvFontManagerStates* GetFontManagerStates() const;
    GMemoryHeap* GetHeap() const { return pHeap; }
    void CheckFontStatesChange();
    void SetTextParams(GMvTextDocView* view, const TextParams& params, const GMvTextFormat* tf,
                       const GMvTextParagraphFormat* pf);
    GPtr<GMvTextDocView> CreateTempDoc(const TextParams& params, GMvTextFormat* tf, GMvTextParagraphFormat* pf,
                                       float width, float height);
    void SetBeginDisplayInvokedFlag(bool on);
    void ClearBeginDisplayInvokedFlag() { SetBeginDisplayInvokedFlag(false); }
    bool IsBeginDisplayInvokedFlagSet() const;

    GMvLog* GetLog() const;
    void LogWarning(const char* message) const;

private:
    friend class GMvDrawTextImpl;
    struct Impl;
    template <class T>
    Extent Measure(const T* text, bool html, float width, const TextParams* params);
    template <class T>
    GPtr<GMvDrawText> Create(const T* text, bool html, const GRect<float>& rect, const TextParams* params);

    void CreateHeapAndImpl();

    std::unique_ptr<Impl> pImpl;
    GMemoryHeap* pHeap = nullptr;
};

// One block of text in a rectangle. Everything the host sees is in pixels.
class GMvDrawText : public GRefCountBaseNTS<GMvDrawText, 324> {
public:
    // Fixed underlying types: the host may pass any value, and an unknown one
    // counts as the first.
    enum Alignment : unsigned { Align_Left = 0, Align_Right = 1, Align_Center = 2, Align_Justify = 3 };
    enum VAlignment : unsigned { VAlign_Top = 0, VAlign_Center = 1, VAlign_Bottom = 2 };
    enum FontStyle : unsigned { Normal = 0, Bold = 1, Italic = 2, BoldItalic = 3 };
    enum AAMode : unsigned { AA_Normal = 0, AA_Advanced = 1 };
    static constexpr unsigned All = 0xFFFFFFFFu;
    // The renderer-data matrix buffer's size; longer matrices are refused.
    static constexpr unsigned MaxRendererMatrix = 16;

    ~GMvDrawText() override {}
    virtual void SetText(const char* text, unsigned length = All) = 0;
    virtual void SetText(const wchar_t* text, unsigned length = All) = 0;
    virtual void SetText(const GString& text) = 0;
    virtual GString GetText() const = 0;
    virtual void SetHtmlText(const char* html, unsigned length = All) = 0;
    virtual void SetHtmlText(const wchar_t* html, unsigned length = All) = 0;
    virtual void SetHtmlText(const GString& html) = 0;
    virtual GString GetHtmlText() const = 0;
    virtual void SetColor(GColor color, unsigned start = 0, unsigned end = All) = 0;
    virtual void SetFont(const char* name, unsigned start = 0, unsigned end = All) = 0;
    virtual void SetFontSize(float pixels, unsigned start = 0, unsigned end = All) = 0;
    virtual void SetFontStyle(FontStyle style, unsigned start = 0, unsigned end = All) = 0;
    virtual void SetUnderline(bool underline, unsigned start = 0, unsigned end = All) = 0;
    virtual void SetMultiline(bool multiline) = 0;
    virtual bool IsMultiline() const = 0;
    virtual void SetWordWrap(bool wordWrap) = 0;
    virtual bool IsWordWrap() const = 0;
    virtual void SetRect(const GRect<float>& rect) = 0;
    virtual GRect<float> GetRect() const = 0;
    virtual void SetMatrix(const GMatrix2D& matrix) = 0;
    virtual GMatrix2D GetMatrix() const = 0;
    virtual void SetCxform(const GRenderer::Cxform& cxform) = 0;
    virtual const GRenderer::Cxform& GetCxform() const = 0;
    virtual void SetBorderColor(const GColor& color) = 0;
    virtual GColor GetBorderColor() const = 0;
    virtual void SetBackgroundColor(const GColor& color) = 0;
    virtual GColor GetBackgroundColor() const = 0;
    virtual void SetAlignment(Alignment a) = 0;
    virtual Alignment GetAlignment() const = 0;
    virtual void SetVAlignment(VAlignment a) = 0;
    virtual VAlignment GetVAlignment() const = 0;
    virtual void Display() = 0;
    virtual void SetRendererString(const GString& s) = 0;
    virtual GString GetRendererString() const = 0;
    virtual void SetRendererFloat(float f) = 0;
    virtual float GetRendererFloat() const = 0;
    // False, changing nothing, for more than MaxRendererMatrix values.
    virtual bool SetRendererMatrix(const float* values, unsigned count) = 0;
    virtual void SetAAMode(AAMode mode) = 0;
    virtual AAMode GetAAMode() const = 0;
    virtual GMvTextDocView* GetDocView() const = 0;
    // The renderer data record once any renderer setter ran, else null.
    virtual const GRenderer::UserData* GetRendererData() const = 0;
};
