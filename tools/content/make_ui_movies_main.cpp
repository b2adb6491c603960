// make_ui_movies: writes the game's UI movies (see tools/content/ui_movies.h) into a
// folder, normally data/ui/.
//
//   make_ui_movies <folder>
//
// Each file is written to a temporary name and renamed over the old one.
// Exit status: 0 written, 1 a file could not be written, 2 bad arguments.
#include <cstdio>
#include <string>

#include "tools/content/ui_movies.h"

namespace {

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ui_movies <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const uimovies::MovieFile& movie : uimovies::BuildUiMovies()) {
        const std::string path = folder + "/" + movie.name;
        if (!WriteWhole(path, movie.bytes)) {
            std::fprintf(stderr, "make_ui_movies: cannot write '%s'\n", path.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), movie.bytes.size());
    }
    return 0;
}
