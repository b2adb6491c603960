// How a clip draws itself and its children, reports its bounds, answers
// point tests and finds the character that takes the mouse; the masks and
// hit areas scripts set on it, its scale-9 grid and its renderer data.
#include <algorithm>
#include <cstring>

#include "movieplayer/script/character/sprite.h"

namespace {

bool RectIsEmpty(const GRect<float>& r)
{
    return !(r.Left < r.Right) || !(r.Top < r.Bottom);
}

// The first non-empty rectangle is taken as it is, later ones are united.
void UniteBounds(GRect<float>* into, const GRect<float>& r)
{
    if (RectIsEmpty(r)) return;
    if (RectIsEmpty(*into)) {
        *into = r;
        return;
    }
    into->Left = std::min(into->Left, r.Left);
    into->Top = std::min(into->Top, r.Top);
    into->Right = std::max(into->Right, r.Right);
    into->Bottom = std::max(into->Bottom, r.Bottom);
}

bool RectContains(const GRect<float>& r, const GPoint<float>& p)
{
    return p.x >= r.Left && p.x <= r.Right && p.y >= r.Top && p.y <= r.Bottom;
}

// A point of one character's space in another's, through the stage.
GPoint<float> MapBetween(const GMvCharacter* from, const GMvCharacter* to, const GPoint<float>& p)
{
    GPoint<float> world;
    from->GetWorldMatrix().Transform(&world, p);
    GPoint<float> out;
    to->GetWorldMatrix().TransformByInverse(&out, world);
    return out;
}

enum : uint8_t { Reentry_Display = 0x1, Reentry_Test = 0x2 };

// Sets a re-entry bit for a scope; a bit already set means the clip is
// being reached again through its own mask.
class ReentryScope {
public:
    ReentryScope(uint8_t& bits, uint8_t bit) : Bits(bits), Bit(bit), Entered((bits & bit) == 0) { Bits |= Bit; }
    ~ReentryScope()
    {
        if (Entered) Bits = uint8_t(Bits & ~Bit);
    }
    ReentryScope(const ReentryScope&) = delete;
    ReentryScope& operator=(const ReentryScope&) = delete;

private:
    uint8_t& Bits;
    uint8_t Bit;

public:
    const bool Entered;
};

}  // namespace

// Display

void GMvSprite::Display(GMvDisplayContext& context)
{
    if (!((GetVisible() && !(CharFlags & Flag_Transparent)) || IsUsedAsMask())) return;
    ReentryScope guard(MaskReentry, Reentry_Display);
    if (!guard.Entered) return;

    const GMatrix2D* savedMatrix = context.pParentMatrix;
    const GRenderer::Cxform* savedCxform = context.pParentCxform;
    GMvResourceBinding* savedBinding = context.pResourceBinding;
    if (pSpriteRoot)
        if (GMvResourceBinding* binding = pSpriteRoot->GetResourceBinding(GetResourceMovieDef()))
            context.pResourceBinding = binding;

    bool maskPushed = false;
    GMatrix2D maskParentMatrix;
    if (GMvSprite* mask = GetMask()) {
        if (!mask->IsUsedAsMask() || mask->IsUnloaded()) {
            SetMask(nullptr);
        } else {
            if (GMvCharacter* parent = mask->GetParent()) parent->GetWorldMatrix(&maskParentMatrix);
            context.pParentMatrix = &maskParentMatrix;
            context.PushAndDrawMask(mask);
            maskPushed = true;
        }
    }

    GMatrix2D matrix = savedMatrix ? *savedMatrix : GMatrix2D();
    matrix.Prepend(Matrix);
    GRenderer::Cxform cxform = savedCxform ? *savedCxform : GRenderer::Cxform();
    cxform.Concatenate(Cxform);
    context.pParentMatrix = &matrix;
    context.pParentCxform = &cxform;

    if (pDrawingContext) pDrawingContext->Display(context, matrix, cxform, GetActiveBlendMode(), ClipDepth != 0);
    GRenderer* renderer = context.GetRenderer();
    if (pRendererData && renderer) renderer->PushUserData(&pRendererData->Data);
    DisplayList.Display(context);
    if (pRendererData && renderer) renderer->PopUserData();

    context.pResourceBinding = savedBinding;
    context.pParentMatrix = savedMatrix;
    context.pParentCxform = savedCxform;
    DoDisplayCallback();
    if (maskPushed) context.PopMask();
}

