#include "movieplayer/display/character.h"

#include <vector>

namespace {

// The chain from the top-most ancestor down to the character, without
// recursion: nesting comes from movie data and scripts.
class CharacterChain {
public:
    explicit CharacterChain(const GMvCharacter* ch)
    {
        for (const GMvCharacter* c = ch; c; c = c->GetParent()) {
            if (Count < Inline)
                Local[Count] = c;
            else
                More.push_back(c);
            ++Count;
        }
    }
    size_t Size() const { return Count; }
    // 0 is the character itself, Size() - 1 the top-most ancestor.
    const GMvCharacter* operator[](size_t i) const { return i < Inline ? Local[i] : More[i - Inline]; }

private:
    static constexpr size_t Inline = 32;
    const GMvCharacter* Local[Inline] = {};
    std::vector<const GMvCharacter*> More;
    size_t Count = 0;
};

}  // namespace

// Each level is the parent's result with the own matrix prepended, folded
// from the top so the rounding is that of the nested definition.
void GMvCharacter::GetWorldMatrix(GMatrix2D* m) const
{
    const CharacterChain chain(this);
    *m = chain[chain.Size() - 1]->Matrix;
    for (size_t i = chain.Size() - 1; i-- > 0;) m->Prepend(chain[i]->Matrix);
}

void GMvCharacter::GetLevelMatrix(GMatrix2D* m) const
{
    const CharacterChain chain(this);
    m->SetIdentity();
    // The top-most ancestor is the level root: its own matrix is left out.
    for (size_t i = chain.Size() - 1; i-- > 0;) m->Prepend(chain[i]->Matrix);
}

void GMvCharacter::GetWorldCxform(GRenderer::Cxform* cx) const
{
    const CharacterChain chain(this);
    *cx = chain[chain.Size() - 1]->Cxform;
    for (size_t i = chain.Size() - 1; i-- > 0;) cx->Concatenate(chain[i]->Cxform);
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
