// The movie root's keyboard focus: who holds it and how it moves, the tab
// order and its reading-order sort, arrow-key navigation by geometry, and the
// yellow focus rectangle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "movieplayer/kernel/algorithm.h"
#include "movieplayer/movie/ime_manager_base.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/renderer/render_config.h"

namespace {

constexpr int kTextFieldType = 4;
constexpr int16_t kKeyTab = 9, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

bool IsTextField(const GMvASCharacter* ch)
{
    return ch && int(ch->GetObjectType()) == kTextFieldType;
}

// The focus rectangle in level space, enclosed after the level matrix.
GRect<float> LevelFocusRect(const GMvASCharacter* ch)
{
    GRect<float> out;
    ch->GetLevelMatrix().EncloseTransform(&out, ch->GetFocusRect());
    return out;
}

// A character and the edges and centres its reading-order place needs,
// worked out once per character rather than once per comparison.
struct TabEntry {
    GPtr<GMvASCharacter> Character;
    float Top = 0, Bottom = 0, CentreX = 0, CentreY = 0;

    void SetRect(const GRect<float>& r)
    {
        Top = r.Top;
        Bottom = r.Bottom;
        CentreX = (r.Left + r.Right) * 0.5f;
        CentreY = (r.Top + r.Bottom) * 0.5f;
    }
};

// The kernel's sort reads arrays through GetSize and operator[].
struct TabEntries {
    std::vector<TabEntry>* pEntries;
    unsigned GetSize() const { return unsigned(pEntries->size()); }
    TabEntry& operator[](unsigned i) { return (*pEntries)[i]; }
};

// Reading order: tops, bottoms or vertical centres within 20 twips share a
// row; a row reads left to right, rows top to bottom. Function objects, so
// that the sort inlines them.
struct ReadingOrderLess {
    bool operator()(const TabEntry& a, const TabEntry& b) const
    {
        const bool sameRow = std::fabs(a.Top - b.Top) <= 20.0f || std::fabs(a.Bottom - b.Bottom) <= 20.0f ||
                             std::fabs(a.CentreY - b.CentreY) <= 20.0f;
        if (sameRow) return a.CentreX < b.CentreX;
        return a.CentreY < b.CentreY;
    }
};

struct TabIndexLess {
    bool operator()(const TabEntry& a, const TabEntry& b) const
    {
        return a.Character->TabIndex < b.Character->TabIndex;
    }
};

// Whole pixels toward minus infinity, kept small enough that squares and
// their sums stay inside 64 bits.
int64_t FloorPixels(double twips)
{
    const double px = std::floor(twips / 20.0);
    const double limit = double(1 << 30);
    if (!(px > -limit)) return -(int64_t(1) << 30);
    if (px > limit) return int64_t(1) << 30;
    return int64_t(px);
}

// Focus rectangle corners: clamped to the 16-bit vertex range before the
// 2-pixel frame is laid inside them, so that the inner edges cannot wrap.
int16_t ClampCorner(float v)
{
    if (!(v > -32768.0f)) return v != v ? 0 : -32768;
    if (v > 32767.0f) return 32767;
    return int16_t(int32_t(v));
}

int16_t Clamp16(int32_t v)
{
    return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

}  // namespace

bool GMvMovieRoot::IsKeyboardFocused(const GMvASCharacter* ch)
{
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    return ch && f.GetPtr() == ch && (Flags & Flag_FocusRectShown);
}

void GMvMovieRoot::OnCharacterUnloading(GMvASCharacter* character)
{
    if (Drag.pCharacter == character) Drag = DragState();
    {
        GPtr<GMvState> state = GPtr<GMvState>::Adopt(GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
        auto* ime = dynamic_cast<GMvIMEManagerBase*>(state.GetPtr());
        if (ime && ime->IsTextFieldFocused(character)) ime->DoFinalize();
    }
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    if (!f || f.GetPtr() == character) ResetFocus();
}

void GMvMovieRoot::ReleaseFocusOf(GMvASCharacter* character)
{
    // Removing the focused character or one that holds it moves the focus
    // to nothing, and the listeners hear of it.
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    for (const GMvASCharacter* c = f.GetPtr(); c && character; c = c->GetParent())
        if (c == character) {
            SetFocusTo(nullptr);
            return;
        }
}

void GMvMovieRoot::TransferFocus(GMvASCharacter* ch, GMvFocusMovedType type)
{
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    if (!f) ResetFocus();
    if (f.GetPtr() == ch) return;
    if (f && f->GetParent()) f->OnFocus(GMvASCharacter::Focus_Lost, ch, type);
    const GPtr<GMvASCharacter> hold(ch);
    FocusedCharacter = GWeakPtr<GMvASCharacter>(ch);
    FocusFrameEnabled = ch && ch->IsFocusRectEnabled();
    if (ch) ch->OnFocus(GMvASCharacter::Focus_Gained, f.GetPtr(), type);
    BroadcastFocusChange(f.GetPtr(), ch);
}

void GMvMovieRoot::BroadcastFocusChange(GMvASCharacter* from, GMvASCharacter* to)
{
    const GASScriptClassTable* classes = pScriptContext ? pScriptContext->GetClassTable() : nullptr;
    if (classes && classes->BroadcastOnSetFocus)
        if (GASEnvironment* env = GetLevel0Environment()) classes->BroadcastOnSetFocus(env, from, to);
}

void GMvMovieRoot::RunQueuedFocusTransfer(GMvASCharacter* ch, GMvFocusMovedType type)
{
    // A character removed while the transfer waited would hold focus from
    // off the stage.
    if (ch && ch->IsUnloaded()) return;
    TransferFocus(ch, type);
}

void GMvMovieRoot::SetFocusTo(GMvASCharacter* ch, bool again)
{
    // Neither the holder asked again nor the listeners hear of it.
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    if (f.GetPtr() == ch) {
        if (again && ch) ch->OnFocusAskedAgain();
        return;
    }
    if (f && f->GetParent() && !f->OnLosingKeyboardFocus(ch, GMvFocusMovedByKeyboard)) return;
    const GPtr<GMvASCharacter> hold(ch);
    TransferFocus(ch, GMvFocusMovedByKeyboard);
    if (ch) ch->OnGettingKeyboardFocus();
}

GMvASCharacter* GMvMovieRoot::FilterFocusChange(GMvASCharacter* from, GMvASCharacter* to, GMvASCharacter* clicked)
{
    GPtr<GMvState> state = GPtr<GMvState>::Adopt(GetStateAddRef(GMvIMEManagerBase::StateTypeNumber));
    auto* ime = dynamic_cast<GMvIMEManagerBase*>(state.GetPtr());
    return ime ? ime->HandleFocus(this, from, to, clicked) : to;
}

void GMvMovieRoot::QueueSetFocusTo(GMvASCharacter* ch, GMvASCharacter* topMost, GMvFocusMovedType type)
{
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    if (f.GetPtr() == ch) return;
    ch = FilterFocusChange(f.GetPtr(), ch, topMost);
    if (f.GetPtr() == ch) return;
    if (f && f->GetParent() && !f->OnLosingKeyboardFocus(ch, type)) return;
    if (ch) ch->OnGettingKeyboardFocus();
    // At the priority of frame actions: the change and its events come when
    // the queue runs, after the input step.
    if (GMvActionEntry* entry = Actions.InsertEntry(AP_Frame)) entry->SetFocusTransfer(ch, type);
}

void GMvMovieRoot::SetKeyboardFocusTo(GMvASCharacter* ch, bool again)
{
    {
        const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
        ch = FilterFocusChange(f.GetPtr(), ch, nullptr);
    }
    SetFlag(Flag_FocusRectShown, !IsTextField(ch));
    LastFocusKeyCode = 0;
    const GPtr<GMvASCharacter> hold(ch);
    SetFocusTo(ch, again);
    if (!(Flags & Flag_FocusRectShown)) return;
    for (const GMvASCharacter* c = ch; c; c = c->GetParent()) {
        if (!c->GetVisible()) {
            Flags &= ~uint32_t(Flag_FocusRectShown);
            return;
        }
    }
}

GMvSprite* GMvMovieRoot::GetModalClip() const
{
    if (!pModalClip) return nullptr;
    GMvASCharacter* ch = pModalClip->ResolveCharacter();
    return ch ? ch->ToSprite() : nullptr;
}

void GMvMovieRoot::SetModalClip(GMvSprite* sprite)
{
    pModalClip = sprite ? GPtr<GMvCharacterHandle>(sprite->CreateCharacterHandle()) : GPtr<GMvCharacterHandle>();
}

void GMvMovieRoot::FillTabableArray(bool inclFocusEnabled)
{
    if (inclFocusEnabled && (TabOrderState & 1) && !(TabOrderState & 2)) ReleaseTabOrder();
    if (TabOrderState & 1) return;
    TabOrder.clear();
    bool tabIndexFound = false;
    if (const GPtr<GMvSprite> modal(GetModalClip()); modal) {
        modal->FillTabableArray(&TabOrder, &tabIndexFound, inclFocusEnabled, nullptr);
    } else {
        for (auto it = Levels.rbegin(); it != Levels.rend(); ++it) {
            const GPtr<GMvSprite> level = it->pSprite;
            if (level) level->FillTabableArray(&TabOrder, &tabIndexFound, inclFocusEnabled, nullptr);
        }
    }
    std::vector<TabEntry> entries;
    entries.reserve(TabOrder.size());
    for (GPtr<GMvASCharacter>& ch : TabOrder) {
        if (!ch) continue;
        entries.emplace_back();
        if (!tabIndexFound) entries.back().SetRect(LevelFocusRect(ch.GetPtr()));
        entries.back().Character = std::move(ch);
    }
    TabEntries view{&entries};
    if (tabIndexFound)
        G_QuickSort(view, TabIndexLess());
    else
        G_QuickSort(view, ReadingOrderLess());
    TabOrder.clear();
    for (TabEntry& e : entries) TabOrder.push_back(std::move(e.Character));
    TabOrderState = inclFocusEnabled ? 3 : 1;
}

void GMvMovieRoot::InitFocusKeyInfo(ProcessFocusKeyInfo* info, bool inclFocusEnabled)
{
    if (info->Initialized) return;
    info->PrevKeyCode = LastFocusKeyCode;
    info->PrevRect = LastFocusedRect;
    info->InclFocusEnabled = inclFocusEnabled;
    info->ManualFocus = false;
    FillTabableArray(inclFocusEnabled);
    info->CurFocusIdx = -1;
    info->CurFocused = FocusedCharacter.Lock();
    if (info->CurFocused) {
        for (size_t i = 0; i < TabOrder.size(); ++i) {
            if (TabOrder[i].GetPtr() == info->CurFocused.GetPtr()) {
                info->CurFocusIdx = int(i);
                break;
            }
        }
    }
    info->Initialized = true;
}

void GMvMovieRoot::ProcessFocusKey(int16_t keyCode, GMvEvent::EventType type, const GMvSpecialKeysState& keys,
                                   ProcessFocusKeyInfo* info)
{
    if (type != GMvEvent::KeyDown || !info) return;
    if (keyCode == kKeyTab) {
        InitFocusKeyInfo(info, false);
        const int n = int(TabOrder.size());
        int i = info->CurFocusIdx;
        info->CurFocusIdx = -1;
        const bool back = (keys.States & GMvSpecialKeysState::Key_ShiftPressed) != 0;
        for (int k = 0; k < n; ++k) {
            i = back ? (i - 1 < 0 ? n - 1 : i - 1) : (i + 1 >= n ? 0 : i + 1);
            GMvASCharacter* ch = TabOrder[size_t(i)].GetPtr();
            if (ch && (info->InclFocusEnabled || ch->IsTabable())) {
                info->CurFocusIdx = i;
                break;
            }
        }
        Flags |= Flag_DirtyFlag;
    } else if (keyCode >= kKeyLeft && keyCode <= kKeyDown) {
        if (!ProcessArrowKey(keyCode, info)) return;
    } else {
        return;
    }
    const int idx = info->CurFocusIdx;
    info->CurFocused = idx >= 0 && size_t(idx) < TabOrder.size() ? TabOrder[size_t(idx)] : GPtr<GMvASCharacter>();
}

bool GMvMovieRoot::ProcessArrowKey(int16_t key, ProcessFocusKeyInfo* info)
{
    if (!(Flags & Flag_FocusRectShown) && !info->ManualFocus) return false;
    InitFocusKeyInfo(info, false);
    if (!info->CurFocused) return false;
    if (!info->CurFocused->IsFocusRectEnabled() && !IsSelectionOptionOn(Option_AlwaysEnableArrowKeys)) return false;

    const bool vertical = key == kKeyUp || key == kKeyDown;
    const bool forward = key == kKeyRight || key == kKeyDown;
    GRect<float> cur = LevelFocusRect(info->CurFocused.GetPtr());
    // The same arrow again keeps to the column or row the first press set.
    if (key == info->PrevKeyCode) {
        if (vertical) {
            cur.Left = info->PrevRect.Left;
            cur.Right = info->PrevRect.Right;
        } else {
            cur.Top = info->PrevRect.Top;
            cur.Bottom = info->PrevRect.Bottom;
        }
    } else {
        info->PrevRect = cur;
        info->PrevKeyCode = key;
    }
    Flags |= Flag_DirtyFlag;

    const float maxF = std::numeric_limits<float>::max();
    GRect<float> band;
    switch (key) {
        case kKeyRight: band = GRect<float>(cur.Right + 1, cur.Top, maxF, cur.Bottom); break;
        case kKeyLeft: band = GRect<float>(-maxF, cur.Top, cur.Left - 1, cur.Bottom); break;
        case kKeyDown: band = GRect<float>(cur.Left, cur.Bottom + 1, cur.Right, maxF); break;
        default: band = GRect<float>(cur.Left, -maxF, cur.Right, cur.Top - 1); break;
    }
    const float edge = key == kKeyRight ? cur.Right : key == kKeyLeft ? cur.Left : key == kKeyDown ? cur.Bottom : cur.Top;
    const double curCross = vertical ? (double(cur.Left) + cur.Right) / 2 : (double(cur.Top) + cur.Bottom) / 2;

    // Distances in whole pixels of a candidate from cur's leading edge;
    // false when it does not reach far enough past it.
    auto measure = [&](const GRect<float>& c, int64_t* d, int64_t* s) {
        float nearEdge, reach;
        if (key == kKeyRight) {
            nearEdge = std::max(edge, c.Left);
            reach = c.Right - nearEdge;
        } else if (key == kKeyLeft) {
            nearEdge = std::min(edge, c.Right);
            reach = nearEdge - c.Left;
        } else if (key == kKeyDown) {
            nearEdge = std::max(edge, c.Top);
            reach = c.Bottom - nearEdge;
        } else {
            nearEdge = std::min(edge, c.Bottom);
            reach = nearEdge - c.Top;
        }
        const float crossExtent = vertical ? c.Right - c.Left : c.Bottom - c.Top;
        if (!(crossExtent >= 0) || !(reach >= 0)) return false;
        if (std::round(double(reach) / 20.0) <= 3.0) return false;
        const double cross = vertical ? (double(c.Left) + c.Right) / 2 : (double(c.Top) + c.Bottom) / 2;
        *d = FloorPixels(double(nearEdge) - edge);
        *s = FloorPixels(cross - curCross);
        return true;
    };

    const int n = int(TabOrder.size());
    bool found = false, haveBest = false;
    int64_t bestD = 0, bestS = 0;
    int i = info->CurFocusIdx;
    if (i < 0) i = forward ? -1 : n;
    for (int k = 0; k + 1 < n; ++k) {
        i = forward ? (i + 1 >= n ? 0 : i + 1) : (i - 1 < 0 ? n - 1 : i - 1);
        GMvASCharacter* ch = TabOrder[size_t(i)].GetPtr();
        if (!ch || ch == info->CurFocused.GetPtr()) continue;
        if (!info->InclFocusEnabled && !ch->IsTabable()) continue;
        const GRect<float> c = LevelFocusRect(ch);
        // Overlap with the band, edges inclusive, measured across the travel.
        const float lo = vertical ? std::max(c.Left, band.Left) : std::max(c.Top, band.Top);
        const float hi = vertical ? std::min(c.Right, band.Right) : std::min(c.Bottom, band.Bottom);
        const bool touches = c.Bottom >= band.Top && band.Bottom >= c.Top && c.Right >= band.Left &&
                             c.Left <= band.Right;
        const bool overlaps = touches && hi - lo >= 40.0f;
        int64_t d = 0, s = 0;
        if (overlaps && !found) {
            found = true;
            info->CurFocusIdx = i;
            haveBest = measure(c, &bestD, &bestS);
            if (!haveBest) bestD = bestS = int64_t(1) << 30;
            continue;
        }
        if (found && !overlaps) continue;
        if (!measure(c, &d, &s)) continue;
        bool better;
        if (!haveBest)
            better = true;
        else if (!found)
            better = d * d + s * s < bestD * bestD + bestS * bestS;
        else
            better = std::llabs(d) < std::llabs(bestD) || (d == bestD && std::llabs(s) < std::llabs(bestS));
        if (better) {
            haveBest = true;
            bestD = d;
            bestS = s;
            info->CurFocusIdx = i;
        }
    }
    return true;
}

void GMvMovieRoot::FinalizeProcessFocusKey(ProcessFocusKeyInfo* info)
{
    if (!info || !info->Initialized || !IsTabOrderValid()) return;
    const int idx = info->CurFocusIdx;
    if (idx < 0 || size_t(idx) >= TabOrder.size()) return;
    const GPtr<GMvASCharacter> entry = TabOrder[size_t(idx)];
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    if (entry.GetPtr() == f.GetPtr()) return;
    LastFocusKeyCode = info->PrevKeyCode;
    LastFocusedRect = info->PrevRect;
    QueueSetFocusTo(entry.GetPtr(), nullptr, GMvFocusMovedByKeyboard);
    SetFlag(Flag_FocusRectShown, !IsTextField(entry.GetPtr()));
    Flags |= Flag_DirtyFlag;
}

void GMvMovieRoot::ActivateFocusCapture()
{
    ProcessFocusKeyInfo info;
    ProcessFocusKey(kKeyTab, GMvEvent::KeyDown, GMvSpecialKeysState(GMvSpecialKeysState::Key_Initialized), &info);
    FinalizeProcessFocusKey(&info);
}

void GMvMovieRoot::HideFocusRect()
{
    if (Flags & Flag_FocusRectShown) {
        const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
        if (f && f->GetParent() && !f->OnLosingKeyboardFocus(nullptr, GMvFocusMovedByKeyboard)) return;
    }
    Flags &= ~uint32_t(Flag_FocusRectShown);
}

void GMvMovieRoot::DisplayFocusRect(const GMvDisplayContext& context)
{
    const GPtr<GMvASCharacter> f = FocusedCharacter.Lock();
    if (!f || !(Flags & Flag_FocusRectShown) || !FocusFrameEnabled) return;
    const GRect<float> r = f->GetFocusRect();
    if (r.Left == r.Right && r.Top == r.Bottom) return;
    GRect<float> w;
    f->GetWorldMatrix().EncloseTransform(&w, r);

    const GRect<float>& frame = ViewMapping.VisibleFrameRect;
    const bool visible = w.Bottom >= frame.Top && frame.Bottom >= w.Top && frame.Right >= w.Left &&
                         frame.Left <= w.Right;
    const bool noCull = context.pRenderConfig && (context.pRenderConfig->RenderFlags & GMvRenderConfig::RF_NoViewCull);
    if (!visible && !noCull) return;
    GRenderer* renderer = context.GetRenderer();
    if (!renderer) return;

    renderer->SetCxform(GRenderer::Cxform::Identity);
    renderer->SetMatrix(GMatrix2D::Identity);
    // Inner edges in 32 bits, then back into the vertex range.
    const int32_t L = ClampCorner(w.Left), T = ClampCorner(w.Top), R = ClampCorner(w.Right),
                  B = ClampCorner(w.Bottom);
    const int16_t l = int16_t(L), t = int16_t(T), rr = int16_t(R), b = int16_t(B);
    const int16_t l40 = Clamp16(L + 40), t40 = Clamp16(T + 40), r40 = Clamp16(R - 40), b40 = Clamp16(B - 40);
    const int16_t vertices[12][2] = {{l, t},     {rr, t},   {l, t40},  {rr, t40}, {l40, t40}, {l, b40},
                                     {l40, b40}, {r40, t40}, {r40, b40}, {rr, b40}, {l, b},      {rr, b}};
    static const uint16_t indices[24] = {0, 1, 2, 2, 1, 3, 2, 4, 5, 5, 4, 6,
                                         7, 3, 8, 8, 3, 9, 5, 9, 10, 10, 9, 11};
    renderer->FillStyleColor(GColor(255, 255, 0, 255));
    renderer->SetVertexData(vertices, 12, GRenderer::Vertex_XY16i, nullptr);
    renderer->SetIndexData(indices, 24, GRenderer::Index_16, nullptr);
    renderer->DrawIndexedTriList(0, 0, 12, 0, 8);
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None, nullptr);
}