// Bounds

GRect<float> GMvSprite::GetBounds(const GMatrix2D& m) const
{
    GRect<float> r(0, 0, 0, 0);
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        const GMvCharacter* ch = DisplayList.GetCharacter(i);
        GMatrix2D cm = m;
        cm.Prepend(ch->Matrix);
        UniteBounds(&r, ch->GetBounds(cm));
    }
    if (pDrawingContext) {
        const GRect<float> local = pDrawingContext->GetBounds();
        if (!RectIsEmpty(local)) {
            GRect<float> t;
            m.EncloseTransformTwips(&t, local);
            UniteBounds(&r, t);
        }
    }
    return r;
}

GRect<float> GMvSprite::GetRectBounds(const GMatrix2D& m) const
{
    GRect<float> r(0, 0, 0, 0);
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        const GMvCharacter* ch = DisplayList.GetCharacter(i);
        GMatrix2D cm = m;
        cm.Prepend(ch->Matrix);
        UniteBounds(&r, ch->GetRectBounds(cm));
    }
    return r;
}

GRect<float> GMvSprite::GetFocusRect() const
{
    if (GMvSprite* hit = GetHitArea()) {
        GRect<float> r;
        hit->Matrix.EncloseTransform(&r, hit == this ? GetBounds(GMatrix2D()) : hit->GetFocusRect());
        return r;
    }
    return GetBounds(GMatrix2D());
}

// Hit tests

GMvSprite* GMvSprite::GetLiveMask() const
{
    GMvSprite* mask = GetMask();
    return mask && mask->IsUsedAsMask() && !mask->IsUnloaded() ? mask : nullptr;
}

void GMvSprite::CalcDisplayListHitTestMaskArray(std::vector<uint8_t>* result, const GPoint<float>& p) const
{
    result->clear();
    const unsigned n = DisplayList.GetCount();
    for (unsigned i = 0; i < n;) {
        const GMvCharacter* layer = DisplayList.GetCharacter(i);
        if (layer->ClipDepth == 0) {
            ++i;
            continue;
        }
        if (result->empty()) result->assign(n, 1);
        GPoint<float> q;
        layer->Matrix.TransformByInverse(&q, p);
        const uint8_t hit = layer->PointTestLocal(q, 1) ? 1 : 0;
        (*result)[i] = hit;
        unsigned j = i + 1;
        for (; j < n && DisplayList.GetCharacter(j)->Depth <= int(layer->ClipDepth); ++j) (*result)[j] = hit;
        i = j;
    }
}

bool GMvSprite::PointTestLocal(const GPoint<float>& p, uint8_t testFlags) const
{
    if (CharFlags & Flag_HitTestDisable) return false;
    if (!(Flags & Flag_Scale9Grid) && !RectContains(GetBounds(GMatrix2D()), p)) return false;
    if ((testFlags & 2) && !GetVisible()) return false;
    ReentryScope guard(MaskReentry, Reentry_Test);
    if (!guard.Entered) return false;
    if (GMvSprite* mask = GetLiveMask())
        if (!mask->PointTestLocal(MapBetween(this, mask, p), testFlags)) return false;

    std::vector<uint8_t> layers;
    CalcDisplayListHitTestMaskArray(&layers, p);
    for (unsigned i = DisplayList.GetCount(); i-- > 0;) {
        const GMvCharacter* ch = DisplayList.GetCharacter(i);
        if ((testFlags & 2) && !ch->GetVisible()) continue;
        if (!layers.empty() && (layers[i] != 1 || ch->ClipDepth != 0)) continue;
        GPoint<float> q;
        ch->Matrix.TransformByInverse(&q, p);
        if (ch->PointTestLocal(q, testFlags)) return true;
    }
    return pDrawingContext && pDrawingContext->DefPointTestLocal(p, (testFlags & 1) != 0, this);
}

