// Paths to characters ("_level0.a.b", "/a/b", "a..b") as the host and the
// root's own queues name them, and level names.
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

}  // namespace

GMvASCharacter* GMvMovieRoot::FindTarget(const GASString& path)
{
    GMvSprite* level0 = GetLevelMovie(0);
    if (path.IsEmpty() || !level0) return nullptr;
    // The host's paths resolve as level 0's scripts resolve theirs.
    GASEnvironment* env = level0->GetASEnvironment();
    return env ? env->FindTarget(path, 0) : nullptr;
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
