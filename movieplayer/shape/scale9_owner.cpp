#include "movieplayer/shape/scale9_owner.h"

GMvScale9GridInfo* GMvCreateScale9Grid(const GMvCharacter* character, float pixelScale)
{
    GMvCharacter::Scale9Owner owner;
    if (!character || !character->FindScale9Owner(&owner)) return nullptr;
    return new GMvScale9GridInfo(owner.pGrid, owner.OwnerMatrix, owner.ShapeMatrix, pixelScale, owner.Bounds);
}