GMvCharacter* GMvSprite::GetTopMostMouseEntity(const GPoint<float>& p, bool testAll, const GMvCharacter* ignoreMe)
{
    GMvSprite* holder = GetHitAreaHolder();
    if ((CharFlags & Flag_HitTestDisable) || (!GetVisible() && !holder) || IsUsedAsMask() || this == ignoreMe)
        return nullptr;
    ReentryScope guard(MaskReentry, Reentry_Test);
    if (!guard.Entered) return nullptr;
    GPoint<float> q;
    Matrix.TransformByInverse(&q, p);
    if (GMvSprite* mask = GetLiveMask())
        if (!mask->PointTestLocal(MapBetween(this, mask, q), 1)) return nullptr;

    std::vector<uint8_t> layers;
    CalcDisplayListHitTestMaskArray(&layers, q);
    const bool buttonLike = ActsAsButton() || (holder && holder->ActsAsButton());
    for (unsigned i = DisplayList.GetCount(); i-- > 0;) {
        if (i >= DisplayList.GetCount()) continue;
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        if (!layers.empty() && (layers[i] == 0 || ch->ClipDepth != 0)) continue;
        if (ch->IsTopmostLevelCharacter()) continue;
        GMvCharacter* e = ch->GetTopMostMouseEntity(q, testAll, ignoreMe);
        if (e && testAll) return e;
        if (buttonLike) {
            if (!e) continue;
            if (holder && holder->ActsAsButton()) return holder;
            GMvSprite* hit = GetHitArea();
            if (!hit) return this;
            bool descendant = false;
            for (GMvCharacter* c = hit->GetParent(); c && !descendant; c = c->GetParent()) descendant = c == this;
            if (!descendant) return nullptr;
            // The hit area takes a point of its parent's space, which is
            // this clip's only when it is a direct child.
            GPoint<float> hq = q;
            if (hit->GetParent() != this) hq = MapBetween(this, hit->GetParent(), q);
            return hit->GetTopMostMouseEntity(hq, testAll, ignoreMe);
        }
        if (!e || e == this) continue;
        GMvCharacter* parent = e->GetParent();
        return parent && parent->GetVisible() ? e : nullptr;
    }
    if (pDrawingContext && ActsAsButton() && pDrawingContext->DefPointTestLocal(q, true, this)) return this;
    return nullptr;
}

// Masks

void GMvSprite::SetMask(GMvSprite* mask)
{
    // A clip cannot mask itself: it would be its own owner.
    if (mask == this) mask = nullptr;
    if (GMvSprite* old = GetMask()) old->SetMaskOwner(nullptr);
    if (IsUsedAsMask() && pMaskCharacter) pMaskCharacter->SetMask(nullptr);
    if (pMaskCharacter && !IsUsedAsMask()) {
        GMvSprite* old = pMaskCharacter;
        pMaskCharacter = nullptr;
        old->Release();
    }
    pMaskCharacter = mask;
    CharFlags &= ~uint32_t(Flag_UsedAsMask);
    if (mask) {
        mask->AddRef();
        ClipDepth = 0;
        if (GMvSprite* other = mask->GetMaskOwner()) other->SetMask(nullptr);
        mask->SetMaskOwner(this);
    }
    SetDirtyFlag();
}

void GMvSprite::SetMaskOwner(GMvSprite* owner)
{
    if (GetMask()) SetMask(nullptr);
    if (owner)
        CharFlags |= Flag_UsedAsMask;
    else
        CharFlags &= ~uint32_t(Flag_UsedAsMask);
    pMaskCharacter = owner;
}

// Hit areas

GMvSprite* GMvSprite::GetHitAreaHolder() const
{
    GPtr<GMvASCharacter> holder = HitAreaHolder.Lock();
    return holder ? holder->ToSprite() : nullptr;
}

bool GMvSprite::IsButtonHitArea() const
{
    const GMvSprite* holder = GetHitAreaHolder();
    return holder && holder->ActsAsButton();
}

GMvSprite* GMvSprite::GetHitArea() const
{
    if (!pHitArea) return nullptr;
    GMvASCharacter* ch = pHitArea->ResolveCharacter();
    return ch ? ch->ToSprite() : nullptr;
}

int GMvSprite::GetHitAreaIndex() const
{
    if (!pHitArea || !pSpriteRoot) return -1;
    const std::vector<GPtr<GMvSprite>>* list = pSpriteRoot->GetHitAreaHolders();
    if (!list) return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].GetPtr() == this) return int(i);
    return -1;
}

