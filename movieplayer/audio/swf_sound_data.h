#pragma once

#include "movieplayer/sound/sound_data.h"

class GMvLoadProcess;

// The rates a 2-bit rate code stands for.
extern const unsigned GMv_SoundRates[4];

// Samples per channel an embedded ADPCM sound may expand to: 16M, about six
// minutes at 44.1 kHz (64 MiB of stereo PCM).
enum : unsigned { GMv_MaxAdpcmSamples = 1u << 24 };

// Reads the DefineSound fields after the id from the process's stream into
// new sound data (count 1, the caller's): uncompressed samples copied (8-bit
// made signed), ADPCM expanded to 16-bit PCM, MP3 and other formats kept as
// they stand. No sound claims more samples than its data holds: an ADPCM
// sound keeps only the samples whose bits lie in the tag (at most
// GMv_MaxAdpcmSamples), an uncompressed one those its bytes hold, an MP3 one
// those of its whole frames; a larger claim is cut with a warning.
// Null, after an error line, when the buffer cannot be had.
GSoundData* GMv_ReadSoundData(GMvLoadProcess* process, int soundId);

// Samples per channel in the whole MP3 frames of data, walked by their
// headers (bytes between frames are skipped; free-format frames end the walk).
unsigned GMv_Mp3SampleCount(const uint8_t* data, unsigned size);
