#include "ui/ui_text_renderer.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "foundation/log.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/loader/state_bag.h"

namespace UI {

namespace {

const char* const kFontNames[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};

// The files of each name: normal, bold, italic, bold italic.
const char* const kFontFiles[][4] = {
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"},
    {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"},
    {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"},
};
const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

GColor ToGColor(Colour c)
{
    return GColor(c.GetAlpha() << 24 | c.GetRed() << 16 | c.GetGreen() << 8 | c.GetBlue());
}

class ManagerBackend : public UITextRenderer::Backend {
public:
    ManagerBackend(GMvLoader* loader, GMvState* renderConfig, GMvState* fontProvider)
        : mManager(GMakePtr<GMvDrawTextManager>(loader))
    {
        if (renderConfig) mManager->SetState(GMvState_RenderConfig, renderConfig);
        if (fontProvider) mManager->SetState(GMvState_FontProvider, fontProvider);
    }
    GMvDrawTextManager::Extent Measure(const char* text, bool html,
                                       const GMvDrawTextManager::TextParams& params) override
    {
        return html ? mManager->GetHtmlTextExtent(text, 0, &params) : mManager->GetTextExtent(text, 0, &params);
    }
    GPtr<GMvDrawText> CreateText() override { return mManager->CreateText(); }
    void BeginDisplay(const GViewport& viewport) override { mManager->BeginDisplay(viewport); }
    void EndDisplay() override { mManager->EndDisplay(); }

private:
    GPtr<GMvDrawTextManager> mManager;
};

}  // namespace

UITextRenderer::UITextRenderer(GMvLoader* loader, GMvState* renderConfig, GMvState* fontProvider)
    : mBackend(std::make_unique<ManagerBackend>(loader, renderConfig, fontProvider))
{
}

UITextRenderer::UITextRenderer(std::unique_ptr<Backend> backend) : mBackend(std::move(backend)) {}

UITextRenderer::~UITextRenderer()
{
    // The texts hold the manager: they go first.
    mTexts.clear();
}

const char* UITextRenderer::FontName(int index)
{
    const int count = int(sizeof kFontNames / sizeof kFontNames[0]);
    return kFontNames[index >= 0 && index < count ? index : 0];
}

void UITextRenderer::MapFonts(GMvFontProviderFT2& provider)
{
    static const unsigned kFlags[4] = {0, GMvFont::FF_Bold, GMvFont::FF_Italic, GMvFont::FF_BoldItalic};
    for (size_t name = 0; name < sizeof kFontNames / sizeof kFontNames[0]; ++name) {
        for (int style = 0; style < 4; ++style) {
            const std::string path = std::string(kFontFolder) + kFontFiles[name][style];
            if (!std::ifstream(path).good()) {
                db::Log(db::GAME_ID, "UITextRenderer: font file %s is missing", path.c_str());
                continue;
            }
            provider.MapFontToFile(kFontNames[name], kFlags[style], path.c_str());
        }
    }
}

void UITextRenderer::SetBackBufferSize(int width, int height)
{
    if (width <= 0 || height <= 0) return;
    mWidth = width;
    mHeight = height;
    const GMatrix2D matrix = ScreenMatrix();
    for (auto& entry : mTexts) entry.second->SetMatrix(matrix);
}

GMatrix2D UITextRenderer::ScreenMatrix() const
{
    return GMatrix2D(float(mWidth) / float(kVirtualWidth), 0, 0, 0, float(mHeight) / float(kVirtualHeight), 0);
}

void UITextRenderer::Begin()
{
    GViewport viewport;
    viewport.SurfaceWidth = viewport.ViewWidth = viewport.ClipWidth = mWidth;
    viewport.SurfaceHeight = viewport.ViewHeight = viewport.ClipHeight = mHeight;
    mBackend->BeginDisplay(viewport);
}

void UITextRenderer::End()
{
    mBackend->EndDisplay();
}

void UITextRenderer::RenderText(const Style& style, const Vect2& position, const char* text, Colour colour,
                                Colour background, bool)
{
    Render(style, position, text, colour, background, false);
}

void UITextRenderer::RenderHTML(const Style& style, const Vect2& position, const char* html, Colour colour,
                                Colour background, bool)
{
    Render(style, position, html, colour, background, true);
}

void UITextRenderer::Render(const Style& style, const Vect2& position, const char* text, Colour colour,
                            Colour background, bool html)
{
    if (!text) return;
    const int fontStyle = std::get<0>(style);
    const int fontName = std::get<1>(style);
    const float size = std::get<2>(style);
    // Sizes are keys of the cache: a NaN would break its order.
    if (!(size > 0.0f && size < 3276.8f)) {
        if (!mReportedBadSize) db::Log(db::GAME_ID, "UITextRenderer: refused font size %g", double(size));
        mReportedBadSize = true;
        return;
    }
    const GMvDrawText::FontStyle drawStyle =
        fontStyle >= 0 && fontStyle <= 3 ? GMvDrawText::FontStyle(fontStyle) : GMvDrawText::Normal;
    const char* name = FontName(fontName);

    const auto key = std::make_tuple(int(drawStyle), fontName, size);
    const int styleKey = int(drawStyle);
    char head[1 + 3 * 4];
    head[0] = html ? 'h' : 't';
    std::memcpy(head + 1, &styleKey, 4);
    std::memcpy(head + 5, &fontName, 4);
    std::memcpy(head + 9, &size, 4);
    std::string measured(head, sizeof head);
    measured += text;
    auto extentFound = mExtents.find(measured);
    if (extentFound == mExtents.end()) {
        if (mExtents.size() >= kMaxCachedExtents) mExtents.clear();
        GMvDrawTextManager::TextParams params;
        params.FontName = name;
        params.FontSize = size;
        params.FontStyle = drawStyle;
        params.TextColor = ToGColor(colour);
        extentFound = mExtents.emplace(std::move(measured), mBackend->Measure(text, html, params)).first;
    }
    const GMvDrawTextManager::Extent extent = extentFound->second;

    auto found = mTexts.find(key);
    if (found == mTexts.end()) {
        if (mTexts.size() >= kMaxCachedTexts) mTexts.clear();
        GPtr<GMvDrawText> created = mBackend->CreateText();
        if (!created) return;
        created->SetMatrix(ScreenMatrix());
        found = mTexts.emplace(key, std::move(created)).first;
    }
    GMvDrawText* label = found->second.GetPtr();

    // Bottom-left corner at the position, y up; the rectangle in y-down pixels of the virtual screen.
    const float left = position.x;
    const float bottom = float(kVirtualHeight) - position.y;
    const GRect<float> rect(left, bottom - extent.second, left + extent.first, bottom);
    if (html) {
        // The formats first: the HTML's own tags start from them.
        label->SetFont(name);
        label->SetFontStyle(drawStyle);
        label->SetFontSize(size);
        label->SetColor(ToGColor(colour));
        label->SetHtmlText(text);
    } else {
        label->SetText(text);
        label->SetFont(name);
        label->SetFontStyle(drawStyle);
        label->SetFontSize(size);
    }
    label->SetRect(rect);
    if (!html) label->SetColor(ToGColor(colour));
    label->SetBackgroundColor(ToGColor(background));
    label->Display();
}

}  // namespace UI