void GMvSprite::SetHitArea(GMvSprite* hitArea)
{
    if (GMvSprite* current = GetHitArea()) current->HitAreaHolder = GWeakPtr<GMvASCharacter>();
    const int index = GetHitAreaIndex();
    GMvCharacterHandle* handle = hitArea ? hitArea->CreateCharacterHandle() : nullptr;
    if (handle) {
        pHitArea = handle;
        if (index == -1 && pSpriteRoot)
            if (std::vector<GPtr<GMvSprite>>* list = pSpriteRoot->GetHitAreaHolders())
                list->push_back(GPtr<GMvSprite>(this));
        // A clip that is its own hit area keeps no link back to itself.
        if (hitArea != this) hitArea->HitAreaHolder = GWeakPtr<GMvASCharacter>(this);
        return;
    }
    pHitArea = nullptr;
    if (index != -1) RemoveFromHitAreaHolders();
}

void GMvSprite::RemoveFromHitAreaHolders()
{
    std::vector<GPtr<GMvSprite>>* list = pSpriteRoot ? pSpriteRoot->GetHitAreaHolders() : nullptr;
    if (!list) return;
    auto it = std::find_if(list->begin(), list->end(), [this](const GPtr<GMvSprite>& s) { return s.GetPtr() == this; });
    if (it == list->end()) return;
    // The list's reference may be the last one.
    GPtr<GMvSprite> hold(this);
    list->erase(it);
    if (list->empty() && list->capacity() >= 2) list->shrink_to_fit();
}

void GMvSprite::ReleaseDisplayLinks()
{
    if (GetMask()) SetMask(nullptr);
    // Only live links are followed: nothing is looked up by path while the
    // clip goes.
    if (GMvSprite* holder = GetHitAreaHolder())
        if (holder->pHitArea && holder->pHitArea->GetCharacter() == this) holder->SetHitArea(nullptr);
    if (pHitArea) {
        if (GMvASCharacter* ch = pHitArea->GetCharacter())
            if (GMvSprite* hit = ch->ToSprite()) hit->HitAreaHolder = GWeakPtr<GMvASCharacter>();
        pHitArea = nullptr;
    }
    // An owner holds its mask, so a mask that goes has none left; only the
    // back link is cleared.
    if (IsUsedAsMask()) {
        CharFlags &= ~uint32_t(Flag_UsedAsMask);
        pMaskCharacter = nullptr;
    }
}

// Scale-9 grid

void GMvSprite::SetScale9Grid(const GMvScale9Grid* grid)
{
    if (StoreScale9Grid(pScale9Grid, grid)) PropagateScale9GridExists();
    SetDirtyFlag();
}

void GMvSprite::PropagateScale9GridExists()
{
    if (pScale9Grid && !(Flags & Flag_Scale9Grid)) return;
    const bool on = (Flags & Flag_Scale9Grid) || pScale9Grid;
    for (unsigned i = 0; i < DisplayList.GetCount(); ++i) {
        GMvCharacter* ch = DisplayList.GetCharacter(i);
        ch->Flags = on ? uint8_t(ch->Flags | Flag_Scale9Grid) : uint8_t(ch->Flags & ~Flag_Scale9Grid);
        ch->PropagateScale9GridExists();
    }
}

// Renderer data

GMvSprite::RendererDataType& GMvSprite::MakeRendererData()
{
    if (!pRendererData) pRendererData = std::make_unique<RendererDataType>();
    return *pRendererData;
}

void GMvSprite::SetRendererString(const GASString& s)
{
    RendererDataType& d = MakeRendererData();
    d.String = s;
    d.Data.Flags |= GRenderer::UserData::Data_String;
    d.Data.pString = d.String->ToCStr();
}

void GMvSprite::SetRendererFloat(float f)
{
    RendererDataType& d = MakeRendererData();
    d.Float = f;
    d.Data.Flags |= GRenderer::UserData::Data_Float;
    d.Data.pFloat = &d.Float;
}

void GMvSprite::SetRendererMatrix(const float* values, unsigned count)
{
    RendererDataType& d = MakeRendererData();
    if (!values) count = 0;
    count = std::min(count, RendererMatrixSize);
    d.Data.Flags |= RendererData_Matrix;
    if (count) std::memcpy(d.Matrix, values, count * sizeof(float));
    d.Data.pMatrix = d.Matrix;
    d.Data.MatrixSize = count;
}
