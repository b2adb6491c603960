// Debug views: the selected character's ruler and text, the selected
// effect's id, the location harvest for mouse picks and the screen overlays
// for the cursor, the network session and the build.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "foundation/command_line.h"
#include "fx/graphics_port.h"
#include "net/network.h"
#include "render/character_viz.h"
#include "render/item_viz.h"
#include "render/renderer.h"
#include "ui_text/text_renderer.h"

namespace {

const TextRenderer::Style kDebugTextStyle{0, 2, 10.0f};
constexpr uint32_t kNoSelection = 0xFFFFFFFFu;

Vect2 EffectPosition(const FX::FXObject& fx)
{
    return Vect2(fx.m_spawnParams.m_xform(0, 3), fx.m_spawnParams.m_xform(1, 3));
}

// Saturating: a cursor off the window's left or bottom edge reads 0.
unsigned ToUnsigned(float v)
{
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<unsigned>::max();
    return unsigned(v);
}

// Wide text as UTF-8, for names that the network hands over.
std::string ToUTF8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text) {
        const uint32_t c = uint32_t(wc) > 0x10FFFFu ? 0xFFFDu : uint32_t(wc);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

namespace Viz {

Vect2 DebugScreenPosition(const Vect2& world, const CameraView& view)
{
    // y up, as the text renderer and the mouse pick measure it.
    return Vect2((world.x - view.m_position.x) * 1280.0f / view.m_size.x,
                 (world.y - view.m_position.y) * 720.0f / view.m_size.y);
}

void cCharacterViz::DebugRenderCharacter(Rendering::GraphicsPort& graphics, TextRenderer& text,
                                         const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet)
{
    if (!ctx.mDebugRendering || !packet || packet->GetTypeID() != Replay::sGameItemReplayPacket::kTypeID) return;
    auto& item = static_cast<Replay::sGameItemReplayPacket&>(*packet);
    for (auto& slot : item.mGrapplees)
        if (slot.mPacket) DebugRenderCharacter(graphics, text, ctx, slot.mPacket.get());
    if (!ctx.mCameraView || !IsNearView(*ctx.mCameraView, item.mPosition, 320.0f)) return;
    if (item.mGUID != ctx.mSelectedItem) return;

    const Colour grey(0.8f, 0.8f, 0.8f, 0.75f);
    const float x = item.mPosition.x;
    const float y = item.mPosition.y;
    QGraphics::PoolAllocatingVector<QGraphics::sLine> lines;
    lines.push_back({Vect2(x - 768.0f, y + 64.0f), Vect2(x + 768.0f, y + 64.0f), grey});
    for (int j = 0; j <= 12; ++j) {
        const float d = 64.0f * float(j);
        lines.push_back({Vect2(x + d, y + 32.0f), Vect2(x + d, y + 96.0f), grey});
        lines.push_back({Vect2(x - d, y + 32.0f), Vect2(x - d, y + 96.0f), grey});
    }
    graphics.Submit_Lines(lines);

    text.Begin();
    text.RenderHTML(kDebugTextStyle, DebugScreenPosition(item.mPosition, *ctx.mCameraView), item.mDebugText.c_str(),
                    Colour::WHITE, Colour(0.0f, 0.0f, 0.0f, 0.5f), true);
    text.End();
}

void cFXViz::RenderFXDebug(TextRenderer& text, const Rendering::RendererContext& ctx,
                           Replay::cRenderableObjectPacket* packet)
{
    if (!ctx.mDebugRendering || !packet || packet->GetTypeID() != Replay::sFXReplayPacket::kTypeID) return;
    const auto& fx = static_cast<const Replay::sFXReplayPacket&>(*packet);
    if (fx.mFXID != ctx.mSelectedFX || !ctx.mPacket) return;
    char label[32];
    std::snprintf(label, sizeof label, "FX:%u", fx.mFXID);
    text.Begin();
    text.RenderText(kDebugTextStyle, DebugScreenPosition(EffectPosition(fx.mFXObject), ctx.mPacket->mCameraView), label,
                    Colour::WHITE, Colour(0.0f, 0.0f, 0.0f, 0.5f), true);
    text.End();
}

}  // namespace Viz

namespace Rendering {

TextRenderer& cRenderer::T()
{
    return mText ? *mText : TextRenderer::i();
}

void cRenderer::HarvestLocations(const Renderables& list, const CameraView& view)
{
    for (const auto& packet : list) {
        if (!packet) continue;
        if (packet->GetTypeID() == Replay::sFXReplayPacket::kTypeID) {
            const auto& fx = static_cast<const Replay::sFXReplayPacket&>(*packet);
            mFXScreenPositions.emplace(fx.mFXID, Viz::DebugScreenPosition(EffectPosition(fx.mFXObject), view));
        } else if (packet->GetTypeID() == Replay::sGameItemReplayPacket::kTypeID) {
            const auto& item = static_cast<const Replay::sGameItemReplayPacket&>(*packet);
            mItemScreenPositions.emplace(item.mGUID, Viz::DebugScreenPosition(item.mPosition, view));
            HarvestLocations(item.mFrontChildren, view);
            HarvestLocations(item.mBehindChildren, view);
            for (const auto& slot : item.mGrapplees)
                if (slot.mPacket)
                    mItemScreenPositions.emplace(slot.mGUID, Viz::DebugScreenPosition(slot.mPacket->mPosition, view));
        }
    }
}

void cRenderer::RenderDebugCursor(const Replay::sReplayPacket* packet)
{
    char text[80];
    const unsigned cx = ToUnsigned(mCursorPosition.x);
    const unsigned cy = ToUnsigned(mCursorPosition.y);
    std::snprintf(text, sizeof text, "* (%u, %u)", cx, cy);
    const Replay::sGameItemReplayPacket* item =
        packet && mSelectedItem != kNoSelection ? packet->GetGameItemReplayPacket(mSelectedItem) : nullptr;
    if (item) {
        const CameraView& view = packet->mCameraView;
        const Vect2 w(mCursorPosition.x * view.m_size.x / 1280.0f + view.m_position.x,
                      mCursorPosition.y * view.m_size.y / 720.0f + view.m_position.y);
        const float rx = item->mFacingRight ? w.x - item->mPosition.x : item->mPosition.x - w.x;
        std::snprintf(text, sizeof text, "* (%u, %u)s\n(%2.2f,%2.2f)w\n(%2.2f,%2.2f)r", cx, cy, double(w.x),
                      double(w.y), double(rx), double(w.y - item->mPosition.y));
    }
    TextRenderer& t = T();
    t.RenderHTML(kDebugTextStyle, Vect2(mCursorPosition.x, 720.0f - mCursorPosition.y), text, Colour::WHITE,
                 Colour(0.0f, 0.0f, 0.0f, 0.7f), true);
}

void cRenderer::RenderDebugNetwork()
{
    Net::Network* network = mNetwork ? mNetwork : Net::Network::s_instance;
    if (!network || !network->InSession()) return;
    Net::P2PDebugInfo p2p;
    network->GetP2PInterface().DownloadDebugInfo(p2p);
    char buffer[2048];
    size_t used = 0;
    buffer[0] = '\0';
    const Net::SessionInfo& session = network->GetSessionInfo();
    for (unsigned i = 0; i < Net::SessionInfo::kSlots && used + 1 < sizeof buffer; ++i) {
        const Net::PlayerSlot& slot = session.GetSlot(i);
        const int state = slot.GetState();
        if (state == 0) continue;
        const std::string name = ToUTF8(slot.GetName());
        const char* stateName = slot.GetSlotStateString(state);
        const int n = std::snprintf(buffer + used, sizeof buffer - used, "[%2d] '%s' (%s), %c%c%c, pid = %d\n", int(i),
                                    name.c_str(), stateName ? stateName : "", slot.IsHost() ? 'H' : '-',
                                    slot.IsReady() ? 'R' : '-', slot.IsPrivate() ? 'P' : '-', slot.GetPlayerID());
        if (n < 0) break;
        used = std::min(sizeof buffer - 1, used + size_t(n));
    }
    TextRenderer& t = T();
    t.RenderText(kDebugTextStyle, Vect2(100.0f, 100.0f), buffer, Colour::WHITE, Colour(0.0f, 0.0f, 0.0f, 0.7f), true);
    t.RenderText(kDebugTextStyle, Vect2(100.0f, 400.0f), p2p.c_str(), Colour(1.0f, 1.0f, 0.0f, 1.0f),
                 Colour(0.0f, 0.0f, 0.0f, 0.7f), true);
}

void cRenderer::RenderDebugBuildInfo()
{
    char text[512];
    const char* revision = AppVersion::GetRevision();
    const char* date = AppVersion::GetDateBuilt();
    const char* configuration = AppVersion::GetConfiguration();
    std::snprintf(text, sizeof text, "BUILD NUMBER: %s | Date Built: %s | Configuration: %s", revision ? revision : "",
                  date ? date : "", configuration ? configuration : "");
    T().RenderText(kDebugTextStyle, Vect2(0.0f, 720.0f), text, Colour::WHITE, Colour(0.0f, 0.0f, 0.0f, 0.7f), true);
}

}  // namespace Rendering
