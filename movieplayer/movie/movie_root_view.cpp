// The movie root's viewport, scale modes and display pass.
#include <algorithm>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/as_environment.h"
#include "movieplayer/style/gradient.h"
#include "movieplayer/style/mesh_cache.h"

namespace {

bool SameFloat(float a, float b)
{
    return a == b;  // a NaN is always a change
}

// Queued when no Stage class is installed: nobody listens.
void NoResizeListeners(const GASFnCall&) {}

}  // namespace

void GMvMovieRoot::SetViewport(const GViewport& viewport)
{
    Flags |= Flag_HostViewport;
    const GViewport old = Viewport;
    const GRect<float> oldRect = ViewMapping.VisibleFrameRect;
    Viewport = viewport;
    UpdateViewport();

    const GRect<float>& r = ViewMapping.VisibleFrameRect;
    bool resized = !SameFloat(r.Left, oldRect.Left) || !SameFloat(r.Top, oldRect.Top) ||
                   !SameFloat(r.Right, oldRect.Right) || !SameFloat(r.Bottom, oldRect.Bottom);
    if (!resized) {
        const bool sizeChanged = old.ViewWidth != Viewport.ViewWidth || old.ViewHeight != Viewport.ViewHeight ||
                                 !SameFloat(old.PixelAspect, Viewport.PixelAspect);
        switch (ViewScaleMode) {
        case SM_ExactFit: break;
        case SM_ShowAll:
        case SM_NoBorder: resized = sizeChanged; break;
        default:
            resized = sizeChanged || old.ViewLeft != Viewport.ViewLeft || old.ViewTop != Viewport.ViewTop ||
                      !SameFloat(old.ViewScale, Viewport.ViewScale);
            break;
        }
    }
    if (resized && pLevelZeroSprite) {
        const GASScriptClassTable* classes = pScriptContext ? pScriptContext->GetClassTable() : nullptr;
        GASCFunctionPtr notice = classes ? classes->StageNotifyOnResize : nullptr;
        if (GMvActionEntry* e = Actions.InsertEntry(AP_Frame))
            e->SetAction(pLevelZeroSprite, notice ? notice : &NoResizeListeners);
    }
}

void GMvMovieRoot::SetViewScaleMode(ScaleModeType mode)
{
    ViewScaleMode = mode;
    const GViewport v = Viewport;
    SetViewport(v);
}

void GMvMovieRoot::SetViewAlignment(AlignType alignment)
{
    ViewAlignment = alignment;
    const GViewport v = Viewport;
    SetViewport(v);
}

GRect<float> GMvMovieRoot::GetVisibleFrameRect() const
{
    const GRect<float>& r = ViewMapping.VisibleFrameRect;
    return GRect<float>(GMvTwipsToPixels(r.Left), GMvTwipsToPixels(r.Top), GMvTwipsToPixels(r.Right),
                        GMvTwipsToPixels(r.Bottom));
}

void GMvMovieRoot::UpdateViewport()
{
    GRect<float> frame;
    const GRect<float>* framePtr = nullptr;
    if (pLevelZeroDef && pLevelZeroDef->GetDataDef() && pLevelZeroDef->GetDataDef()->GetLoadTaskData()) {
        frame = pLevelZeroDef->GetDataDef()->GetLoadTaskData()->GetHeader().FrameRect;
        framePtr = &frame;
    }
    const GMvViewportMapping before = ViewMapping;
    ViewMapping = GMvComputeViewportMapping(Viewport, framePtr, unsigned(ViewScaleMode), unsigned(ViewAlignment),
                                            before.VisibleFrameRect);
    if (!ViewMapping.SameNumbers(before)) Flags |= Flag_DirtyFlag;
}

GPoint<float> GMvMovieRoot::TranslateToScreen(const GPoint<float>& point, const GMatrix2D& userMatrix) const
{
    if (!pLevelZeroSprite) return point;
    GMatrix2D m = ViewMapping.ViewMatrix;
    m.Prepend(userMatrix);
    m.Prepend(pLevelZeroSprite->GetWorldMatrix());
    GPoint<float> out;
    m.Transform(&out, GMvPixelsToTwips(point));
    return out;
}

GRect<float> GMvMovieRoot::TranslateToScreen(const GRect<float>& rect, const GMatrix2D& userMatrix) const
{
    if (!pLevelZeroSprite) return rect;
    GMatrix2D m = ViewMapping.ViewMatrix;
    m.Prepend(userMatrix);
    m.Prepend(pLevelZeroSprite->GetWorldMatrix());
    GRect<float> out;
    m.EncloseTransform(&out, GRect<float>(GMvPixelsToTwips(rect.Left), GMvPixelsToTwips(rect.Top),
                                          GMvPixelsToTwips(rect.Right), GMvPixelsToTwips(rect.Bottom)));
    return out;
}

