#pragma once

// The base of every instance that can stand in a display list: its id, depth,
// placement, mask depth, parent link and state flags, and the world-space
// matrix, colour transform and blend mode that drawing needs.
//
// This is the layer-low part of the character. Script characters, sprites and
// generic (definition-backed) instances need the loader and the script layer
// and derive from this one above them; until they are rebuilt on it, the
// parent link is a plain GMvCharacter and the root-reaching questions (movie
// root, movie definition, environment) are virtuals answered by the parent.

#include <cstdint>

#include "movieplayer/display/event_id.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

struct GMvScale9Grid;
class GMvMovieRoot;
class GMvMovieDefImpl;
class GMvASCharacter;
class GASEnvironment;
class GMvTextFilter;
struct GMvDisplayContext;

class GMvCharacter : public GRefCountBaseWeakSupport<GMvCharacter> {
public:
    enum : uint8_t {
        Flag_Scale9Grid = 0x01,
        Flag_TopmostLevel = 0x02,
        Flag_HitMiss = 0x04,
        Flag_HitHit = 0x08,
        Flag_Unloaded = 0x10,
        Flag_SpriteLoad = 0x20,
        Flag_MarkedForRemove = 0x40,
        Flag_ScriptCharacter = 0x80,
    };

    GMvCharacter() = default;
    explicit GMvCharacter(GMvCharacter* parent, uint32_t id = 0) : Id(id), pParent(parent) {}
    ~GMvCharacter() override = default;

    // Placement data, public as the display list and shape display read and
    // write them directly.
    uint32_t Id = 0;
    int Depth = -1;
    unsigned CreateFrame = 0;
    float Ratio = 0;  // morphs: 0 start to 1 end
    GRenderer::Cxform Cxform;
    GMatrix2D Matrix;  // in the parent's space, twips
    uint16_t ClipDepth = 0;  // non-zero: the character is a mask
    // The hit-cache bits change under const hit tests.
    mutable uint8_t Flags = 0;

private:
    friend class GMvDisplayList;
    // The hash under which the display list holding the character indexes
    // it by name, 0 while none does; only that list sets or clears it.
    uint32_t NameIndexHash = 0;

public:

    GMvCharacter* GetParent() const { return pParent; }
    void SetParent(GMvCharacter* parent) { pParent = parent; }
    int GetDepth() const { return Depth; }
    void SetDepth(int depth) { Depth = depth; }
    uint32_t GetId() const { return Id; }
    bool IsScriptCharacter() const { return (Flags & Flag_ScriptCharacter) != 0; }
    bool IsMarkedForRemove() const { return (Flags & Flag_MarkedForRemove) != 0; }
    void SetMarkedForRemove(bool marked)
    {
        Flags = marked ? uint8_t(Flags | Flag_MarkedForRemove) : uint8_t(Flags & ~Flag_MarkedForRemove);
    }
    bool IsTopmostLevelCharacter() const { return (Flags & Flag_TopmostLevel) != 0; }

