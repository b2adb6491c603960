#pragma once

// The plain instance of a definition that scripts cannot address (shapes,
// static text, morphs): it draws, bounds and hit-tests through its
// definition.

#include <cstdint>

#include "movieplayer/display/character.h"
#include "movieplayer/loader/character_def.h"

class GMvGenericCharacter : public GMvCharacter {
public:
    // The definition is not held: it lives as long as its movie.
    GMvGenericCharacter(GMvCharacterDef* def, GMvCharacter* parent, uint32_t id);

    GMvCharacterDef* GetCharacterDef() const { return pDef; }
    void Display(GMvDisplayContext& context) override;
    GRect<float> GetBounds(const GMatrix2D& m) const override;
    GRect<float> GetRectBounds(const GMatrix2D& m) const override;
    // Bit 0 of the mask asks for the shape, not only its bounds.
    bool PointTestLocal(const GPoint<float>& p, uint8_t hitTestMask) const override;
    // The sprite above that takes the mouse when the point is on this shape;
    // a mask never does.
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool testAll, const GMvCharacter* ignore) override;

private:
    GMvCharacterDef* pDef;
};

// What every instance that shows a definition through it answers alike (the
// plain instance above, and a shape placed with a name, which scripts reach):
// the definition's bounds under m, and the sprite above ch that takes the
// mouse when p, in ch's parent's space, falls on the definition's shape.
GRect<float> GMvDefinitionBounds(const GMvCharacterDef* def, const GMatrix2D& m);
GRect<float> GMvDefinitionRectBounds(const GMvCharacterDef* def, const GMatrix2D& m);
GMvCharacter* GMvDefinitionMouseEntity(const GMvCharacterDef* def, const GMvCharacter* ch, const GPoint<float>& p,
                                       bool testAll, const GMvCharacter* ignore);
