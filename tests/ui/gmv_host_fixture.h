#pragma once

// What the movie-player host's tests share: a folder of their own mounted as
// the virtual file system, movies written into it, and the "_UI_" and "GAME"
// channels captured.

#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movieplayer/loader/state_bag.h"
#include "support/log_capture.h"
#include "tools/movie/movie_writer.h"

namespace gmvhost {

// A fresh folder under the test's temporary directory, mounted read-only at
// the root of the file system (started here when it is not yet).
class MountedFolder {
public:
    MountedFolder();
    ~MountedFolder();
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    bool Ok() const { return mOk; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
    bool mStartedFileSystem = false;
    bool mOk = false;
};

// A 320 x 180 movie of the given signature: a mask (a 50-pixel square at
// (50, 50)) over depth 2, where a red 100-pixel square sits at the origin, so
// red shows only in the square's lower-right quarter. Without the mask the
// whole red square shows.
std::vector<uint8_t> MaskedSquareMovie(bool gmv, bool masked = true);

// A 320 x 180 GMV movie with one text field at (10, 10), 300 x 100 pixels,
// showing "HHHH" 60 pixels high in white in the device font named fontName
// (a font tag without outlines).
std::vector<uint8_t> DeviceFontTextMovie(const std::string& fontName);

// A GMV movie whose first frame sets _root.answer to what
// ExternalInterface.call("playsound", "ui_select", 2) returns.
std::vector<uint8_t> ExternalCallMovie();

// The frame w holds, shown and ended, as a 320 x 180 movie.
std::vector<uint8_t> StageMovie(moviewriter::Writer& w, moviewriter::Signature signature = moviewriter::Signature::GMV);

// Records the order in which states are set, and nothing else.
class RecordingBag : public GMvStateBag {
public:
    void SetState(unsigned type, GMvState*) override { Types.push_back(type); }
    GMvState* GetStateAddRef(unsigned) const override { return nullptr; }
    void GetStatesAddRef(GMvState**, const unsigned*, unsigned) const override {}
    std::vector<unsigned> Types;
};

}  // namespace gmvhost
