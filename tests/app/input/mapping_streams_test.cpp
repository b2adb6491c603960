#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/input/keyboard_input_controller.h"
#include "app/input/pad_control.h"
#include "foundation/binary_stream.h"
#include "log_capture.h"
#include "mapping_test_helpers.h"

namespace {

using MappingStreamsBytes = std::vector<unsigned char>;
using Input::KeyboardInputController;
using Input::PadMapping;
using namespace input_test;

MappingStreamsBytes Tagged(const char* tag, std::initializer_list<unsigned char> rest)
{
    MappingStreamsBytes bytes;
    bytes.push_back(static_cast<unsigned char>(std::strlen(tag)));
    for (const char* c = tag; *c; ++c) bytes.push_back(static_cast<unsigned char>(*c));
    for (unsigned char b : rest) bytes.push_back(b);
    return bytes;
}

MappingStreamsBytes PadBytes(const PadMapping& mapping)
{
    BinaryWriter out;
    Input::SavePadMappings(mapping, out);
    return MappingStreamsBytes(out.GetData(), out.GetData() + out.GetDataSize());
}

MappingStreamsBytes KeyboardBytes(const KeyboardInputController& keyboard)
{
    BinaryWriter out;
    keyboard.SaveMappings(out);
    return MappingStreamsBytes(out.GetData(), out.GetData() + out.GetDataSize());
}

// Reads from a heap block of exactly the blob's size, so that a read past the
// end shows up under AddressSanitizer.
template <class Load>
bool LoadExact(const MappingStreamsBytes& bytes, Load load)
{
    std::unique_ptr<char[]> block(new char[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    BinaryReaderChecked in(bytes.empty() ? nullptr : block.get(), static_cast<int>(bytes.size()));
    load(in);
    return !in.mFailed;
}

void LoadPad(PadMapping& mapping, const MappingStreamsBytes& bytes)
{
    LoadExact(bytes, [&](BinaryReader& in) { Input::LoadPadMappings(mapping, in); });
}

const PadList kSample = {
    {Analog(0), Thumb(0, true)},  {Digital(1), Button(0)},  {Dir(1, 4), Trigger(1)},
    {Dir(1, 2), Thumb(3, false)}, {Analog(5), Button(200)},
};

const MappingStreamsBytes kSampleBytes =
    Tagged("SDL2 Controller Mapping", {
                                          0x05, 0x00, 0x00, 0x00,              // count
                                          0x00, 0x00, 0x00, 0x00, 0x01,        // analogue 0, thumb 0 +
                                          0x02, 0x01, 0x02, 0x00,              // digital 1, button 0
                                          0x01, 0x01, 0x04, 0x01, 0x01,        // dir 1 left, trigger 1
                                          0x01, 0x01, 0x02, 0x00, 0x03, 0x00,  // dir 1 down, thumb 3 -
                                          0x00, 0x05, 0x02, 0xC8, 0x01,        // analogue 5, button 200
                                      });

TEST(PadMappingBytes, GoldenForm)
{
    EXPECT_EQ(PadBytes(Make(kSample)), kSampleBytes);
    PadMapping loaded;
    LoadPad(loaded, kSampleBytes);
    EXPECT_EQ(ToList(loaded), kSample);
}

TEST(PadMappingBytes, RoundTrips)
{
    PadMapping split = Make(PadDefaults());
    split.SplitAnalogIntoDirectionals();
    for (const PadMapping& original : {Make(PadDefaults()), split, PadMapping()}) {
        PadMapping loaded = Make({{Digital(9), Button(9)}});
        LoadPad(loaded, PadBytes(original));
        EXPECT_EQ(ToList(loaded), ToList(original));
    }
    // Kinds outside the known ones carry no fields and survive as kinds.
    GIControl odd;
    odd.mType = 9;
    SDLGCControl oddDevice;
    oddDevice.mType = 6;
    PadMapping mapping = Make({{odd, oddDevice}, {Digital(1), Button(1)}});
    const MappingStreamsBytes bytes = PadBytes(mapping);
    EXPECT_EQ(bytes.size(), 1u + 23u + 4u + 2u + 4u);
    PadMapping loaded;
    LoadPad(loaded, bytes);
    EXPECT_EQ(ToList(loaded), ToList(mapping));
}

TEST(PadMappingBytes, LoadingRules)
{
    struct Case {
        const char* name;
        MappingStreamsBytes bytes;
        PadList after;
    };
    const PadList before = {{Digital(9), Button(9)}};
    const Case cases[] = {
        {"another device's tag changes nothing", Tagged("SDL2 Keyboard Mapping", {0, 0, 0, 0}), before},
        {"a tag that is only a prefix changes nothing", Tagged("SDL2 Controller", {0, 0, 0, 0}), before},
        {"count 0 empties the list", Tagged("SDL2 Controller Mapping", {0, 0, 0, 0}), {}},
        {"a repeated game control is dropped",
         Tagged("SDL2 Controller Mapping", {2, 0, 0, 0, 2, 1, 2, 0, 2, 1, 2, 1}),
         {{Digital(1), Button(0)}}},
        {"a repeated device control is dropped",
         Tagged("SDL2 Controller Mapping", {2, 0, 0, 0, 2, 1, 2, 0, 2, 2, 2, 0}),
         {{Digital(1), Button(0)}}},
        {"an overlapping direction is dropped",
         Tagged("SDL2 Controller Mapping", {2, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 8, 2, 3}),
         {{Analog(0), Thumb(0, true)}}},
        {"a positive flag above 1 reads as true",
         Tagged("SDL2 Controller Mapping", {1, 0, 0, 0, 0, 1, 0, 1, 5}),
         {{Analog(1), Thumb(1, true)}}},
        {"a count above the records present is refused", Tagged("SDL2 Controller Mapping", {2, 0, 0, 0, 2, 1, 2, 0}),
         before},
        {"a count far above the bytes left is refused at once",
         Tagged("SDL2 Controller Mapping", {0xFF, 0xFF, 0xFF, 0xFF, 2, 1, 2, 0}), before},
        {"a record cut inside a 7-bit integer is refused",
         Tagged("SDL2 Controller Mapping", {1, 0, 0, 0, 2, 1, 2, 0x80}), before},
        {"empty data changes nothing", {}, before},
        {"a tag length beyond the data changes nothing", {0x7F, 'S', 'D', 'L'}, before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        PadMapping mapping = Make(before);
        LoadPad(mapping, c.bytes);
        EXPECT_EQ(ToList(mapping), c.after);
    }
}

TEST(PadMappingBytes, EveryTruncationIsRefused)
{
    LogCapture log;
    const PadList before = {{Digital(9), Button(9)}};
    for (size_t n = 0; n < kSampleBytes.size(); ++n) {
        SCOPED_TRACE(n);
        PadMapping mapping = Make(before);
        const MappingStreamsBytes cut(kSampleBytes.begin(), kSampleBytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(LoadExact(cut, [&](BinaryReader& in) { Input::LoadPadMappings(mapping, in); }));
        EXPECT_EQ(ToList(mapping), before);
    }
    // The refusals past the tag are logged.
    EXPECT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Lines().back().find("SDL2 Controller Mapping"), std::string::npos);
}

TEST(PadMappingBytes, ReaderStopsAtTheEndOfTheBlob)
{
    // A blob followed by more data: only the records are consumed.
    MappingStreamsBytes bytes = PadBytes(Make(kSample));
    const size_t blobSize = bytes.size();
    bytes.push_back(0xAB);
    std::vector<char> data(bytes.begin(), bytes.end());
    BinaryReaderChecked in(data);
    PadMapping mapping;
    Input::LoadPadMappings(mapping, in);
    EXPECT_FALSE(in.mFailed);
    EXPECT_EQ(in.Offset(), blobSize);
}

using MappingStreamsKeyList = std::vector<std::pair<GIControl, int>>;

MappingStreamsKeyList MappingStreamsKeys(const KeyboardInputController& keyboard)
{
    MappingStreamsKeyList list;
    for (const auto& b : keyboard.GetMappings().mMappings) list.push_back({b.mControl, b.mDevice.mKey});
    return list;
}

bool SameKeys(const MappingStreamsKeyList& a, const MappingStreamsKeyList& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first.mType != b[i].first.mType || !(a[i].first == b[i].first) || a[i].second != b[i].second)
            return false;
    }
    return true;
}

void LoadKeys(KeyboardInputController& keyboard, const MappingStreamsBytes& bytes)
{
    LoadExact(bytes, [&](BinaryReader& in) { keyboard.LoadMappings(in); });
}

TEST(KeyboardMappingBytes, GoldenDefaults)
{
    KeyboardInputController keyboard(0);
    const MappingStreamsBytes expected =
        Tagged("SDL2 Keyboard Mapping", {
                                            16, 0,  0,    0,           // count
                                            1,  0,  4,    0xA6, 0x01,  // "Move Left": Left arrow 166
                                            1,  0,  8,    0xA7, 0x01,  // "Move Right": 167
                                            1,  0,  1,    0xA5, 0x01,  // "Look Up": 165
                                            1,  0,  2,    0xA8, 0x01,  // "Crouch": 168
                                            2,  2,  0x99, 0x01,        // "Quick Attack": Left Ctrl 153
                                            2,  1,  32,                // "Jump": Space
                                            2,  3,  122,               // "Gun Attack": Z
                                            2,  0,  0x95, 0x01,        // "Heavy Attack": Left Shift 149
                                            2,  4,  13,                // "Grenade": Return
                                            2,  6,  0x96, 0x01,        // "Pounce": Right Shift 150
                                            2,  5,  0x9B, 0x01,        // "Block": Tab 155
                                            2,  7,  0x9A, 0x01,        // "Grapple": Right Ctrl 154
                                            2,  8,  124,               // "Previous Gun": 1
                                            2,  11, 127,               // "Next Weapon": 4
                                            2,  9,  125,               // "Next Gun": 2
                                            2,  10, 126,               // "Previous Weapon": 3
                                        });
    EXPECT_EQ(KeyboardBytes(keyboard), expected);
}

TEST(KeyboardMappingBytes, RoundTripAndLoadingRules)
{
    KeyboardInputController source(0);
    source.GetMappings().AddMapping(Digital(1), {'x'});
    source.GetMappings().AddMapping(Analog(2), {200});
    GIControl odd;
    odd.mType = 3;
    source.GetMappings().AddMapping(odd, {0});
    const MappingStreamsBytes bytes = KeyboardBytes(source);

    KeyboardInputController target(0);
    target.GetMappings().Clear();
    LoadKeys(target, bytes);
    EXPECT_TRUE(SameKeys(MappingStreamsKeys(target), MappingStreamsKeys(source)));

    struct Case {
        const char* name;
        MappingStreamsBytes bytes;
        MappingStreamsKeyList after;
    };
    const MappingStreamsKeyList before = MappingStreamsKeys(KeyboardInputController(0));
    const Case cases[] = {
        {"a pad's bytes change nothing", Tagged("SDL2 Controller Mapping", {0, 0, 0, 0}), before},
        {"count 0 leaves no bindings", Tagged("SDL2 Keyboard Mapping", {0, 0, 0, 0}), {}},
        {"the first of two bindings of one key wins",
         Tagged("SDL2 Keyboard Mapping", {2, 0, 0, 0, 2, 1, 32, 2, 2, 32}),
         {{Digital(1), 32}}},
        {"an analogue channel after its direction is dropped",
         Tagged("SDL2 Keyboard Mapping", {2, 0, 0, 0, 1, 0, 4, 97, 0, 0, 98}),
         {{Dir(0, 4), 97}}},
        {"a truncated record is refused", Tagged("SDL2 Keyboard Mapping", {1, 0, 0, 0, 2, 1}), before},
        {"an oversized count is refused", Tagged("SDL2 Keyboard Mapping", {0, 0, 0, 0x80, 2, 1, 32}), before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        KeyboardInputController keyboard(0);
        LoadKeys(keyboard, c.bytes);
        EXPECT_TRUE(SameKeys(MappingStreamsKeys(keyboard), c.after));
    }

    LogCapture log;
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        KeyboardInputController keyboard(0);
        const MappingStreamsBytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        LoadKeys(keyboard, cut);
        EXPECT_TRUE(SameKeys(MappingStreamsKeys(keyboard), before));
    }
}

}  // namespace
