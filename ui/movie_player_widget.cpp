#include "ui/movie_player_widget.h"

#include <cstring>

#include "foundation/log.h"
#include "movieplayer/movie/movie_view.h"
#include "movieplayer/renderer/gl2/gl2_renderer.h"
#include "movieplayer/renderer/render_config.h"
#include "ui/form.h"

namespace UI {

GRendererOGL2Impl* MoviePlayer::FindRenderer() const
{
    GMvMovieView* movie = GetForm() ? GetForm()->GetMovie() : nullptr;
    if (!movie) return nullptr;
    GPtr<GMvState> state = movie->GetState(GMvRenderConfig::StateTypeNumber);
    auto* config = static_cast<GMvRenderConfig*>(state.GetPtr());
    return config ? dynamic_cast<GRendererOGL2Impl*>(config->GetRenderer()) : nullptr;
}

void MoviePlayer::PlayMovie(const char* name)
{
    if (!IsBinded()) return;
    const bool credits = name && std::strstr(name, "credits_1") != nullptr;
    if (GRendererOGL2Impl* renderer = FindRenderer()) renderer->SetEndCreditsRunning(credits);
    db::Log(db::GAME_ID, "UI::MoviePlayer::PlayMovie - '%s' not played: this program decodes no video",
            name ? name : "");
}

void MoviePlayer::StopMovie()
{
    if (!IsBinded()) return;
    if (GRendererOGL2Impl* renderer = FindRenderer()) renderer->SetEndCreditsRunning(false);
}

void MoviePlayer::PauseMovie(bool) {}

}  // namespace UI
