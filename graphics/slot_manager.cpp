#include "graphics/slot_manager.h"

BaseVertexBuffer::BaseVertexBuffer(unsigned value, unsigned descriptionIndex,
                                   Manager<VertexDescription>* descriptions)
    : mValue(value)
{
    if (descriptions && descriptionIndex < descriptions->GetSlotCount()) {
        mDescriptionIndex = int(descriptionIndex);
        mDescriptions = descriptions;
        descriptions->AddRef(descriptionIndex);
    }
}

BaseVertexBuffer::~BaseVertexBuffer()
{
    if (mDescriptions && mDescriptionIndex >= 0) mDescriptions->Release(unsigned(mDescriptionIndex));
}
