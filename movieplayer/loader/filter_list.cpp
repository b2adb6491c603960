#include "movieplayer/loader/filter_list.h"

#include "movieplayer/loader/stream.h"

namespace {

// Fixed parts of the kinds, in bytes after the kind byte.
constexpr unsigned DropShadowSize = 23, BlurSize = 9, GlowSize = 15, BevelSize = 27, ColorMatrixSize = 80;
// The gradient kinds: a colour count, count colours and ratios, then this.
constexpr unsigned GradientTailSize = 19;
// Convolution: two sizes, divisor and bias, the matrix, a colour and flags.
constexpr unsigned ConvolutionHeadSize = 10, ConvolutionTailSize = 5;

bool SkipFilterBytes(GMvStream* stream, uint64_t count)
{
    if (stream->GetTagBytesLeft() < count) return false;
    stream->SetPosition(int(stream->Tell() + int64_t(count)));
    return true;
}

}  // namespace

int GMv_LoadFilters(GMvStream* stream, GMvFilterDesc* descs, unsigned max)
{
    stream->Align();
    if (stream->GetTagBytesLeft() < 1) {
        stream->LogError("Error: filter list cut short\n");
        return -1;
    }
    const unsigned count = stream->ReadU8();
    unsigned kept = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (stream->GetTagBytesLeft() < 1) {
            stream->LogError("Error: filter list cut short at filter %u of %u\n", i, count);
            return -1;
        }
        const unsigned kind = stream->ReadU8();
        const unsigned left = stream->GetTagBytesLeft();
        uint64_t size = 0;
        switch (kind) {
            case 0: size = DropShadowSize; break;
            case 1: size = BlurSize; break;
            case 2: size = GlowSize; break;
            case 3: size = BevelSize; break;
            case 6: size = ColorMatrixSize; break;
            case 4:
            case 7:
            case 5: {
                // Variable kinds: their counts come first, then the rest.
                const unsigned head = kind == 5 ? 2 : 1;
                if (left < head) {
                    size = uint64_t(left) + 1;
                    break;
                }
                uint64_t rest = 0;
                if (kind == 5) {
                    const unsigned mx = stream->ReadU8(), my = stream->ReadU8();
                    rest = ConvolutionHeadSize - 2 + uint64_t(mx) * my * 4 + ConvolutionTailSize;
                } else {
                    rest = uint64_t(stream->ReadU8()) * 5 + GradientTailSize;
                }
                if (!SkipFilterBytes(stream, rest)) {
                    size = uint64_t(left) + 1;
                    break;
                }
                continue;
            }
            default:
                stream->LogError("Error: filter list holds unknown filter kind %u\n", kind);
                return -1;
        }
        if (size == 0 || left < size) {
            stream->LogError("Error: filter %u of kind %u runs past its tag\n", i, kind);
            return -1;
        }
        if (kind > 2 || kept >= max) {
            SkipFilterBytes(stream, size);
            continue;
        }
        GMvFilterDesc& d = descs[kept++];
        d = GMvFilterDesc();
        d.FilterKind = uint8_t(kind);
        if (kind != 1) d.Color = stream->ReadU32();
        d.BlurX = stream->ReadU32();
        d.BlurY = stream->ReadU32();
        if (kind == 0) {
            d.Angle = stream->ReadU32();
            d.Distance = stream->ReadU32();
        }
        if (kind != 1) d.Strength = stream->ReadU16();
        d.Flags = stream->ReadU8();
    }
    return int(kept);
}
