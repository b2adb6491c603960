#include "render/status_icons.h"

#include <algorithm>
#include <cmath>

#include "foundation/log.h"
#include "foundation/timer.h"
#include "graphics/texture_manager.h"

namespace Rendering {

bool StatusIcon::Expired()
{
    // A picture still on its way keeps the icon, up to the longest time an
    // icon shows: on a slow machine the load it stands for can end first,
    // and the player should still see it.
    return TimeUp() && !(!Sized() && Elapsed() <= kLongestShow);
}

bool StatusIcon::TimeUp()
{
    const double e = Elapsed();
    if (mTimeOnly) {
        switch (mTimerType) {
            case StatusIconTimerShort:
                return e > 1.0;
            case StatusIconTimerLong:
                return e > 3.0;
            case StatusIconTimerExtended:
                return e > kLongestShow;
            default:
                return true;
        }
    }
    switch (mTimerType) {
        case StatusIconTimerShort:
            if (e <= 1.0) return false;
            if (mShowCount == 0) return true;
            // Still wanted after its first second: from now on it lingers for three.
            mTimerType = StatusIconTimerLong;
            return false;
        case StatusIconTimerLong:
            return e > 3.0 && mShowCount == 0;
        case StatusIconTimerExtended:
            return false;
        default:
            return true;
    }
}

void StatusIcon::Render(GraphicsPort& graphics)
{
    if (!Sized()) {
        std::shared_ptr<SubTexture> sub;
        // The bank gives the size before the image reaches the device; drawn
        // then, the icon would show the default texture as a plain square.
        if (graphics.GetSubTexture(mBank, mTexture, sub) && sub && sub->mTexture && sub->mTexture->GetHWTexture()) {
            mWidth = sub->mTexture->GetWidth() * sub->mW;
            mHeight = sub->mTexture->GetHeight() * sub->mH;
            // Its time ran out while the picture was on its way: it shows
            // for its time from now.
            if (TimeUp()) mStart = mClock();
        }
        return;
    }
    if (!mPictureShown) {
        mPictureShown = true;
        db::Log(db::GAME_ID, "Status icon %08x: its picture shows from this frame", unsigned(mTexture));
    }
    const float t = float(Elapsed());
    Mat4 translation;
    translation(0, 3) = -640.0f;
    translation(1, 3) = -360.0f;
    graphics.SetMatrix(QGraphics::World, Mat4());
    graphics.SetMatrix(QGraphics::View, translation);
    const float alpha = 0.75f + 0.25f * std::cos(4.0f * t);
    graphics.Submit_TexturedQuadAA(Vect2(64.0f, 36.0f), Vect2(64.0f + mWidth, 36.0f + mHeight),
                                   QGraphics::ColourHDR{1.0f, 1.0f, 1.0f, alpha}, mBank, mTexture);
    graphics.Submit_Batch();
}

StatusIconRenderer::StatusIconRenderer(GraphicsPort* graphics, StatusIconClock clock)
    : mGraphics(graphics), mClock(std::move(clock))
{
    if (!mClock) mClock = [] { return cTimer::GlobalTime(); };
}

StatusIcon* StatusIconRenderer::CreateStatusIcon(uint32_t bank, uint32_t texture, bool timeOnly)
{
    return new StatusIcon(bank, texture, timeOnly, mClock);
}

void StatusIconRenderer::DeleteStatusIcon(StatusIcon* icon)
{
    mShown.erase(std::remove(mShown.begin(), mShown.end(), icon), mShown.end());
    delete icon;
}

void StatusIconRenderer::AddIcon(StatusIcon* icon, StatusIconDisplayTimerType type)
{
    if (!icon) return;
    // The count is 8 bits wide; it stops at its top rather than wrapping to 0.
    if (icon->mShowCount < 255) ++icon->mShowCount;
    icon->mTimerType = std::max(icon->mTimerType, type);
    icon->mStart = mClock();
    if (std::find(mShown.begin(), mShown.end(), icon) == mShown.end()) mShown.push_back(icon);
}

void StatusIconRenderer::RemoveIcon(StatusIcon* icon)
{
    if (icon && icon->mShowCount > 0) --icon->mShowCount;
}

void StatusIconRenderer::Render()
{
    while (!mShown.empty()) {
        StatusIcon* icon = mShown.front();
        if (!icon->Expired()) {
            icon->Render(G());
            return;
        }
        mShown.erase(mShown.begin());
    }
}

}  // namespace Rendering
