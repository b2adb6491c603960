#include "movieplayer/audio/swf_sound_data.h"

#include <cstring>

#include "movieplayer/audio/adpcm.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream.h"

const unsigned GMv_SoundRates[4] = {5512, 11025, 22050, 44100};

namespace {

enum SoundFormat : unsigned { Format_Native = 0, Format_Adpcm = 1, Format_Mp3 = 2, Format_LittleEndian = 3 };

GSoundData* NewData(GMvLoadProcess* process, unsigned flags, unsigned rate, unsigned count, unsigned size, int id)
{
    GSoundData* data = new (std::nothrow) GSoundData(flags, rate, count, size);
    if (data && (size == 0 || data->GetData())) return data;
    if (data) data->Release();
    process->LogError("Error: DefineSound %d: no memory for %u bytes of sound data\n", id, size);
    return nullptr;
}

}  // namespace

GSoundData* GMv_ReadSoundData(GMvLoadProcess* process, int soundId)
{
    GMvStream* in = process->GetStream();
    const unsigned format = in->ReadUInt(4);
    const unsigned rate = GMv_SoundRates[in->ReadUInt(2)];
    const bool wide = in->ReadUInt(1) != 0;
    const bool stereo = in->ReadUInt(1) != 0;
    unsigned count = in->ReadU32();
    unsigned flags = (wide ? GSoundDataBase::Sample_16 : GSoundDataBase::Sample_8) |
                     (stereo ? GSoundDataBase::Sample_Stereo : 0u);

    if (format == Format_Adpcm) {
        flags |= GSoundDataBase::Sample_Raw;
        const int codeBits = int(in->ReadUInt(2)) + 2;
        process->LogParse("define sound: ch=%d, format=%d, rate=%d, 16=%d, stereo=%d, ct=%d\n", soundId,
                          int(format), int(rate), int(wide), int(stereo), int(count));
        // The output is sized from the count, so the count may ask for no
        // more than the tag holds.
        const uint64_t bits = uint64_t(in->GetUnusedBits()) + uint64_t(GMv_BytesLeftInTag(in)) * 8;
        unsigned bounded = GMv_AdpcmSamplesInBits(codeBits, bits, stereo);
        if (bounded > GMv_MaxAdpcmSamples) bounded = GMv_MaxAdpcmSamples;
        if (count > bounded) {
            process->LogWarning("Warning: DefineSound %d claims %u ADPCM samples; the tag holds %u\n", soundId,
                                count, bounded);
            count = bounded;
        }
        GSoundData* data = NewData(process, flags, rate, count, count * (stereo ? 4u : 2u), soundId);
        if (data && count) GMv_AdpcmExpand(data->GetData(), in, codeBits, count, stereo);
        return data;
    }

    unsigned seekSample = 0;
    if (format == Format_Mp3) {
        flags |= GSoundDataBase::Sample_MP3;
        seekSample = in->ReadU16();
    } else if (format == Format_Native || format == Format_LittleEndian) {
        flags |= GSoundDataBase::Sample_Raw;
    }
    process->LogParse("define sound: ch=%d, format=%d, rate=%d, 16=%d, stereo=%d, ct=%d\n", soundId, int(format),
                      int(rate), int(wide), int(stereo), int(count));

    const unsigned size = GMv_BytesLeftInTag(in);
    GSoundData* data = NewData(process, flags, rate, count, size, soundId);
    if (!data) return nullptr;
    data->SetSeekSample(seekSample);
    uint8_t* bytes = data->GetData();
    if (size) in->ReadToBuffer(bytes, size);
    if (wide) {
        // Little-endian words to machine order; an odd last byte stays as it came.
        for (unsigned i = 0; i + 1 < size; i += 2) {
            const uint16_t v = uint16_t(bytes[i] | (bytes[i + 1] << 8));
            std::memcpy(bytes + i, &v, 2);
        }
    } else if (format == Format_Native || format == Format_LittleEndian) {
        // Unsigned 8-bit samples become signed.
        for (unsigned i = 0; i < size; ++i) bytes[i] = uint8_t(bytes[i] + 0x80);
    }
    return data;
}
