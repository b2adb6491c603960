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

GRect<float> GMvDefinitionBounds(const GMvCharacterDef* def, const GMatrix2D& m)
{
    GRect<float> r(0, 0, 0, 0);
    if (def) m.EncloseTransformTwips(&r, def->GetBoundsLocal());
    return r;
}

GRect<float> GMvDefinitionRectBounds(const GMvCharacterDef* def, const GMatrix2D& m)
{
    GRect<float> r(0, 0, 0, 0);
    if (def) m.EncloseTransform(&r, def->GetRectBoundsLocal());
    return r;
}

GMvCharacter* GMvDefinitionMouseEntity(const GMvCharacterDef* def, const GMvCharacter* ch, const GPoint<float>& p,
                                       bool testAll, const GMvCharacter* ignore)
{
    if (!ch->GetVisible() || !def) return nullptr;
    GPoint<float> local;
    ch->Matrix.TransformByInverse(&local, p);
    if (ch->ClipDepth != 0) return nullptr;
    if (!def->DefPointTestLocal(local.x, local.y, true)) return nullptr;
    // Only sprites pass the mouse on; the first one that takes it wins.
    constexpr int SpriteType = 2;
    for (GMvCharacter* c = ch->GetParent(); c; c = c->GetParent()) {
        if (c->GetCharacterType() != SpriteType) return nullptr;
        if ((testAll || c->ActsAsButton() || c->IsButtonHitArea()) && c != ignore) return c;
    }
    return nullptr;
}

GRect<float> GMvGenericCharacter::GetBounds(const GMatrix2D& m) const
{
    return GMvDefinitionBounds(pDef, m);
}

GRect<float> GMvGenericCharacter::GetRectBounds(const GMatrix2D& m) const
{
    return GMvDefinitionRectBounds(pDef, m);
}

bool GMvGenericCharacter::PointTestLocal(const GPoint<float>& p, uint8_t hitTestMask) const
{
    return pDef && pDef->DefPointTestLocal(p.x, p.y, (hitTestMask & 1) != 0);
}

GMvCharacter* GMvGenericCharacter::GetTopMostMouseEntity(const GPoint<float>& p, bool testAll,
                                                         const GMvCharacter* ignore)
{
    return GMvDefinitionMouseEntity(pDef, this, p, testAll, ignore);
}
