#include "movieplayer/fonts/system_font_matcher.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <mutex>

namespace {

// The player's generic device names in the system's words.
const char* SystemFamily(const char* family)
{
    if (std::strcmp(family, "_sans") == 0) return "sans-serif";
    if (std::strcmp(family, "_serif") == 0) return "serif";
    if (std::strcmp(family, "_typewriter") == 0) return "monospace";
    return family;
}

class FontconfigMatcher : public GMvSystemFontMatcher {
public:
    explicit FontconfigMatcher(FcConfig* config) : Config(config) {}
    ~FontconfigMatcher() override { FcConfigDestroy(Config); }

    bool Match(const char* family, bool bold, bool italic, GMvSystemFontFace* out) override
    {
        if (!family || !*family || !out) return false;
        std::lock_guard<std::mutex> hold(Lock);
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return false;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(SystemFamily(family)));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Only outline faces scale to every size a field asks for.
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(Config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(Config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) return false;
        FcChar8* file = nullptr;
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcBool scalable = FcFalse;
        const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file && *file &&
                           (FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable);
        if (found) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            out->File = reinterpret_cast<const char*>(file);
            out->FaceIndex = index > 0 ? unsigned(index & 0xFFFF) : 0u;
            out->Bold = weight >= FC_WEIGHT_DEMIBOLD;
            out->Italic = slant != FC_SLANT_ROMAN;
        }
        FcPatternDestroy(match);
        return found;
    }

private:
    FcConfig* Config;
    std::mutex Lock;
};

}  // namespace

std::shared_ptr<GMvSystemFontMatcher> GMvCreateSystemFontMatcher()
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return nullptr;
    return std::make_shared<FontconfigMatcher>(config);
}
