#include <algorithm>

#include "movieplayer/display/display_context.h"
#include "movieplayer/textlayout/text_doc_view.h"

void GMvTextDocView::HighlightDesc::DrawBackground(GMvTextDocView& view, GMvDisplayContext& context,
                                                   const GMatrix2D& m, const GRenderer::Cxform& cx)
{
    const bool wasValid = Highlighter.IsValid();
    if (!wasValid) {
        const Editor::Composition c = view.GetComposition();
        Highlighter.UpdateGlyphIndices(c.Position, c.Length());
    }
    const GMvTextLineBuffer& lines = view.GetLineBuffer();
    const float hScroll = float(lines.GetHScrollOffset());
    const float vScroll = float(lines.GetVScrollOffsetInTwips());
    if (Highlighter.GetSize() > 0 &&
        (!wasValid || hScroll != HScroll || vScroll != VScroll || view.GetFormatCounter() != FormatCounter)) {
        HScroll = hScroll;
        VScroll = vScroll;
        FormatCounter = view.GetFormatCounter();
        const GMvTextLineBuffer::Line* first = lines.GetLine(lines.GetFirstVisibleLineIndex());
        const unsigned start = first ? first->GetTextPos() : 0;
        if (!Background) Background = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext);
        Highlighter.DrawBackground(*Background, lines, lines.GetVisibleRect(), start, hScroll, vScroll);
    } else if (Highlighter.GetSize() == 0 && Background) {
        Background->Clear();
    }
    // A drawing without shapes draws nothing.
    if (Background) Background->Display(context, m, cx, GRenderer::Blend_None, false);
}

void GMvTextDocView::PreDisplay(GMvDisplayContext&, const GMatrix2D&, const GRenderer::Cxform&, bool focused)
{
    if (pEditor && focused) pEditor->PreDisplay();
}

GMvTextFieldParam GMvTextDocView::GetFieldParam() const
{
    GMvTextFieldParam p;
    pFilter->GetFieldParam(&p);
    if (Flags & Flags_Readability) {
        p.TextParam.Flags = GMvGlyphParam::FlagFineBlur | GMvGlyphParam::FlagExactSize;
        p.ShadowParam.Flags |= GMvGlyphParam::FlagExactSize;
    }
    if (Flags & Flags_AutoFit) {
        p.TextParam.Flags |= GMvGlyphParam::FlagAutoFit;
        p.ShadowParam.Flags |= GMvGlyphParam::FlagAutoFit;
    }
    if (RTFlags & State_SmallTextFont) {
        p.TextParam.Flags &= uint8_t(~(GMvGlyphParam::FlagAutoFit | GMvGlyphParam::FlagOversample3x));
        p.TextParam.Flags |= GMvGlyphParam::FlagExactSize;
    }
    if (StyleFlags & Style_FauxBold) p.TextParam.Flags |= GMvGlyphParam::FlagFauxBold;
    if (StyleFlags & Style_FauxItalic) p.TextParam.Flags |= GMvGlyphParam::FlagFauxItalic;
    return p;
}

void GMvTextDocView::Display(GMvDisplayContext& context, const GMatrix2D& m, const GRenderer::Cxform& cx,
                             bool advanced)
{
    // A closed view has no document and no lines to draw.
    if (!pDocument) return;
    ForceReformat();
    const GMvTextFieldParam param = GetFieldParam();
    if (pHighlight) {
        pHighlight->DrawBackground(*this, context, m, cx);
        LineBuffer.Display(context, m, cx, advanced, param, &pHighlight->Highlighter);
    } else {
        LineBuffer.Display(context, m, cx, advanced, param, nullptr);
    }
}

void GMvTextDocView::PostDisplay(GMvDisplayContext&, const GMatrix2D&, const GRenderer::Cxform&, bool)
{
    if (pHighlight) pHighlight->Highlighter.SetValid();
}
