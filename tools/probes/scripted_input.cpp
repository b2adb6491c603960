#include "tools/probes/scripted_input.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/log.h"

namespace toolinput {

namespace {

// Bits of the digital frame that the game reads as these buttons.
constexpr int kMeleeBit = 2;
constexpr int kJumpBit = 1;
constexpr int kBlockBit = 7;
// Lines longer than this are not a script.
constexpr size_t kMaxLineLength = 256;

bool Fail(size_t line, const char* why, const std::string& word)
{
    db::Log(db::GAME_ID, "input script line %u: %s '%s'", unsigned(line), why, word.c_str());
    return false;
}

}  // namespace

bool cInputScript::Parse(const std::string& text)
{
    mStretches.clear();
    mTotal = 0;
    std::vector<sScriptStretch> stretches;
    uint64_t total = 0;
    std::istringstream lines(text);
    std::string line;
    size_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.size() > kMaxLineLength) return Fail(number, "line too long:", line.substr(0, 32));
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;

        errno = 0;
        char* end = nullptr;
        const unsigned long long steps = std::strtoull(word.c_str(), &end, 10);
        if (word[0] == '-' || !end || *end != '\0' || errno == ERANGE || steps == 0 || steps > kMaxSteps)
            return Fail(number, "expected a step count from 1 to 216000, not", word);
        sScriptStretch stretch;
        stretch.mSteps = uint32_t(steps);
        if (!(words >> word)) return Fail(number, "expected a stick direction after", std::to_string(steps));
        if (word == "left")
            stretch.mStick = -1;
        else if (word == "right")
            stretch.mStick = 1;
        else if (word != "none")
            return Fail(number, "expected left, right or none, not", word);
        while (words >> word) {
            if (word == "melee")
                stretch.mMelee = true;
            else if (word == "jump")
                stretch.mJump = true;
            else if (word == "block")
                stretch.mBlock = true;
            else
                return Fail(number, "unknown button", word);
        }
        total += steps;
        if (total > kMaxSteps) return Fail(number, "the script runs past 216000 steps at", std::to_string(steps));
        stretches.push_back(stretch);
    }
    mStretches.swap(stretches);
    mTotal = total;
    return true;
}

bool cInputScript::LoadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        db::Log(db::GAME_ID, "input script '%s' cannot be read", path.c_str());
        mStretches.clear();
        mTotal = 0;
        return false;
    }
    // A script is a few lines; anything much larger is not one.
    std::string text;
    text.resize(64 * 1024);
    in.read(text.data(), std::streamsize(text.size()));
    const std::streamsize got = in.gcount();
    if (in.peek() != std::ifstream::traits_type::eof()) {
        db::Log(db::GAME_ID, "input script '%s' is larger than 64 KiB", path.c_str());
        mStretches.clear();
        mTotal = 0;
        return false;
    }
    text.resize(size_t(got));
    return Parse(text);
}

Input::tInputFrame cInputScript::FrameAt(uint64_t step) const
{
    Input::tInputFrame frame;
    uint64_t start = 0;
    for (const sScriptStretch& s : mStretches) {
        if (step < start + s.mSteps) {
            frame.sticks.SetFromAnalog(Input::STICK_0, float(s.mStick), 0.0f);
            const bool first = step == start;
            frame.digital.Set(kMeleeBit, first && s.mMelee);
            frame.digital.Set(kJumpBit, first && s.mJump);
            frame.digital.Set(kBlockBit, first && s.mBlock);
            return frame;
        }
        start += s.mSteps;
    }
    return frame;
}

}  // namespace toolinput
