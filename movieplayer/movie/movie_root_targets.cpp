// Paths to characters ("_level0.a.b", "/a/b", "a..b"): resolved one
// component at a time from level 0, the way script targets name clips.
#include <strings.h>

#include <string_view>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/movie/movie_root.h"

namespace {

// "_level<digits>" (at most nine digits); -1 when the text is no level name.
int ParseLevelComponent(std::string_view c, bool caseSensitive)
{
    static constexpr std::string_view Prefix = "_level";
    if (c.size() <= Prefix.size() || c.size() > Prefix.size() + 9) return -1;
    const bool same = caseSensitive ? c.substr(0, Prefix.size()) == Prefix
                                    : strncasecmp(c.data(), Prefix.data(), Prefix.size()) == 0;
    if (!same) return -1;
    int level = 0;
    for (size_t i = Prefix.size(); i < c.size(); ++i) {
        if (c[i] < '0' || c[i] > '9') return -1;
        level = level * 10 + (c[i] - '0');
    }
    return level;
}

bool SameName(std::string_view a, const char* b, bool caseSensitive)
{
    return a.size() == std::char_traits<char>::length(b) &&
           (caseSensitive ? a == b : strncasecmp(a.data(), b, a.size()) == 0);
}

}  // namespace

GMvASCharacter* GMvMovieRoot::FindTarget(const GASString& path)
{
    const std::string_view text(path.ToCStr(), path.GetSize());
    GMvSprite* level0 = GetLevelMovie(0);
    if (text.empty() || !level0) return nullptr;
    const unsigned version = GetMovieDef() ? GetMovieDef()->GetVersion() : 8;
    const bool caseSensitive = version > 6;

    GMvASCharacter* current = level0;
    size_t pos = 0;
    if (text[0] == '/') {
        ++pos;
        if (pos == text.size()) return current;
    }
    bool first = true;
    while (pos < text.size()) {
        std::string_view component;
        if (text.compare(pos, 2, "..") == 0) {
            component = text.substr(pos, 2);
            pos += 2;
        } else {
            const size_t end = text.find_first_of("./", pos);
            component = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            pos = end == std::string_view::npos ? text.size() : end;
        }
        if (component.empty()) {
            if (GMvLog* log = GetSpriteLog()) log->LogError("Error: invalid path '%s'\n", path.ToCStr());
            return nullptr;
        }
        // One separator ends a component; a path may end with one.
        if (pos < text.size() && (text[pos] == '.' || text[pos] == '/')) {
            if (component != ".." || text[pos] == '/') ++pos;
        }

        GMvASCharacter* next = nullptr;
        if (component == ".." || SameName(component, "_parent", caseSensitive)) {
            next = current->GetParent();
        } else if (SameName(component, "_root", caseSensitive)) {
            next = current->GetASRootMovie(false);
        } else if (SameName(component, "this", caseSensitive)) {
            next = current;
        } else if (const int level = first ? ParseLevelComponent(component, caseSensitive) : -1; level >= 0) {
            next = GetLevelMovie(level);
        } else if (GMvSprite* sprite = current->ToSprite()) {
            const std::string name(component);
            GMvCharacter* child = sprite->GetDisplayList().GetCharacterByName(name.c_str(), version);
            next = child && child->IsScriptCharacter() ? static_cast<GMvASCharacter*>(child) : nullptr;
        }
        if (!next) return nullptr;
        current = next;
        first = false;
    }
    return current;
}

const char* GMvMovieRoot::GetCharacterMovieURL(const GMvASCharacter* character) const
{
    const GMvMovieDefImpl* def = character ? character->GetResourceMovieDef() : nullptr;
    return def ? def->GetFileURL() : nullptr;
}

int GMvMovieRoot::ParseLevelName(const char* text, bool caseSensitive)
{
    return text ? ParseLevelComponent(std::string_view(text), caseSensitive) : -1;
}