GMvASCharacter* GMvMovieRoot::FindCharacterByHostPath(const char* path)
{
    if (!path || !pLevelZeroSprite) return nullptr;
    GASEnvironment* env = pLevelZeroSprite->GetASEnvironment();
    if (!env) return nullptr;
    GASValue value;
    if (!env->GetVariable(env->CreateString(path), &value)) return nullptr;
    return value.ToASCharacter(env);
}

bool GMvMovieRoot::AttachDisplayCallback(const char* path, void (*callback)(void*), void* userData)
{
    GMvASCharacter* ch = FindCharacterByHostPath(path);
    if (!ch) return false;
    ch->SetDisplayCallback(callback, userData);
    return true;
}

bool GMvMovieRoot::TranslateLocalToScreen(const char* path, const GPoint<float>& point, GPoint<float>* out,
                                          const GMatrix2D& userMatrix)
{
    if (!out) return false;
    GMvASCharacter* ch = FindCharacterByHostPath(path);
    if (!ch) return false;
    GMatrix2D m = ViewMapping.ViewMatrix;
    m.Prepend(userMatrix);
    m.Prepend(ch->GetWorldMatrix());
    m.Transform(out, GMvPixelsToTwips(point));
    return true;
}

void GMvMovieRoot::AddVideoProvider(GMvVideoProvider* provider)
{
    if (!provider) return;
    for (const GPtr<GMvVideoProvider>& p : VideoProviders)
        if (p.GetPtr() == provider) return;
    VideoProviders.push_back(GPtr<GMvVideoProvider>(provider));
}

void GMvMovieRoot::RemoveVideoProvider(GMvVideoProvider* provider)
{
    auto it = std::find_if(VideoProviders.begin(), VideoProviders.end(),
                           [provider](const GPtr<GMvVideoProvider>& p) { return p.GetPtr() == provider; });
    if (it != VideoProviders.end()) VideoProviders.erase(it);
}

void GMvMovieRoot::Display()
{
    if (!pLevelZeroSprite) return;
    const bool anyVisible = std::any_of(Levels.begin(), Levels.end(), [](const LevelInfo& l) {
        return l.pSprite && l.pSprite->GetVisible();
    });
    if (!anyVisible) return;

    // The context does not count its states: these hold them for the pass.
    static const unsigned kTypes[] = {GMvRenderConfig::StateTypeNumber, GMvMeshCacheManager::StateTypeNumber,
                                      GMvState_Log, GMvGradientParams::StateTypeNumber,
                                      GMvFontCacheManager::StateTypeNumber};
    constexpr unsigned kCount = sizeof kTypes / sizeof kTypes[0];
    GMvState* raw[kCount] = {};
    GetStatesAddRef(raw, kTypes, kCount);
    GPtr<GMvState> held[kCount];
    for (unsigned i = 0; i < kCount; ++i) held[i] = GPtr<GMvState>::Adopt(raw[i]);

    GMvDisplayContext context;
    context.pRenderConfig = dynamic_cast<GMvRenderConfig*>(held[0].GetPtr());
    context.pMeshCacheManager = dynamic_cast<GMvMeshCacheManager*>(held[1].GetPtr());
    context.pLog = dynamic_cast<GMvLog*>(held[2].GetPtr());
    context.pGradientParams = dynamic_cast<GMvGradientParams*>(held[3].GetPtr());
    // Text in device fonts is drawn from the glyph cache only.
    context.pFontCacheManager = dynamic_cast<GMvFontCacheManager*>(held[4].GetPtr());
    if (pLevelZeroDef && pLevelZeroDef->GetBindData())
        context.pResourceBinding = &pLevelZeroDef->GetBindData()->GetResourceBinding();
    context.PixelScale = ViewMapping.MaxPixelScale;
    context.ViewportMatrix = ViewMapping.ViewMatrix;
    context.pVisibleFrame = &ViewMapping.VisibleFrameRect;

    GRenderer* renderer = context.GetRenderer();
    if (!renderer) return;
    // Drawing must not free the renderer or the root under it.
    const GPtr<GRenderer> holdRenderer(renderer);
    const GPtr<GMvMovieRoot> hold(this);

    Flags |= Flag_CachedStatesValid;
    pLogState = context.pLog;
    const GRect<float>& r = ViewMapping.VisibleFrameRect;
    renderer->BeginDisplay(BackgroundColor, Viewport, r.Left, r.Right, r.Top, r.Bottom);
    for (size_t i = 0; i < VideoProviders.size(); ++i) {
        const GPtr<GMvVideoProvider> provider = VideoProviders[i];
        provider->Display(renderer);
    }
    // By index and held: a level may go while another draws.
    for (size_t i = 0; i < Levels.size(); ++i) {
        const GPtr<GMvSprite> level = Levels[i].pSprite;
        if (level) level->Display(context);
    }
    DisplayTopmostLevelCharacters(context);
    DisplayFocusRect(context);
    renderer->EndDisplay();
    Flags &= ~uint32_t(Flag_CachedStatesValid);

    // Kill list, frame queue, then the working set's trim past its limit.
    if (context.pMeshCacheManager) context.pMeshCacheManager->EndDisplay();
}
