#include "movieplayer/textfields/draw_text_manager.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "movieplayer/binding/font_lib.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_map.h"
#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/translator.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/textfields/edit_text_field.h"
#include "movieplayer/textlayout/text_allocator.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "movieplayer/textlayout/text_format.h"
#include "movieplayer/textlayout/text_line_buffer.h"
#include "movieplayer/textlayout/text_log.h"

namespace {

// Sizes at or above 3276.8 px do not fit 16-bit twips.
uint16_t DrawTextSizeTwips(float pixels)
{
    if (!(pixels < 3276.8f)) return 0xFFFF;
    const float twips = pixels * 20.0f;
    return twips > 0 ? uint16_t(twips) : 0;
}

GMvTextParagraphFormat::AlignType DrawTextAlign(unsigned a)
{
    switch (a) {
    case GMvDrawText::Align_Right: return GMvTextParagraphFormat::Align_Right;
    case GMvDrawText::Align_Center: return GMvTextParagraphFormat::Align_Center;
    case GMvDrawText::Align_Justify: return GMvTextParagraphFormat::Align_Justify;
    default: return GMvTextParagraphFormat::Align_Left;
    }
}

uint8_t DrawTextVAlign(unsigned a)
{
    switch (a) {
    case GMvDrawText::VAlign_Center: return GMvTextDocView::VAlign_Center;
    case GMvDrawText::VAlign_Bottom: return GMvTextDocView::VAlign_Bottom;
    default: return GMvTextDocView::VAlign_Top;
    }
}

void DrawTextSetStyle(GMvTextFormat* f, unsigned style)
{
    const bool known = style <= GMvDrawText::BoldItalic;
    f->SetBold(known && (style & 1));
    f->SetItalic(known && (style & 2));
}

void DrawTextSet(GMvTextDocView* v, const char* t, unsigned n, bool html)
{
    if (!html) {
        v->SetText(t ? t : "", n);
        return;
    }
    // The HTML reader takes wide text.
    std::wstring wide;
    const char* cursor = t ? t : "";
    const char* end = cursor + (n == GMvDrawText::All ? strlen(cursor) : n);
    while (cursor < end) wide.push_back(wchar_t(GUTF8Util::DecodeNextCharBounded(&cursor, end)));
    v->ParseHtml(wide.c_str(), unsigned(wide.size()));
}

void DrawTextSet(GMvTextDocView* v, const wchar_t* t, unsigned n, bool html)
{
    if (html)
        v->ParseHtml(t ? t : L"", n);
    else
        v->SetText(t ? t : L"", n);
}

}  // namespace

// Warnings of the views go to the manager's log.
class GMvDrawTextManagerLog : public GMvTextLog {
public:
    explicit GMvDrawTextManagerLog(const GMvDrawTextManager* m) : pManager(m) {}
    void LogWarning(const char* message) override { pManager->LogWarning(message); }

private:
    const GMvDrawTextManager* pManager;
};

GString GMvDrawTextDefaultFontName()
{
    GMvTextFormat f;
    f.InitByDefaultValues();
    return f.GetFontList();
}

struct GMvDrawTextManager::Impl {
    explicit Impl(const GMvDrawTextManager* m) : TextLog(m) {}
    GPtr<GMvStateBagImpl> Bag;
    GPtr<GMvMovieDef> MovieDef;
    GPtr<GMvTextAllocator> Allocator;
    GPtr<GMvFontManager> FontManager;
    GPtr<GMvFontManagerStates> FontStates;
    GPtr<GMvResourceWeakLib> WeakLib;
    GMvDisplayContext Context;
    TextParams Defaults;
    uint8_t Flags = 0;
    GMvDrawTextManagerLog TextLog;
};

void GMvDrawTextManager::CreateHeapAndImpl()
{
    GMemoryHeap::HeapDesc desc;
    desc.Flags = 0;
    desc.MinAlign = 16;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    desc.Threshold = 0xFFFFFFFFu;
    if (GMemory::pGlobalHeap) pHeap = GMemory::pGlobalHeap->CreateHeap("DrawText Manager", desc);
    pImpl = std::make_unique<Impl>(this);
}

