#include "movieplayer/textfields/static_text_character.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/render_config.h"

int GMvRoundTwips(float v)
{
    return v > 0 ? int(v + 0.5f) : int(v - 0.5f);
}

namespace {

GMvResource* ResolveStaticTextFont(const GMvStaticTextRecord& record, GMvMovieDefImpl* movieDef)
{
    GMvResourceHandle handle = record.pFont;
    // A font defined after the text is found by its id once it is there.
    if (!handle.IsIndex() && !handle.GetResourcePtr() && movieDef && movieDef->GetDataDef())
        if (const GMvMovieDataDef::LoadTaskData* data = movieDef->GetDataDef()->GetLoadTaskData())
            data->GetResourceHandle(&handle, record.FontId);
    if (!handle.IsIndex()) return handle.GetResourcePtr();
    if (!movieDef || !movieDef->GetBindData() || handle.GetBindIndex() < 0) return nullptr;
    GMvResourceBindData data;
    movieDef->GetBindData()->GetResourceBinding().GetResourceData(&data, unsigned(handle.GetBindIndex()));
    // The binding keeps the resource alive for the movie's life.
    return data.pResource.GetPtr();
}

void WarnImportedFont(const GMvStaticTextRecord& record, GMvMovieDefImpl* movieDef, GMvLog* log)
{
    if (!log || !movieDef || !record.pFont.IsIndex() || !movieDef->GetDataDef()) return;
    GMvMovieDataDef::LoadTaskData* data = movieDef->GetDataDef()->GetLoadTaskData();
    if (!data) return;
    for (GMvImportData* import = data->GetBindData().Imports.First(); import;
         import = import->pNext.load(std::memory_order_acquire))
        for (const GMvImportData::Symbol& symbol : import->Imports)
            if (symbol.BindIndex == record.pFont.GetBindIndex())
                log->LogWarning("Warning: static text uses imported font! FontId = %d, import name = %s\n",
                                int(record.FontId), symbol.SymbolName.c_str());
}

}  // namespace

GMvStaticTextCharacter::GMvStaticTextCharacter(GMvStaticTextCharacterDef* def, GMvMovieDefImpl* movieDef,
                                               GMvCharacter* parent, uint32_t id, GMvLog* log)
    : GMvGenericCharacter(def, parent, id), pTextDef(def), Lines(GMemoryHeap::GetAllocHeap(this))
{
    if (!Layout(movieDef, log)) pWaitingDef = GPtr<GMvMovieDefImpl>(movieDef);
}

void GMvStaticTextCharacter::EnsureLayout() const
{
    if (!pWaitingDef) return;
    auto* self = const_cast<GMvStaticTextCharacter*>(this);
    const GPtr<GMvMovieDefImpl> def = pWaitingDef;
    self->pWaitingDef = nullptr;
    self->Lines.ClearLines();
    // Quiet: the missing font was reported when the text was placed.
    if (!self->Layout(def.GetPtr(), nullptr)) self->pWaitingDef = def;
}

GMvStaticTextCharacter::~GMvStaticTextCharacter() = default;

bool GMvStaticTextCharacter::Layout(GMvMovieDefImpl* movieDef, GMvLog* log)
{
    // The lines sit relative to the corner of the text bounds seen through
    // the inverse text matrix, widened to hold the origin.
    GMatrix2D inverse;
    inverse.SetInverse(pTextDef->TextMatrix);
    GRect<float> r;
    inverse.EncloseTransform(&r, pTextDef->TextRect);
    r.Left = std::min(r.Left, 0.0f);
    r.Top = std::min(r.Top, 0.0f);
    r.Right = std::max(r.Right, 0.0f);
    r.Bottom = std::max(r.Bottom, 0.0f);

    const bool checkImports = !pTextDef->IsFlag(GMvStaticTextCharacterDef::Flags_ImportedFontChecked);
    uint32_t textPos = 0;
    const unsigned count = pTextDef->Records.GetSize();
    for (unsigned i = 0; i < count; ++i) {
        const GMvStaticTextRecord& rec = *pTextDef->Records.Get(i);
        GMvResource* resource = ResolveStaticTextFont(rec, movieDef);
        if (!resource || (resource->GetResourceTypeCode() >> 8) != GMvResource::RT_Font) {
            if (log) log->LogError("Error: text style with undefined font; FontId = %d\n", int(rec.FontId));
            return false;
        }
        if (checkImports) WarnImportedFont(rec, movieDef, log);
        auto* fontResource = static_cast<GMvFontResource*>(resource);
        GPtr<GMvFontHandle> handle =
            GPtr<GMvFontHandle>::Adopt(new GMvFontHandle(nullptr, fontResource, "", 0, nullptr, 1.0f));
        GMvFont* font = fontResource->GetFont();
        const bool hasLayout = font && font->HasLayout();

        const unsigned n = unsigned(rec.Glyphs.size());
        const auto type = (n > 255 || hasLayout) ? GMvTextLineBuffer::Line_Long : GMvTextLineBuffer::Line_Short;
        GMvTextLineBuffer::Line* line = Lines.InsertNewLine(i, n, 2, type);
        if (!line) return true;  // out of memory: no font to wait for
        line->SetTextPos(textPos);
        const float height = rec.TextHeight;
        float lineHeight = 0;
        if (hasLayout) {
            line->SetBaseLineOffset(unsigned(int(height)));
            line->SetOffset(GMvRoundTwips(rec.OffsetX - r.Left), GMvRoundTwips(rec.OffsetY - height - r.Top));
            lineHeight = height + height * font->GetDescent() / 1024.0f;
        } else {
            line->SetOffset(GMvRoundTwips(rec.OffsetX - r.Left), GMvRoundTwips(rec.OffsetY - r.Top));
            line->SetBaseLineOffset(0);
        }
        line->SetWidth(0);
        line->SetHeight(0);

        GMvTextLineBuffer::GlyphInserter ins(line);
        int64_t width = 0;
        const float px = height / 20.0f;
        for (unsigned g = 0; g < n; ++g, ++ins) {
            GMvTextLineBuffer::GlyphEntry& e = ins.GetGlyph();
            e = GMvTextLineBuffer::GlyphEntry{};
            e.SetIndex(rec.Glyphs[g].Index & 0xFFFFu);
            e.SetLength(1);
            // Advances beyond what a float holds as an int saturate.
            const float adv = rec.Glyphs[g].Advance;
            const int a = adv >= 2147483520.0f ? 2147483520 : adv <= -2147483648.0f ? -2147483647 : int(adv);
            e.SetAdvance(a);
            width += a;
            e.SetFontSize(px);
            if (g == 0) {
                e.SetFlag(GMvTextLineBuffer::GlyphEntry::Flag_NextFormat | GMvTextLineBuffer::GlyphEntry::Flag_FontHandle |
                          GMvTextLineBuffer::GlyphEntry::Flag_Color);
                ins.AddFontHandle(handle.GetPtr());
                ins.AddColor(rec.Color);
            }
        }
        if (hasLayout) {
            line->SetHeight(unsigned(GMvRoundTwips(lineHeight)));
            line->SetWidth(unsigned(std::clamp<int64_t>(width, 0, 0x7FFFFFFF)));
            line->SetTextLength(n);
            r.Right = std::max(r.Right, float(line->GetOffsetX()) + float(line->GetWidth()));
            r.Bottom = std::max(r.Bottom, float(line->GetOffsetY()) + float(line->GetHeight()));
        }
        textPos += n;
    }
    Lines.SetVisibleRect(r);
    Lines.GetGeometry().Flags |= GMvLineBufferGeometry::Flag_NoClipping;
    Filter = GMvTextFilter();
    pTextDef->SetFlag(GMvStaticTextCharacterDef::Flags_ImportedFontChecked);
    return true;
}

