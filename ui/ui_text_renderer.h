#pragma once

// The game's text renderer on the movie player's draw-text manager: labels
// in the 1280 x 720 virtual screen (y up; a position is the label's
// bottom-left corner), drawn with the movie player's fonts. One draw-text
// object is kept for each combination of font style, font name and size and
// reused for every label of that combination.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/textfields/draw_text_manager.h"
#include "ui_text/text_renderer.h"

class GMvFontProviderFT2;
class GMvLoader;
class GMvState;

namespace UI {

class UITextRenderer : public TextRenderer {
public:
    // What the renderer uses of the draw-text manager.
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual GMvDrawTextManager::Extent Measure(const char* text, bool html,
                                                   const GMvDrawTextManager::TextParams& params) = 0;
        virtual GPtr<GMvDrawText> CreateText() = 0;
        virtual void BeginDisplay(const GViewport& viewport) = 0;
        virtual void EndDisplay() = 0;
    };

    static constexpr int kVirtualWidth = 1280;
    static constexpr int kVirtualHeight = 720;
    // More combinations than this start the cache afresh.
    static constexpr size_t kMaxCachedTexts = 64;
    // Measured labels remembered by text and style; more start afresh.
    static constexpr size_t kMaxCachedExtents = 1024;

    // A manager made from the loader's states, with the render configuration
    // (state 1) and the font provider (state 20) set on the manager itself.
    UITextRenderer(GMvLoader* loader, GMvState* renderConfig, GMvState* fontProvider);
    explicit UITextRenderer(std::unique_ptr<Backend> backend);
    ~UITextRenderer() override;
    UITextRenderer(const UITextRenderer&) = delete;
    UITextRenderer& operator=(const UITextRenderer&) = delete;

    // The size of the back buffer the labels are drawn into (1280 x 720 at first).
    void SetBackBufferSize(int width, int height);

    void Begin() override;
    void End() override;
    // The flag is not used: the background's alpha decides whether a background shows.
    void RenderText(const Style& style, const Vect2& position, const char* text, Colour colour, Colour background,
                    bool flag) override;
    void RenderHTML(const Style& style, const Vect2& position, const char* html, Colour colour, Colour background,
                    bool flag) override;

    size_t GetCachedTextCount() const { return mTexts.size(); }
    size_t GetCachedExtentCount() const { return mExtents.size(); }

    // The font of a style's font-name index; an unknown index gives the first.
    static const char* FontName(int index);
    // Maps the font names to the DejaVu files installed on the system.
    static void MapFonts(GMvFontProviderFT2& provider);

private:
    void Render(const Style& style, const Vect2& position, const char* text, Colour colour, Colour background,
                bool html);
    GMatrix2D ScreenMatrix() const;

    std::unique_ptr<Backend> mBackend;
    std::map<std::tuple<int, int, float>, GPtr<GMvDrawText>> mTexts;
    // The same label text in the same style measures the same every frame.
    std::unordered_map<std::string, GMvDrawTextManager::Extent> mExtents;
    int mWidth = kVirtualWidth;
    int mHeight = kVirtualHeight;
    bool mReportedBadSize = false;
};

}  // namespace UI