GMvDrawTextManager::GMvDrawTextManager(GMvMovieDef* movieDef)
{
    CreateHeapAndImpl();
    auto* def = dynamic_cast<GMvMovieDefImpl*>(movieDef);
    if (def) def->WaitForLoadFinish(false);
    auto* parent = def ? dynamic_cast<GMvStateBagImpl*>(def->GetStateBagImpl()) : nullptr;
    pImpl->MovieDef = movieDef;
    pImpl->Bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(parent));
    if (!parent) {
        GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(new GMvLog());
        pImpl->Bag->SetState(GMvState_Log, log.GetPtr());
    }
    pImpl->Allocator = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(pHeap));
    pImpl->FontStates = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(pImpl->Bag.GetPtr()));
    if (def) {
        pImpl->FontManager = GPtr<GMvFontManager>::Adopt(new GMvFontManager(def, pImpl->FontStates.GetPtr()));
    } else {
        GPtr<GMvFontCacheManager> cache = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true, false));
        pImpl->Bag->SetState(GMvFontCacheManager::StateTypeNumber, cache.GetPtr());
        pImpl->WeakLib = GPtr<GMvResourceWeakLib>::Adopt(new GMvResourceWeakLib(nullptr));
        pImpl->FontManager =
            GPtr<GMvFontManager>::Adopt(new GMvFontManager(pImpl->WeakLib.GetPtr(), pImpl->FontStates.GetPtr()));
    }
    GPtr<GMvMeshCacheManager> meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    pImpl->Bag->SetState(GMvMeshCacheManager::StateTypeNumber, meshes.GetPtr());
}

GMvDrawTextManager::GMvDrawTextManager(GMvLoader* loader)
{
    CreateHeapAndImpl();
    pImpl->Bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
    auto copy = [this, loader](unsigned type) {
        GPtr<GMvState> s = GPtr<GMvState>::Adopt(loader ? loader->GetStateAddRef(type) : nullptr);
        if (s) pImpl->Bag->SetState(type, s.GetPtr());
        return bool(s);
    };
    if (!copy(GMvState_Log)) {
        GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(new GMvLog());
        pImpl->Bag->SetState(GMvState_Log, log.GetPtr());
    }
    pImpl->Allocator = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(pHeap));
    pImpl->FontStates = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(pImpl->Bag.GetPtr()));
    if (!copy(GMvFontCacheManager::StateTypeNumber)) {
        GPtr<GMvFontCacheManager> cache = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true, false));
        pImpl->Bag->SetState(GMvFontCacheManager::StateTypeNumber, cache.GetPtr());
    }
    for (unsigned type : {GMvState_RenderConfig, GMvState_FontLib, GMvState_FontMap, GMvState_FontProvider}) copy(type);
    if (loader && loader->GetResourceLib())
        pImpl->WeakLib = loader->GetResourceLib()->GetWeakLib();
    else
        pImpl->WeakLib = GPtr<GMvResourceWeakLib>::Adopt(new GMvResourceWeakLib(nullptr));
    pImpl->FontManager =
        GPtr<GMvFontManager>::Adopt(new GMvFontManager(pImpl->WeakLib.GetPtr(), pImpl->FontStates.GetPtr()));
    copy(GMvMeshCacheManager::StateTypeNumber);
}

GMvDrawTextManager::~GMvDrawTextManager()
{
    pImpl.reset();
    if (pHeap) pHeap->Release();
}

GMvStateBag* GMvDrawTextManager::GetStateBagImpl() const { return pImpl->Bag.GetPtr(); }
void GMvDrawTextManager::SetDefaultTextParams(const TextParams& params) { pImpl->Defaults = params; }
const GMvDrawTextManager::TextParams& GMvDrawTextManager::GetDefaultTextParams() const { return pImpl->Defaults; }
GMvTextAllocator* GMvDrawTextManager::GetTextAllocator() const { return pImpl->Allocator.GetPtr(); }
GMvFontManager* GMvDrawTextManager::GetFontManager() const { return pImpl->FontManager.GetPtr(); }
GMvFontManagerStates* GMvDrawTextManager::GetFontManagerStates() const { return pImpl->FontStates.GetPtr(); }
void GMvDrawTextManager::SetBeginDisplayInvokedFlag(bool on) { pImpl->Flags = on ? 1 : 0; }
bool GMvDrawTextManager::IsBeginDisplayInvokedFlagSet() const { return (pImpl->Flags & 1) != 0; }

