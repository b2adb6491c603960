#include "movieplayer/script/character/named_shape.h"

#include "movieplayer/loader/generic_character.h"
#include "movieplayer/loader/resource.h"
#include "movieplayer/script/as_environment.h"

namespace {

// The geometry, visibility and name members, the paths and the player
// settings every display object answers: none of frames, focus, tab order,
// buttons or drop targets.
constexpr uint32_t NamedShapeMemberMask = 0x00FDAFCFu;

}  // namespace

GMvNamedShape::GMvNamedShape(GMvCharacterDef* def, GMvMovieDefImpl* movieDef, GMvCharacterRoot* root,
                             GMvASCharacter* parent, uint32_t id)
    : GMvASCharacter(movieDef, root, parent, Object_NamedShape, id), pDef(def)
{
}

bool GMvNamedShape::IsNamedShapeDef(const GMvCharacterDef* def)
{
    return def && (def->GetResourceTypeCode() >> 8) == GMvResource::RT_ShapeDef;
}

void GMvNamedShape::Display(GMvDisplayContext& context)
{
    if (pDef) pDef->Display(context, this);
}

GRect<float> GMvNamedShape::GetBounds(const GMatrix2D& m) const
{
    return GMvDefinitionBounds(pDef, m);
}

GRect<float> GMvNamedShape::GetRectBounds(const GMatrix2D& m) const
{
    return GMvDefinitionRectBounds(pDef, m);
}

bool GMvNamedShape::PointTestLocal(const GPoint<float>& p, uint8_t hitTestMask) const
{
    return pDef && pDef->DefPointTestLocal(p.x, p.y, (hitTestMask & 1) != 0);
}

GMvCharacter* GMvNamedShape::GetTopMostMouseEntity(const GPoint<float>& p, bool testAll, const GMvCharacter* ignore)
{
    return GMvDefinitionMouseEntity(pDef, this, p, testAll, ignore);
}

uint32_t GMvNamedShape::GetStandardMemberBitMask() const
{
    return NamedShapeMemberMask;
}

bool GMvNamedShape::GetMember(GASEnvironment* env, const GASString& name, GASValue* value)
{
    if (!value) return false;
    const StandardMember member = GetStandardMemberConstant(env ? env->GetSC() : nullptr, name);
    return member != M_InvalidMember && GetStandardMember(member, value, false);
}
