#include "movieplayer/audio/adpcm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "movieplayer/loader/stream.h"

constexpr int32_t GMv_SoundStepSize[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
constexpr int GMv_IndexUpdateTable2bits[2] = {-1, 2};
constexpr int GMv_IndexUpdateTable3bits[4] = {-1, -1, 2, 4};
constexpr int GMv_IndexUpdateTable4bits[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int GMv_IndexUpdateTable5bits[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};

namespace {

constexpr unsigned HeaderBits = 22;  // SB[16] sample, UB[6] index

template <int N>
constexpr const int* IndexTable()
{
    if constexpr (N == 2) return GMv_IndexUpdateTable2bits;
    if constexpr (N == 3) return GMv_IndexUpdateTable3bits;
    if constexpr (N == 4) return GMv_IndexUpdateTable4bits;
    return GMv_IndexUpdateTable5bits;
}

inline void Put(uint8_t*& out, int sample)
{
    const int16_t v = int16_t(sample);
    std::memcpy(out, &v, 2);
    out += 2;
}

// What each n-bit code does at each step index, worked out once: the signed
// change to the sample times 128 plus the next index. A code then costs one
// load instead of two loads, a multiply and the index's clamp.
template <int N>
struct StepTable {
    int32_t Entry[89][1 << N] = {};

    constexpr StepTable()
    {
        constexpr unsigned Magnitude = (1u << (N - 1)) - 1;
        constexpr unsigned SignBit = 1u << (N - 1);
        for (int index = 0; index < 89; ++index)
            for (unsigned code = 0; code < (1u << N); ++code) {
                const unsigned m = code & Magnitude;
                const int delta = int((2 * m + 1) * unsigned(GMv_SoundStepSize[index])) >> (N - 1);
                const int next = std::clamp(index + IndexTable<N>()[m], 0, 88);
                Entry[index][code] = ((code & SignBit) ? -delta : delta) * 128 + next;
            }
    }
};

template <int N>
constexpr StepTable<N> Steps{};

// One code of one channel.
template <int N>
inline void Step(unsigned code, int& sample, int& index)
{
    const int32_t e = Steps<N>.Entry[index][code];
    sample = std::clamp(sample + (e >> 7), -32768, 32767);
    index = e & 127;
}

// Each code size has its own loop, so the inner loop reads a fixed width.
template <int N>
void DecodeN(uint8_t* out, GMvAdpcmBitReader& reader, unsigned count, bool stereo)
{
    // A local reader stays in registers: the output bytes could alias it.
    GMvAdpcmBitReader bits = reader;
    while (count > 0) {
        const unsigned block = std::min(count, unsigned(GMv_AdpcmBlockSamples));
        count -= block;
        int left = bits.ReadSigned(16);
        int leftIndex = int(bits.Read(6));
        if (stereo) {
            int right = bits.ReadSigned(16);
            int rightIndex = int(bits.Read(6));
            Put(out, left);
            Put(out, right);
            for (unsigned k = 1; k < block; ++k) {
                const unsigned pair = bits.Read(2 * N);
                Step<N>(pair >> N, left, leftIndex);
                Step<N>(pair & ((1u << N) - 1), right, rightIndex);
                Put(out, left);
                Put(out, right);
            }
        } else {
            Put(out, left);
            for (unsigned k = 1; k < block; ++k) {
                Step<N>(bits.Read(N), left, leftIndex);
                Put(out, left);
            }
        }
    }
    reader = bits;
}

}  // namespace

uint64_t GMv_AdpcmBitCount(int codeBits, unsigned sampleCount, bool stereo)
{
    if (codeBits < 2 || codeBits > 5) return 0;
    const uint64_t blocks = (uint64_t(sampleCount) + GMv_AdpcmBlockSamples - 1) / GMv_AdpcmBlockSamples;
    const uint64_t perChannel = HeaderBits * blocks + uint64_t(codeBits) * (sampleCount - blocks);
    return perChannel * (stereo ? 2 : 1);
}

unsigned GMv_AdpcmSamplesInBits(int codeBits, uint64_t bits, bool stereo)
{
    if (codeBits < 2 || codeBits > 5) return 0;
    const uint64_t channels = stereo ? 2 : 1;
    const uint64_t blockBits = channels * (HeaderBits + uint64_t(codeBits) * (GMv_AdpcmBlockSamples - 1));
    const uint64_t full = bits / blockBits;
    const uint64_t rest = bits - full * blockBits;
    uint64_t count = full * GMv_AdpcmBlockSamples;
    if (rest >= channels * HeaderBits) count += 1 + (rest - channels * HeaderBits) / (channels * codeBits);
    return unsigned(std::min<uint64_t>(count, 0xFFFFFFFFu));
}

void GMv_AdpcmDecode(uint8_t* output, GMvAdpcmBitReader& bits, int codeBits, unsigned sampleCount, bool stereo)
{
    switch (codeBits) {
        case 2:
            DecodeN<2>(output, bits, sampleCount, stereo);
            break;
        case 3:
            DecodeN<3>(output, bits, sampleCount, stereo);
            break;
        case 4:
            DecodeN<4>(output, bits, sampleCount, stereo);
            break;
        case 5:
            DecodeN<5>(output, bits, sampleCount, stereo);
            break;
        default:
            std::memset(output, 0, size_t(sampleCount) * (stereo ? 4 : 2));
            break;
    }
}


void GMv_AdpcmExpand(uint8_t* output, GMvStream* stream, int codeBits, unsigned sampleCount, bool stereo)
{
    const unsigned lead = unsigned(stream->GetUnusedBits());
    const uint8_t leadByte = uint8_t(stream->ReadUInt(int(lead)));
    const uint64_t need = GMv_AdpcmBitCount(codeBits, sampleCount, stereo);
    const uint64_t needBytes = need > lead ? (need - lead + 7) / 8 : 0;
    const unsigned take = unsigned(std::min<uint64_t>(needBytes, stream->GetTagBytesLeft()));
    // The bits of the partly read byte go first, in the low bits of a byte of their own.
    std::vector<uint8_t> buffer(size_t(take) + 1);
    buffer[0] = leadByte;
    if (take) stream->ReadToBuffer(buffer.data() + 1, take);
    GMvAdpcmBitReader bits(buffer.data(), buffer.size(), 8 - lead);
    GMv_AdpcmDecode(output, bits, codeBits, sampleCount, stereo);
}