GMvLog* GMvDrawTextManager::GetLog() const
{
    GPtr<GMvState> s = GPtr<GMvState>::Adopt(pImpl->Bag->GetStateAddRef(GMvState_Log));
    // The bag keeps its reference.
    return dynamic_cast<GMvLog*>(s.GetPtr());
}

void GMvDrawTextManager::LogWarning(const char* message) const
{
    if (GMvLog* log = GetLog()) log->LogWarning("%s\n", message);
}

void GMvDrawTextManager::CheckFontStatesChange()
{
    auto get = [this](unsigned type) { return GPtr<GMvState>::Adopt(pImpl->Bag->GetStateAddRef(type)); };
    GPtr<GMvState> translator = get(3), provider = get(20), map = get(21), lib = get(19);
    pImpl->FontStates->CheckStateChange(dynamic_cast<GMvFontLib*>(lib.GetPtr()), dynamic_cast<GMvFontMap*>(map.GetPtr()),
                                        dynamic_cast<GMvFontProvider*>(provider.GetPtr()),
                                        dynamic_cast<GMvTranslator*>(translator.GetPtr()));
}

void GMvDrawTextManager::SetTextParams(GMvTextDocView* view, const TextParams& params, const GMvTextFormat* tf,
                                       const GMvTextParagraphFormat* pf)
{
    GMvTextFormat text = tf ? GMvTextFormat(*tf, pHeap) : GMvTextFormat(pHeap);
    GMvTextParagraphFormat para = pf ? *pf : GMvTextParagraphFormat();
    text.SetColorWord(params.TextColor.Raw);
    DrawTextSetStyle(&text, params.FontStyle);
    text.SetFontName(params.FontName);
    text.SetFontSizeInTwips(DrawTextSizeTwips(params.FontSize));
    text.SetUnderline(params.Underline);
    para.SetAlignment(DrawTextAlign(params.HAlignment));
    view->SetVAlignment(DrawTextVAlign(params.VAlignment));
    if (params.Multiline) {
        view->SetMultiline(true);
        if (params.WordWrap) view->SetWordWrap();
    }
    view->SetTextFormat(text, 0, GMvDrawText::All);
    view->SetParagraphFormat(para, 0, GMvDrawText::All);
    view->SetDefaultTextFormat(text);
    view->SetDefaultParagraphFormat(para);
}

GPtr<GMvTextDocView> GMvDrawTextManager::CreateTempDoc(const TextParams& params, GMvTextFormat* tf,
                                                       GMvTextParagraphFormat* pf, float width, float height)
{
    GPtr<GMvTextDocView> v = GPtr<GMvTextDocView>::Adopt(
        new GMvTextDocView(pImpl->Allocator.GetPtr(), pImpl->FontManager.GetPtr(), &pImpl->TextLog));
    tf->InitByDefaultValues();
    pf->InitByDefaultValues();
    v->SetDefaultTextFormat(*tf);
    v->SetDefaultParagraphFormat(*pf);
    v->SetViewRect(GRect<float>(0, 0, width, height), GMvTextDocView::UseExternally);
    v->SetMultiline(params.Multiline);
    if (params.WordWrap && width > 0) {
        v->SetWordWrap();
        if (params.Multiline) v->SetAutoSizeY();
    } else {
        v->SetAutoSizeX();
        v->ClearWordWrap();
    }
    return v;
}

