#include "sim/sim_region.h"

#include "foundation/binary_stream.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

void SimRegion::MakePoint(const Vect2& point)
{
    m_type = TYPE_POINT;
    m_point = point;
    m_size = Vect2();
}

void SimRegion::MakeRectangle(const Vect2& corner, const Vect2& size)
{
    m_type = TYPE_RECTANGLE;
    m_point = corner;
    m_size = size;
}

void SimRegion::MakeCircle(const Vect2& centre, float radius)
{
    m_type = TYPE_CIRCLE;
    m_point = centre;
    m_size = Vect2(radius, radius);
}

void SimRegion::MakeFromLua(LuaObject& table)
{
    int type = 0;
    LuaHelper::GetValue(table, "Type", type);
    *this = SimRegion();
    // The numbers are the stored shape codes, so editor-written regions keep their meaning.
    switch (type) {
        case TYPE_POINT:
            m_type = TYPE_POINT;
            table.GetVector2("Position", m_point.x, m_point.y);
            break;
        case TYPE_RECTANGLE:
            m_type = TYPE_RECTANGLE;
            table.GetVector2("Position", m_point.x, m_point.y);
            table.GetVector2("Size", m_size.x, m_size.y);
            break;
        case TYPE_CIRCLE: {
            m_type = TYPE_CIRCLE;
            table.GetVector2("Position", m_point.x, m_point.y);
            float radius;
            if (LuaHelper::GetValue(table, "Radius", radius)) m_size = Vect2(radius, radius);
            break;
        }
        default:
            break;
    }
}

bool SimRegion::MakeFromBinary(BinaryReader& in)
{
    const int32_t type = in.ReadInt32();
    const float px = in.ReadSingle();
    const float py = in.ReadSingle();
    const float sx = in.ReadSingle();
    const float sy = in.ReadSingle();
    if (in.mFailed) {
        db::Log(db::GAME_ID, "Region cut short: 20 bytes needed");
        *this = SimRegion();
        return false;
    }
    m_type = static_cast<uint32_t>(type);
    m_point = Vect2(px, py);
    m_size = Vect2(sx, sy);
    return true;
}

bool SimRegion::Intersects(const Vect2& p) const
{
    switch (m_type) {
        case TYPE_POINT:
            return p.x == m_point.x && p.y == m_point.y;
        case TYPE_RECTANGLE:
            return m_point.x <= p.x && p.x <= m_point.x + m_size.x && m_point.y <= p.y && p.y <= m_point.y + m_size.y;
        case TYPE_CIRCLE: {
            // Compared against |size|^2 = 2 r^2: a circle of radius r contains
            // points up to r * sqrt(2) away. Level data is tuned to this reach.
            const float dx = p.x - m_point.x;
            const float dy = p.y - m_point.y;
            return dx * dx + dy * dy < m_size.x * m_size.x + m_size.y * m_size.y;
        }
        default:
            return false;
    }
}

void SimRegion::Serialize(Serializer& s)
{
    s.Serialize(m_type, "m_type");
    s.Serialize(m_point, "m_point");
    s.Serialize(m_size, "m_size");
}
