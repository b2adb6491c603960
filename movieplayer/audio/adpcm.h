#pragma once

// The ADPCM of movie sound: 4096-sample blocks, each opening with a 16-bit
// sample and a 6-bit step index per channel, then one 2- to 5-bit code per
// sample and channel, in one continuous bit string. Expanded to signed
// 16-bit PCM (machine order, stereo interleaved) when a movie loads.

#include <cstddef>
#include <cstdint>

class GMvStream;

extern const int32_t GMv_SoundStepSize[89];
extern const int GMv_IndexUpdateTable2bits[2];
extern const int GMv_IndexUpdateTable3bits[4];
extern const int GMv_IndexUpdateTable4bits[8];
extern const int GMv_IndexUpdateTable5bits[16];

enum : unsigned { GMv_AdpcmBlockSamples = 4096 };

// Reads a bit string most significant bit first from a block of bytes,
// starting a given number of bits into its first byte; past the block's end
// it reads zero bits, never memory beyond it.
class GMvAdpcmBitReader {
public:
    GMvAdpcmBitReader(const uint8_t* data, size_t size, unsigned firstBit = 0) : pData(data), pEnd(data + size)
    {
        Refill();
        Skip(firstBit);
    }

    // n from 0 to 32.
    uint32_t Read(unsigned n)
    {
        if (n == 0) return 0;
        if (Count < int(n)) Refill();
        const uint32_t v = uint32_t(Bits >> (64 - n));
        Bits <<= n;
        Count -= int(n);
        return v;
    }
    int32_t ReadSigned(unsigned n)
    {
        const uint32_t v = Read(n);
        if (n == 0 || n >= 32) return int32_t(v);
        return (v & (1u << (n - 1))) ? int32_t(v | (~0u << n)) : int32_t(v);
    }
    void Skip(unsigned n)
    {
        while (n > 0) {
            const unsigned step = n > 24 ? 24 : n;
            Read(step);
            n -= step;
        }
    }

private:
    // Tops the buffer up to at least 57 bits; zeros once the data has ended.
    void Refill()
    {
        if (pEnd - pData >= 8) {
            // Eight bytes at once, of which the whole bytes that fit are kept.
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i) word = (word << 8) | pData[i];
            Bits |= word >> Count;
            pData += (63 - Count) >> 3;
            Count |= 56;
            return;
        }
        while (Count <= 56) {
            const uint64_t byte = pData < pEnd ? *pData++ : 0;
            Bits |= byte << (56 - Count);
            Count += 8;
        }
    }

    const uint8_t* pData;
    const uint8_t* pEnd;
    uint64_t Bits = 0;  // unread bits, left-aligned
    int Count = 0;
};

// Bits that count samples per channel of ADPCM with n-bit codes take.
uint64_t GMv_AdpcmBitCount(int codeBits, unsigned sampleCount, bool stereo);
// The most samples per channel whose bits all lie within the given bits.
unsigned GMv_AdpcmSamplesInBits(int codeBits, uint64_t bits, bool stereo);

// Decodes count samples per channel into output (count x 2 bytes mono, x 4
// stereo). Code sizes outside 2 to 5 give silence.
void GMv_AdpcmDecode(uint8_t* output, GMvAdpcmBitReader& bits, int codeBits, unsigned sampleCount, bool stereo);

// Decodes from the stream's bit position on. The data ends where the open
// tag ends (or the stream's data, without a tag): beyond it the decoder reads
// zero bits. The stream is left after the bytes the samples took.
void GMv_AdpcmExpand(uint8_t* output, GMvStream* stream, int codeBits, unsigned sampleCount, bool stereo);