template <class T>
GMvDrawTextManager::Extent GMvDrawTextManager::Measure(const T* text, bool html, float width,
                                                       const TextParams* params)
{
    CheckFontStatesChange();
    TextParams copy = params ? *params : pImpl->Defaults;
    GMvTextFormat tf(pHeap);
    GMvTextParagraphFormat pf;
    GPtr<GMvTextDocView> v = CreateTempDoc(copy, &tf, &pf, width * 20.0f, 0);
    copy.Multiline = copy.WordWrap = false;
    SetTextParams(v.GetPtr(), copy, &tf, &pf);
    DrawTextSet(v.GetPtr(), text, GMvDrawText::All, html);
    return Extent(v->GetTextWidth() / 20.0f + 4.0f, v->GetTextHeight() / 20.0f + 4.0f);
}

GMvDrawTextManager::Extent GMvDrawTextManager::GetTextExtent(const char* t, float w, const TextParams* p)
{
    return Measure(t, false, w, p);
}
GMvDrawTextManager::Extent GMvDrawTextManager::GetTextExtent(const wchar_t* t, float w, const TextParams* p)
{
    return Measure(t, false, w, p);
}
GMvDrawTextManager::Extent GMvDrawTextManager::GetTextExtent(const GString& t, float w, const TextParams* p)
{
    return Measure(t.ToCStr(), false, w, p);
}
GMvDrawTextManager::Extent GMvDrawTextManager::GetHtmlTextExtent(const char* t, float w, const TextParams* p)
{
    return Measure(t, true, w, p);
}
GMvDrawTextManager::Extent GMvDrawTextManager::GetHtmlTextExtent(const wchar_t* t, float w, const TextParams* p)
{
    return Measure(t, true, w, p);
}
GMvDrawTextManager::Extent GMvDrawTextManager::GetHtmlTextExtent(const GString& t, float w, const TextParams* p)
{
    return Measure(t.ToCStr(), true, w, p);
}

void GMvDrawTextManager::BeginDisplay(const GViewport& viewport)
{
    if (IsBeginDisplayInvokedFlagSet()) {
        LogWarning("Nested GMvDrawTextManager::BeginDisplay() call detected");
        return;
    }
    GMvDisplayContext& c = pImpl->Context;
    c = GMvDisplayContext();
    auto get = [this](unsigned type) { return GPtr<GMvState>::Adopt(pImpl->Bag->GetStateAddRef(type)); };
    // The bag keeps the states alive for the frame.
    c.pRenderConfig = dynamic_cast<GMvRenderConfig*>(get(GMvRenderConfig::StateTypeNumber).GetPtr());
    c.pMeshCacheManager = dynamic_cast<GMvMeshCacheManager*>(get(GMvMeshCacheManager::StateTypeNumber).GetPtr());
    c.pFontCacheManager = dynamic_cast<GMvFontCacheManager*>(get(GMvFontCacheManager::StateTypeNumber).GetPtr());
    c.pLog = GetLog();
    c.PixelScale = 1.0f;
    c.ViewportMatrix.SetIdentity();
    c.ViewportMatrix.M[0][0] = c.ViewportMatrix.M[1][1] = 0.05f;
    GRenderer* renderer = c.GetRenderer();
    if (!renderer) {
        LogWarning("GMvDrawTextManager: Renderer is not set! Nothing will be rendered!");
        return;
    }
    SetBeginDisplayInvokedFlag(true);
    renderer->BeginDisplay(GColor(0x00FFFFFFu), viewport, 0, float(viewport.ViewWidth) * 20.0f, 0,
                           float(viewport.ViewHeight) * 20.0f);
}

void GMvDrawTextManager::EndDisplay()
{
    if (!IsBeginDisplayInvokedFlagSet()) {
        LogWarning("GMvDrawTextManager::EndDisplay() is called w/o BeginDisplay() call");
        return;
    }
    ClearBeginDisplayInvokedFlag();
    if (GRenderer* renderer = pImpl->Context.GetRenderer()) renderer->EndDisplay();
}

// ---- the text objects ----

