#pragma once

// A shape placed with a name: a display object that scripts reach by its
// path and move, scale, turn, fade, hide or rename through the standard
// members. It draws, bounds and passes the mouse on through its definition
// as a plain shape does; it has no timeline, class or members of its own.

#include <cstdint>

#include "movieplayer/script/character/as_character.h"

class GMvCharacterDef;

class GMvNamedShape : public GMvASCharacter {
public:
    // The definition is not held: it lives as long as its movie.
    GMvNamedShape(GMvCharacterDef* def, GMvMovieDefImpl* movieDef, GMvCharacterRoot* root, GMvASCharacter* parent,
                  uint32_t id);

    // Shapes and morphs become named shapes when placed with a name.
    static bool IsNamedShapeDef(const GMvCharacterDef* def);

    void Display(GMvDisplayContext& context) override;
    GRect<float> GetBounds(const GMatrix2D& m) const override;
    GRect<float> GetRectBounds(const GMatrix2D& m) const override;
    bool PointTestLocal(const GPoint<float>& p, uint8_t hitTestMask) const override;
    GMvCharacter* GetTopMostMouseEntity(const GPoint<float>& p, bool testAll, const GMvCharacter* ignore) override;

    uint32_t GetStandardMemberBitMask() const override;
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* value) override;

private:
    GMvCharacterDef* pDef;
};
