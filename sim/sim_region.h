#pragma once

#include <cstdint>

#include "foundation/maths.h"
#include "foundation/serializer.h"

class BinaryReader;
class LuaObject;

// A simple shape in world space for region triggers, actions, checkpoints and
// region conditions.
class SimRegion : public cSerializerAble {
public:
    enum eType : uint32_t { TYPE_NONE = 0, TYPE_POINT = 1, TYPE_RECTANGLE = 2, TYPE_CIRCLE = 3 };

    SimRegion() = default;
    SimRegion(const SimRegion&) = default;
    SimRegion& operator=(const SimRegion&) = default;
    ~SimRegion() override = default;

    void MakePoint(const Vect2& point);
    // `corner` is the lower corner (minimum x and y).
    void MakeRectangle(const Vect2& corner, const Vect2& size);
    void MakeCircle(const Vect2& centre, float radius);
    // "Type" 1 point, 2 rectangle, 3 circle with "Position", "Size" and
    // "Radius"; any other type gives an empty region.
    void MakeFromLua(LuaObject& table);
    // A signed 32-bit type, the point and the size: 20 bytes. False, with a
    // log line and an empty region, when the reader runs out.
    bool MakeFromBinary(BinaryReader& in);
    bool Intersects(const Vect2& point) const;
    void Serialize(Serializer& s) override;

    uint32_t m_type = TYPE_NONE;
    Vect2 m_point;
    Vect2 m_size;
};
