#pragma once

// The primitive records shared by the file stream and the memory bit reader;
// Reader has Align, ReadUInt and ReadSInt.

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"

namespace GMvStreamRecords {

// Scale and rotate terms are 16.16 fixed point; the translation is in twips
// and present only when its width is not 0.
template <class Reader>
void ReadMatrix(Reader& r, GMatrix2D* m)
{
    r.Align();
    m->SetIdentity();
    if (r.ReadUInt(1)) {
        const int n = int(r.ReadUInt(5));
        m->M[0][0] = float(r.ReadSInt(n)) * (1.0f / 65536.0f);
        m->M[1][1] = float(r.ReadSInt(n)) * (1.0f / 65536.0f);
    }
    if (r.ReadUInt(1)) {
        const int n = int(r.ReadUInt(5));
        m->M[1][0] = float(r.ReadSInt(n)) * (1.0f / 65536.0f);
        m->M[0][1] = float(r.ReadSInt(n)) * (1.0f / 65536.0f);
    }
    const int n = int(r.ReadUInt(5));
    if (n > 0) {
        m->M[0][2] = float(r.ReadSInt(n));
        m->M[1][2] = float(r.ReadSInt(n));
    }
}

// Multipliers are 8.8 fixed point, addends plain colour units. Without alpha
// terms the alpha row stays the identity.
template <class Reader>
void ReadCxform(Reader& r, GRenderer::Cxform* cx, bool withAlpha)
{
    r.Align();
    const bool hasAdd = r.ReadUInt(1) != 0;
    const bool hasMult = r.ReadUInt(1) != 0;
    const int n = int(r.ReadUInt(4));
    const int channels = withAlpha ? 4 : 3;
    cx->SetIdentity();
    if (hasMult)
        for (int i = 0; i < channels; ++i) cx->M[i][0] = float(r.ReadSInt(n)) * (1.0f / 256.0f);
    if (hasAdd)
        for (int i = 0; i < channels; ++i) cx->M[i][1] = float(r.ReadSInt(n));
}

}  // namespace GMvStreamRecords
