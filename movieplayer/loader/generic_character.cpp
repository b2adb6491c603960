#include "movieplayer/loader/generic_character.h"

GMvCharacter* GMvCharacterDef::CreateCharacterInstance(GMvCharacter* parent, uint32_t id, GMvMovieDefImpl*)
{
    return new GMvGenericCharacter(this, parent, id);
}

GMvGenericCharacter::GMvGenericCharacter(GMvCharacterDef* def, GMvCharacter* parent, uint32_t id)
    : GMvCharacter(parent, id), pDef(def)
{
}

void GMvGenericCharacter::Display(GMvDisplayContext& context)
{
    if (pDef) pDef->Display(context, this);
}

GRect<float> GMvGenericCharacter::GetBounds(const GMatrix2D& m) const
{
    GRect<float> r(0, 0, 0, 0);
    if (pDef) m.EncloseTransformTwips(&r, pDef->GetBoundsLocal());
    return r;
}

GRect<float> GMvGenericCharacter::GetRectBounds(const GMatrix2D& m) const
{
    GRect<float> r(0, 0, 0, 0);
    if (pDef) m.EncloseTransform(&r, pDef->GetRectBoundsLocal());
    return r;
}

bool GMvGenericCharacter::PointTestLocal(const GPoint<float>& p, uint8_t hitTestMask) const
{
    return pDef && pDef->DefPointTestLocal(p.x, p.y, (hitTestMask & 1) != 0);
}

GMvCharacter* GMvGenericCharacter::GetTopMostMouseEntity(const GPoint<float>& p, bool testAll,
                                                         const GMvCharacter* ignore)
{
    if (!GetVisible() || !pDef) return nullptr;
    GPoint<float> local;
    Matrix.TransformByInverse(&local, p);
    if (ClipDepth != 0) return nullptr;
    if (!pDef->DefPointTestLocal(local.x, local.y, true)) return nullptr;
    // Only sprites pass the mouse on; the first one that takes it wins.
    constexpr int SpriteType = 2;
    for (GMvCharacter* c = GetParent(); c; c = c->GetParent()) {
        if (c->GetCharacterType() != SpriteType) return nullptr;
        if ((testAll || c->ActsAsButton() || c->IsButtonHitArea()) && c != ignore) return c;
    }
    return nullptr;
}
