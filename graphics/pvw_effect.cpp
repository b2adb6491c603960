#include "graphics/pvw_effect.h"

#include "graphics/matrices.h"

namespace QGHelper {

PVWEffect::PVWEffect(const char* path)
{
    Rendering::EffectManager* manager = Rendering::EffectManager::s_instance;
    if (!manager) return;
    mKey = manager->Load(path, false);
    mEffect = manager->GetEffect(mKey);
}

void PVWEffect::FindHandle()
{
    mPVWHandle = mEffect ? mEffect->GetParameterHandle("PROJECTION_VIEW_WORLD") : 0;
    // Fresh parameter blocks hold no matrix yet.
    mUploaded = false;
}

void PVWEffect::UpdatePVW()
{
    uint32_t count = 0;
    const Mat4* pvw = QGraphics::GetPVWMatrix(count);
    if (!mEffect || !pvw || (mUploaded && count == mUploadedCount)) return;
    mEffect->Set(mPVWHandle, *pvw);
    mUploadedCount = count;
    mUploaded = true;
}

void PVWEffect::OnCreateDevice()
{
    if (!mEffect) return;
    mEffect->OnCreateDevice();
    FindHandle();
}

void PVWEffect::OnResetDevice()
{
    if (!mEffect) return;
    mEffect->OnResetDevice();
    FindHandle();
}

void PVWEffect::OnLostDevice()
{
    if (mEffect) mEffect->OnLostDevice();
}

void PVWEffect::OnDestroyDevice()
{
    if (mEffect) mEffect->OnDestroyDevice();
}

}  // namespace QGHelper