GMvStaticTextCharacter::HighlightHolder* GMvStaticTextCharacter::CreateTextHighlighter()
{
    if (!pHighlight) pHighlight = std::make_unique<HighlightHolder>();
    return pHighlight.get();
}

GMvTextFieldParam GMvStaticTextCharacter::GetFieldParam() const
{
    GMvTextFieldParam p;
    Filter.GetFieldParam(&p);
    if (pTextDef->IsFlag(GMvStaticTextCharacterDef::Flags_AdvancedAntiAliasing)) {
        p.TextParam.Flags |= 0x03;
        p.ShadowParam.Flags |= 0x03;
    }
    return p;
}

void GMvStaticTextCharacter::Display(GMvDisplayContext& context)
{
    GMatrix2D m = context.pParentMatrix ? *context.pParentMatrix : GMatrix2D();
    m.Prepend(Matrix);
    GRenderer::Cxform cx = context.pParentCxform ? *context.pParentCxform : GRenderer::Cxform();
    cx.Concatenate(Cxform);

    // Culling comes first: nothing is built for text off the frame.
    const uint32_t renderFlags = context.pRenderConfig ? context.pRenderConfig->RenderFlags : 0;
    if (GMvMovieRoot* root = GetMovieRoot(); root && !(renderFlags & GMvRenderConfig::RF_NoViewCull)) {
        GRect<float> b;
        m.EncloseTransform(&b, pTextDef->TextRect);
        const GRect<float> px = root->GetVisibleFrameRect();
        const GRect<float> frame(px.Left * 20.0f, px.Top * 20.0f, px.Right * 20.0f, px.Bottom * 20.0f);
        if (b.Right < frame.Left || b.Left > frame.Right || b.Bottom < frame.Top || b.Top > frame.Bottom) return;
    }
    const GMvTextFieldParam param = GetFieldParam();
    m.Prepend(pTextDef->TextMatrix);
    EnsureLayout();

    if (pHighlight) {
        if (!pHighlight->Highlighter.IsValid()) {
            pHighlight->Highlighter.DrawBackground(*pHighlight->Drawing, Lines, Lines.GetVisibleRect(), 0, 0, 0);
            pHighlight->Highlighter.SetValid();
        }
        // Drawn first, below the text; a drawing without shapes draws nothing.
        pHighlight->Drawing->Display(context, m, cx, GRenderer::Blend_None, false);
    }
    Lines.Display(context, m, cx, (Flags & Flag_FrameAdvanced) != 0, param, nullptr);
    Flags = uint8_t(Flags & ~Flag_FrameAdvanced);
}

GMvCharacter* GMvStaticTextFactory::CreateCharacter(const GMvSpriteRoot::CreateInfo& info, GMvASCharacter* parent,
                                                    uint32_t id)
{
    GMvCharacterDef* def = info.pCharDef;
    if (!def || (def->GetResourceTypeCode() >> 8) != GMvResource::RT_TextDef)
        return pNext ? pNext->CreateCharacter(info, parent, id) : nullptr;
    GMvCharacterRoot* root = parent ? parent->GetCharacterRoot() : nullptr;
    GMvMovieRoot* movieRoot = root ? root->GetMovieRoot() : nullptr;
    // On the parent's heap, the movie's, with its laid-out lines: clips that
    // carry text count against the movie's memory limit whole.
    GMemoryHeap* heap = parent ? GMemoryHeap::GetAllocHeap(parent) : nullptr;
    return new (heap ? heap : GMemory::pGlobalHeap) GMvStaticTextCharacter(
        static_cast<GMvStaticTextCharacterDef*>(def), info.pMovieDef, parent, id,
        movieRoot ? movieRoot->GetCachedLog() : nullptr);
}