class GMvDrawTextImpl : public GMvDrawText {
public:
    explicit GMvDrawTextImpl(GMvDrawTextManager* manager) : pManager(manager)
    {
        GMvDrawTextManager::Impl& m = *manager->pImpl;
        pView = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(m.Allocator.GetPtr(), m.FontManager.GetPtr(), &m.TextLog));
        GMvTextFormat tf(manager->GetHeap());
        GMvTextParagraphFormat pf;
        tf.InitByDefaultValues();
        pf.InitByDefaultValues();
        pView->SetDefaultTextFormat(tf);
        pView->SetDefaultParagraphFormat(pf);
        pView->SetVAlignment(GMvTextDocView::VAlign_None);
        Border.Raw &= 0x00FFFFFFu;
        Background.Raw &= 0x00FFFFFFu;
    }

    void SetText(const char* t, unsigned n) override
    {
        pManager->CheckFontStatesChange();
        DrawTextSet(pView.GetPtr(), t, n, false);
        TextIsDefault = true;
    }
    void SetText(const wchar_t* t, unsigned n) override
    {
        pManager->CheckFontStatesChange();
        DrawTextSet(pView.GetPtr(), t, n, false);
        TextIsDefault = true;
    }
    void SetText(const GString& t) override { SetText(t.ToCStr(), unsigned(t.GetSize())); }
    GString GetText() const override { return pView->GetText(); }
    void SetHtmlText(const char* t, unsigned n) override
    {
        pManager->CheckFontStatesChange();
        DrawTextSet(pView.GetPtr(), t, n, true);
        TextIsDefault = false;
    }
    void SetHtmlText(const wchar_t* t, unsigned n) override
    {
        pManager->CheckFontStatesChange();
        DrawTextSet(pView.GetPtr(), t, n, true);
        TextIsDefault = false;
    }
    void SetHtmlText(const GString& t) override { SetHtmlText(t.ToCStr(), unsigned(t.GetSize())); }
    GString GetHtmlText() const override { return pView->GetHtml(); }

    void SetColor(GColor c, unsigned s, unsigned e) override
    {
        ApplyFormat([c](GMvTextFormat& f) { f.SetColorWord(c.Raw); }, s, e);
    }
    void SetFont(const char* name, unsigned s, unsigned e) override
    {
        ApplyFormat([name](GMvTextFormat& f) { f.SetFontName(name ? name : ""); }, s, e);
    }
    void SetFontSize(float px, unsigned s, unsigned e) override
    {
        ApplyFormat([px](GMvTextFormat& f) { f.SetFontSizeInTwips(DrawTextSizeTwips(px)); }, s, e);
    }
    void SetFontStyle(FontStyle style, unsigned s, unsigned e) override
    {
        ApplyFormat([style](GMvTextFormat& f) { DrawTextSetStyle(&f, unsigned(style)); }, s, e);
    }
    void SetUnderline(bool u, unsigned s, unsigned e) override
    {
        ApplyFormat([u](GMvTextFormat& f) { f.SetUnderline(u); }, s, e);
    }
    void SetMultiline(bool m) override { pView->SetMultiline(m); }
    bool IsMultiline() const override { return pView->IsMultiline(); }
    void SetWordWrap(bool w) override
    {
        if (w)
            pView->SetWordWrap();
        else
            pView->ClearWordWrap();
    }
    bool IsWordWrap() const override { return pView->IsWordWrap(); }
    void SetRect(const GRect<float>& r) override
    {
        pView->SetViewRect(GRect<float>(r.Left * 20, r.Top * 20, r.Right * 20, r.Bottom * 20),
                           GMvTextDocView::UseExternally);
    }
    GRect<float> GetRect() const override
    {
        const GRect<float>& r = pView->GetViewRect();
        return GRect<float>(r.Left / 20, r.Top / 20, r.Right / 20, r.Bottom / 20);
    }
    void SetMatrix(const GMatrix2D& m) override
    {
        Matrix = m;
        Matrix.M[0][2] *= 20;
        Matrix.M[1][2] *= 20;
    }
    GMatrix2D GetMatrix() const override
    {
        GMatrix2D m = Matrix;
        m.M[0][2] /= 20;
        m.M[1][2] /= 20;
        return m;
    }
    void SetCxform(const GRenderer::Cxform& cx) override { Cxform = cx; }
    const GRenderer::Cxform& GetCxform() const override { return Cxform; }
    void SetBorderColor(const GColor& c) override { Border = c; }
    GColor GetBorderColor() const override { return Border; }
    void SetBackgroundColor(const GColor& c) override { Background = c; }
    GColor GetBackgroundColor() const override { return Background; }
    void SetAlignment(Alignment a) override
    {
        GMvTextParagraphFormat pf;
        pf.SetAlignment(DrawTextAlign(unsigned(a)));
        pView->SetParagraphFormat(pf, 0, All);
        GMvStyledText* text = pView->GetStyledText();
        const GMvTextParagraphFormat* old = text->GetDefaultParagraphFormat();
        pView->SetDefaultParagraphFormat(old ? old->Merge(pf) : pf);
    }
    Alignment GetAlignment() const override
    {
        GMvTextFormat tf(pManager->GetHeap());
        GMvTextParagraphFormat pf;
        pView->GetStyledText()->GetTextAndParagraphFormat(&tf, &pf, 0, All);
        if (!pf.IsAlignmentSet()) return Align_Left;
        switch (pf.GetAlignment()) {
        case GMvTextParagraphFormat::Align_Right: return Align_Right;
        case GMvTextParagraphFormat::Align_Center: return Align_Center;
        case GMvTextParagraphFormat::Align_Justify: return Align_Justify;
        default: return Align_Left;
        }
    }
    void SetVAlignment(VAlignment a) override { pView->SetVAlignment(DrawTextVAlign(unsigned(a))); }
    VAlignment GetVAlignment() const override
    {
        switch (pView->GetVAlignment()) {
        case GMvTextDocView::VAlign_Center: return VAlign_Center;
        case GMvTextDocView::VAlign_Bottom: return VAlign_Bottom;
        default: return VAlign_Top;
        }
    }
    void Display() override;
    void SetRendererString(const GString& s) override
    {
        UserRendererData& d = Data();
        d.String = s;
        d.Record.pString = d.String.ToCStr();
        d.Record.Flags |= GRenderer::UserData::Data_String;
    }
    GString GetRendererString() const override { return pData ? pData->String : GString(); }
    void SetRendererFloat(float f) override
    {
        UserRendererData& d = Data();
        d.Float = f;
        d.Record.pFloat = &d.Float;
        d.Record.Flags |= GRenderer::UserData::Data_Float;
    }
    float GetRendererFloat() const override { return pData ? pData->Float : 0.0f; }
    bool SetRendererMatrix(const float* values, unsigned count) override
    {
        // The buffer holds 16 floats: a longer matrix would overrun it.
        if (count > MaxRendererMatrix || (count && !values)) return false;
        UserRendererData& d = Data();
        for (unsigned i = 0; i < count; ++i) d.Matrix[i] = values[i];
        d.Record.pMatrix = d.Matrix;
        d.Record.MatrixSize = count;
        d.Record.Flags |= 3;
        return true;
    }
    void SetAAMode(AAMode mode) override
    {
        const uint8_t o = pView->GetOptions();
        pView->SetOptions(mode == AA_Advanced ? uint8_t(o | GMvTextDocView::Flags_Readability)
                                              : uint8_t(o & ~GMvTextDocView::Flags_Readability));
    }
    AAMode GetAAMode() const override
    {
        return (pView->GetOptions() & GMvTextDocView::Flags_Readability) ? AA_Advanced : AA_Normal;
    }
    GMvTextDocView* GetDocView() const override
    {
        // The caller may change the text's formats behind our back.
        TextIsDefault = false;
        return pView.GetPtr();
    }
    const GRenderer::UserData* GetRendererData() const override { return pData ? &pData->Record : nullptr; }