    virtual void UpdateAlphaFlag() {}
    virtual bool GetVisible() const { return true; }
    virtual GRenderer::BlendType GetBlendMode() const { return GRenderer::Blend_None; }
    virtual bool GetAcceptAnimMoves() const { return true; }
    virtual void SetAcceptAnimMoves(bool) {}
    virtual void SetBlendMode(GRenderer::BlendType) {}
    virtual void SetFilters(const GMvTextFilter&) {}
    virtual GRect<float> GetBounds(const GMatrix2D&) const { return GRect<float>(0, 0, 0, 0); }
    virtual GRect<float> GetRectBounds(const GMatrix2D&) const { return GRect<float>(0, 0, 0, 0); }
    virtual bool PointTestLocal(const GPoint<float>&, uint8_t /*hitTestMask*/) const { return false; }
    virtual GMvCharacter* GetTopMostMouseEntity(const GPoint<float>&, bool /*testAll*/, const GMvCharacter* /*ignore*/)
    {
        return nullptr;
    }
    virtual const GMvScale9Grid* GetScale9Grid() const { return nullptr; }
    virtual void PropagateScale9GridExists() {}
    virtual GMvMovieRoot* GetMovieRoot() const { return pParent ? pParent->GetMovieRoot() : nullptr; }
    virtual GMvMovieDefImpl* GetResourceMovieDef() const { return pParent ? pParent->GetResourceMovieDef() : nullptr; }
    // Work done for a script's call (edges a hit test walked), charged to
    // the running script's budget by the nearest script character above.
    virtual void PayForWork(uint64_t units) const
    {
        if (pParent) pParent->PayForWork(units);
    }
    // The environment of the nearest sprite above; sprites answer their own.
    virtual GASEnvironment* GetASEnvironment() { return pParent ? pParent->GetASEnvironment() : nullptr; }
    GASEnvironment* GetASEnvironment() const { return const_cast<GMvCharacter*>(this)->GetASEnvironment(); }
    virtual void Display(GMvDisplayContext&) {}
    virtual void Restart() {}
    virtual void AdvanceFrame(bool /*nextFrame*/, float /*framePos*/) {}
    virtual bool OnEvent(const GMvEventId&) { return false; }
    virtual bool OnEventLoad() { return OnEvent(GMvEventId(GMvEventId::Event_Load)); }
    virtual void OnEventUnload();
    // False while the instance has unload handlers still to run.
    virtual bool OnUnloading() { return true; }
    virtual bool OnKeyEvent(const GMvEventId& id, int* /*keyMask*/) { return OnEvent(id); }
    virtual bool OnCharEvent(unsigned /*code*/) { return false; }
    virtual bool OnMouseWheelEvent(int /*delta*/) { return false; }
    virtual bool PropagateMouseEvent(const GMvEventId& id) { return OnEvent(id); }
    virtual bool PropagateKeyEvent(const GMvEventId& id, int* keyMask) { return OnKeyEvent(id, keyMask); }
    // The kind of instance (1: plain character, 2 sprite, 3 button, 4 text
    // field, 5 a shape placed with a name). Script characters answer the script object's question too, so
    // the virtual has a name of its own.
    virtual int GetCharacterType() const { return 1; }
    // Whether mouse hits on plain shapes inside go to this character: sprites
    // that act as buttons, and sprites that are such a button's hit area.
    virtual bool ActsAsButton() const { return false; }
    virtual bool IsButtonHitArea() const { return false; }
    int GetObjectType() const { return GetCharacterType(); }
    virtual bool IsUsedAsMask() const { return false; }
    virtual void SetStateChangeFlags(uint8_t) {}
    virtual uint8_t GetStateChangeFlags() const { return 0; }
    // The name scripts know the instance by (UTF-8, may be empty); only
    // script characters have one. Their handle is made on demand.
    virtual const char* GetCharacterName() { return ""; }
    // Removes the character from the root's top-most level characters;
    // the movie root answers this until it can be reached from here.
    virtual void RemoveFromTopmostLevel() {}

    // From the character's space to the stage.
    void GetWorldMatrix(GMatrix2D* m) const;
    GMatrix2D GetWorldMatrix() const
    {
        GMatrix2D m;
        GetWorldMatrix(&m);
        return m;
    }
    // To the level movie's space: the level root's own matrix is left out.
    void GetLevelMatrix(GMatrix2D* m) const;
    GMatrix2D GetLevelMatrix() const
    {
        GMatrix2D m;
        GetLevelMatrix(&m);
        return m;
    }
    void GetWorldCxform(GRenderer::Cxform* cx) const;
    GRenderer::Cxform GetWorldCxform() const
    {
        GRenderer::Cxform cx;
        GetWorldCxform(&cx);
        return cx;
    }
    // The first real blend mode (above "layer") from here up; otherwise the
    // top-most ancestor's own.
    GRenderer::BlendType GetActiveBlendMode() const;

    virtual bool HasScale9Grid() const { return (Flags & Flag_Scale9Grid) != 0; }
    // What a grid info is built from: the nearest ancestor with a scale-9
    // grid, that ancestor's matrix, the character's matrix up to it and the
    // ancestor's bounds. False without a parent or when no ancestor has one.
    struct Scale9Owner {
        const GMvScale9Grid* pGrid = nullptr;
        GMatrix2D OwnerMatrix;
        GMatrix2D ShapeMatrix;
        GRect<float> Bounds;
    };
    bool FindScale9Owner(Scale9Owner* owner) const;

    // One-entry hit cache: a result is cached while either bit is set.
    bool CheckLastHitResult(float x, float y) const
    {
        return (Flags & (Flag_HitMiss | Flag_HitHit)) != 0 && LastHitX == x && LastHitY == y;
    }
    bool LastHitResult() const { return (Flags & Flag_HitHit) != 0; }
    void SetLastHitResult(float x, float y, bool hit) const
    {
        LastHitX = x;
        LastHitY = y;
        Flags = uint8_t((Flags & ~(Flag_HitMiss | Flag_HitHit)) | (hit ? Flag_HitHit : Flag_HitMiss));
    }
    void InvalidateHitResult() const { Flags = uint8_t(Flags & ~(Flag_HitMiss | Flag_HitHit)); }
    bool GetCachedHit(const GPoint<float>& p, bool* result) const
    {
        if (!CheckLastHitResult(p.x, p.y)) return false;
        *result = LastHitResult();
        return true;
    }
    void SetCachedHit(const GPoint<float>& p, bool result) const { SetLastHitResult(p.x, p.y, result); }

private:
    GMvCharacter* pParent = nullptr;  // not held: parents outlive their children
    mutable float LastHitX = 0;
    mutable float LastHitY = 0;
};
