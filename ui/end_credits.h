#pragma once

// Placeholder until the game UI's video player is built: nothing sets the
// end-credits switch yet. The movie renderer owns it
// (GRendererOGL2Impl::SetEndCreditsRunning, movieplayer/renderer/gl2) because
// the movie player cannot read the UI. The video player must, through the
// renderer it created:
//  - when it starts a video: SetEndCreditsRunning(true) if the video file name
//    contains "credits_1", SetEndCreditsRunning(false) otherwise;
//  - when it stops a video: SetEndCreditsRunning(false).
// While the switch is on, each movie display draws no indexed triangle lists.
