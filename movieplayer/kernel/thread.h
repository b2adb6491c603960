#pragma once

// PLACEHOLDER: movie-player threads are not built yet; no thread can be running,
// so there is nothing to wait for.
class GThread {
public:
    static void FinishAllThreads() {}
};
