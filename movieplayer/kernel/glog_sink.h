#pragma once

// Where the kernel's file and image readers say why they refused their input.
// The kernel has no log of its own: whoever calls a reader passes the sink it
// wants the line in (the loader passes its log), or none to stay quiet.
class GLogSink {
public:
    virtual ~GLogSink() = default;
    // One finished line, without a trailing newline.
    virtual void LogReaderError(const char* line) = 0;
};

// Formats one line into the sink; nothing when there is no sink.
void G_LogReaderError(GLogSink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