private:
    struct UserRendererData {
        GString String;
        float Float = 0;
        float Matrix[MaxRendererMatrix] = {};
        GRenderer::UserData Record;
    };
    UserRendererData& Data()
    {
        if (!pData) pData = std::make_unique<UserRendererData>();
        return *pData;
    }
    template <class F>
    void ApplyFormat(F set, unsigned start, unsigned end)
    {
        GMvTextFormat f(pManager->GetHeap());
        set(f);
        const bool whole = start == 0 && end == All;
        // Plain text set since the last change carries the default format in
        // every run: a change of the whole text that the default already has
        // changes nothing, as when a reused object gets the same font, size
        // and colour for each new text.
        const GMvTextFormat* current = pView->GetStyledText()->GetDefaultTextFormat();
        if (whole && TextIsDefault && current && current->MergeKeeps(f)) return;
        pView->SetTextFormat(f, start, end);
        const GMvTextFormat* old = pView->GetStyledText()->GetDefaultTextFormat();
        pView->SetDefaultTextFormat(old ? old->Merge(f) : f);
        // The whole text and the default took the same merge and stay equal.
        if (!whole) TextIsDefault = false;
    }

    GPtr<GMvDrawTextManager> pManager;
    GPtr<GMvTextDocView> pView;
    GMatrix2D Matrix;
    GRenderer::Cxform Cxform;
    std::unique_ptr<UserRendererData> pData;
    GColor Border;
    GColor Background;
    // Every run of the text has the default text format (see ApplyFormat).
    mutable bool TextIsDefault = true;
};

