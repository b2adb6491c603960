#include "movieplayer/display/character.h"

void GMvCharacter::GetWorldMatrix(GMatrix2D* m) const
{
    // Own matrix first, then each parent's: walk up appending.
    *m = Matrix;
    for (const GMvCharacter* c = pParent; c; c = c->pParent) m->Append(c->Matrix);
}

void GMvCharacter::GetLevelMatrix(GMatrix2D* m) const
{
    m->SetIdentity();
    for (const GMvCharacter* c = this; c && c->pParent; c = c->pParent) m->Append(c->Matrix);
}

void GMvCharacter::GetWorldCxform(GRenderer::Cxform* cx) const
{
    // Concatenate applies its argument first, so fold from the character up:
    // each parent's transform goes on after what lies below it.
    *cx = Cxform;
    for (const GMvCharacter* c = pParent; c; c = c->pParent) {
        GRenderer::Cxform outer = c->Cxform;
        outer.Concatenate(*cx);
        *cx = outer;
    }
}

GRenderer::BlendType GMvCharacter::GetActiveBlendMode() const
{
    GRenderer::BlendType mode = GRenderer::Blend_None;
    for (const GMvCharacter* c = this; c; c = c->pParent) {
        mode = c->GetBlendMode();
        if (mode > GRenderer::Blend_Layer) return mode;
    }
    return mode;
}

bool GMvCharacter::FindScale9Owner(Scale9Owner* owner) const
{
    if (!pParent) return false;
    GMatrix2D m = Matrix;
    for (const GMvCharacter* c = pParent; c; c = c->pParent) {
        if (const GMvScale9Grid* grid = c->GetScale9Grid()) {
            owner->pGrid = grid;
            owner->OwnerMatrix = c->Matrix;
            owner->ShapeMatrix = m;
            owner->Bounds = c->GetRectBounds(GMatrix2D());
            return true;
        }
        m.Append(c->Matrix);
    }
    return false;
}

void GMvCharacter::OnEventUnload()
{
    if (Flags & Flag_TopmostLevel) RemoveFromTopmostLevel();
    if (!(Flags & Flag_Unloaded)) {
        Flags = uint8_t(Flags | Flag_Unloaded);
        OnEvent(GMvEventId(GMvEventId::Event_Unload));
    }
}
