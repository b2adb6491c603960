#include "movieplayer/loader/place_object.h"

#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/stream_context.h"

unsigned GMvPlaceObject::ComputeDataSize(GMvStream* stream)
{
    return stream->GetTagBytesLeft();
}

void GMvPlaceObject::CheckForCxForm(unsigned size)
{
    HasCxForm = false;
    if (size <= 4 || !pData) return;
    // The matrix is a bit record: its length comes from its field widths.
    GMvStreamContext context(pData + 4, size - 4);
    GMatrix2D matrix;
    context.ReadMatrix(&matrix);
    context.Align();
    HasCxForm = context.CurByteIndex < size - 4;
}

unsigned GMvPlaceObject2::ComputeDataSize(GMvStream* stream, unsigned)
{
    return stream->GetTagBytesLeft();
}

bool GMvPlaceObject2::HasEventHandlers(GMvStream* stream)
{
    if (stream->GetTagBytesLeft() == 0) return false;
    const int position = stream->Tell();
    const uint8_t flags = stream->ReadU8();
    stream->SetPosition(position);
    return (flags & 0x80) != 0;
}

void GMvPlaceObject2::RestructureForEventHandlers(uint8_t*) {}

unsigned GMvPlaceObject3::ComputeDataSize(GMvStream* stream)
{
    return stream->GetTagBytesLeft();
}

void GMvRemoveObject::Read(GMvLoadProcess* process)
{
    GMvStream* stream = process->GetStream();
    Id = stream->ReadU16();
    Depth = stream->ReadU16();
}

void GMvRemoveObject2::Read(GMvLoadProcess* process)
{
    Depth = process->GetStream()->ReadU16();
}

void GMvSetBackgroundColor::Read(GMvLoadProcess* process)
{
    GMvStream* stream = process->GetStream();
    stream->ReadRgb(&Color);
    stream->LogParse("  SetBackgroundColor: (%d %d %d)\n", int(Color.GetRed()), int(Color.GetGreen()),
                     int(Color.GetBlue()));
}