void GMvDrawTextImpl::Display()
{
    if (!pManager) return;
    if (!pManager->IsBeginDisplayInvokedFlagSet()) {
        pManager->LogWarning("GMvDrawText::Display is called w/o calling GMvDrawTextManager::BeginDisplay().");
        return;
    }
    GMvDisplayContext& context = pManager->pImpl->Context;
    GRenderer* renderer = context.GetRenderer();
    if (!renderer) return;
    if ((Border.Raw | Background.Raw) & 0xFF000000u)
        GMvEditTextDrawBackground(renderer, Matrix, Cxform, pView->GetViewRect(), Background.Raw, Border.Raw,
                                  context.ViewportMatrix);
    if (pData) {
        renderer->PushUserData(&pData->Record);
        pView->Display(context, Matrix, Cxform, false);
        renderer->PopUserData();
    } else {
        pView->Display(context, Matrix, Cxform, false);
    }
}

GPtr<GMvDrawText> GMvDrawTextManager::CreateText() { return GMakePtr<GMvDrawTextImpl>(this); }

template <class T>
GPtr<GMvDrawText> GMvDrawTextManager::Create(const T* text, bool html, const GRect<float>& rect,
                                             const TextParams* params)
{
    GPtr<GMvDrawTextImpl> t = GMakePtr<GMvDrawTextImpl>(this);
    if (!t) return GPtr<GMvDrawText>();
    t->SetRect(rect);
    const TextParams& p = params ? *params : pImpl->Defaults;
    if (html) {
        SetTextParams(t->GetDocView(), p, nullptr, nullptr);
        t->SetHtmlText(text, GMvDrawText::All);
    } else {
        t->SetText(text, GMvDrawText::All);
        SetTextParams(t->GetDocView(), p, nullptr, nullptr);
    }
    return t;
}

GPtr<GMvDrawText> GMvDrawTextManager::CreateText(const char* t, const GRect<float>& r, const TextParams* p)
{
    return Create(t, false, r, p);
}
GPtr<GMvDrawText> GMvDrawTextManager::CreateText(const wchar_t* t, const GRect<float>& r, const TextParams* p)
{
    return Create(t, false, r, p);
}
GPtr<GMvDrawText> GMvDrawTextManager::CreateText(const GString& t, const GRect<float>& r, const TextParams* p)
{
    return Create(t.ToCStr(), false, r, p);
}
GPtr<GMvDrawText> GMvDrawTextManager::CreateHtmlText(const char* t, const GRect<float>& r, const TextParams* p)
{
    return Create(t, true, r, p);
}
GPtr<GMvDrawText> GMvDrawTextManager::CreateHtmlText(const wchar_t* t, const GRect<float>& r, const TextParams* p)
{
    return Create(t, true, r, p);
}
GPtr<GMvDrawText> GMvDrawTextManager::CreateHtmlText(const GString& t, const GRect<float>& r, const TextParams* p)
{
    return Create(t.ToCStr(), true, r, p);
}
