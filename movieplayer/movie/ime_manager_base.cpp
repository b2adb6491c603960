#include "movieplayer/movie/ime_manager_base.h"

#include "movieplayer/movie/movie_root.h"

void GMvIMEManagerBase::SetCandidateListStyle(const GMvIMECandidateListStyle& style)
{
    if (auto* root = dynamic_cast<GMvMovieRoot*>(pActiveMovie)) root->SetIMECandidateListStyle(style);
}

bool GMvIMEManagerBase::GetCandidateListStyle(GMvIMECandidateListStyle* style) const
{
    auto* root = dynamic_cast<GMvMovieRoot*>(pActiveMovie);
    if (!root || !style) return false;
    root->GetIMECandidateListStyle(style);
    return true;
}
