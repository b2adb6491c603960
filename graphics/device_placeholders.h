#pragma once

// PLACEHOLDER for bloom, built later: its device events make nothing. The
// device calls them where the real ones plug in.

namespace Bloom {
void OnCreateDevice();
void OnResetDevice();
void OnLostDevice();
void OnDestroyDevice();
}  // namespace Bloom
