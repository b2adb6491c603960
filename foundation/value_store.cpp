#include "foundation/value_store.h"

#include <algorithm>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/string_builder.h"

const cVariant cVariant::VARNULL;
const TagSet TagSet::kEmptyTags;

// --- cVariant -------------------------------------------------------------------

void cVariant::SetNumber(float number)
{
    mValue = Value();
    mValue.mNumber = number;
    mType = TYPE_NUMBER;
}

void cVariant::SetVect(const Vect2& vect)
{
    mValue.mVect = vect;
    mType = TYPE_VECTOR;
}

void cVariant::SetBool(bool value)
{
    mValue = Value();
    mValue.mBool = value;
    mType = TYPE_BOOL;
}

void cVariant::SetInteger(uint32_t integer)
{
    mValue = Value();
    mValue.mInteger = integer;
    mType = TYPE_INTEGER;
}

void cVariant::SetNull()
{
    mValue = Value();
    mType = TYPE_NULL;
}

void cVariant::Serialize(Serializer& s)
{
    s.PushMeta("cVariant");
    eType type = mType;
    s.Serialize(type, "mType");
    if (s.IsReading()) {
        if (s.Failed()) type = TYPE_NULL;
        if (type < TYPE_NUMBER || type > TYPE_NULL) {
            db::Log(db::GAME_ID, "cVariant: unknown kind %d read as null", int(type));
            s.GetReader().Fail();
            type = TYPE_NULL;
        }
        if (type != mType && type != TYPE_INTEGER) mValue = Value();
        mType = type;
    }
    switch (mType) {
        case TYPE_NUMBER:
            s.Serialize(mValue.mNumber, "mValue.mNumber");
            break;
        case TYPE_VECTOR: {
            // Stored as a two-element float array.
            float xy[2] = {mValue.mVect.x, mValue.mVect.y};
            s.Serialize(xy, "mValue.mVect");
            mValue.mVect = Vect2(xy[0], xy[1]);
            break;
        }
        case TYPE_BOOL:
            s.Serialize(mValue.mBool, "mValue.mBool");
            break;
        default:
            // An integer or null variant is its kind alone.
            break;
    }
    s.PopMeta();
}

// --- cValStore ------------------------------------------------------------------

bool cValStore::CheckForTag(unsigned, unsigned, bool& result) const
{
    result = false;
    return false;
}

bool cValStore::GetValue(unsigned, cVariant& value) const
{
    value = cVariant::VARNULL;
    return false;
}

bool cValStore::SetValue(unsigned, const cVariant&)
{
    return false;
}

bool cValStore::GetVect(unsigned key, Vect2& out) const
{
    cVariant value;
    if (!GetValue(key, value) || value.GetType() != cVariant::TYPE_VECTOR) return false;
    out = value.GetVect();
    return true;
}

bool cValStore::GetInteger(unsigned key, uint32_t& out) const
{
    cVariant value;
    if (!GetValue(key, value) || value.GetType() != cVariant::TYPE_INTEGER) return false;
    out = value.GetInteger();
    return true;
}

// --- TagSet ------------------------------------------------------------------------

TagSet& TagSet::operator=(const std::vector<unsigned>& tags)
{
    m_tags = tags;
    return *this;
}

bool TagSet::Contains(unsigned tag) const
{
    return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
}

void TagSet::AddTag(unsigned tag)
{
    if (!Contains(tag)) m_tags.push_back(tag);
}

void TagSet::AddTags(const TagSet& other)
{
    for (unsigned tag : other.m_tags) AddTag(tag);
}

bool TagSet::ContainsAllTags(const std::vector<unsigned>& tags) const
{
    for (unsigned tag : tags) {
        if (!Contains(tag)) return false;
    }
    return true;
}

bool TagSet::ContainsAnyTags(const std::vector<unsigned>& tags) const
{
    for (unsigned tag : tags) {
        if (Contains(tag)) return true;
    }
    return false;
}

bool TagSet::LoadFromString(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (i < n) {
        while (i < n && separator(text[i])) ++i;
        size_t start = i;
        while (i < n && !separator(text[i])) ++i;
        if (i > start) {
            AddTag(Util::HashI(text.substr(start, i - start).c_str()));
        }
    }
    return true;
}

bool TagSet::Load(BinaryReader& in)
{
    int32_t count = in.ReadInt32();
    m_tags.clear();
    if (count < 0) {
        db::Log(db::GAME_ID, "TagSet: negative tag count %d", count);
        in.Fail();
        return false;
    }
    if (!in.CheckCount(uint32_t(count), 4)) return false;
    m_tags.resize(size_t(count));
    for (unsigned& tag : m_tags) tag = in.ReadUInt32();
    if (in.mFailed) {
        m_tags.clear();
        return false;
    }
    return true;
}

void TagSet::Serialize(Serializer& s)
{
    s.PushMeta("SimTags");
    s.Serialize(m_tags, "m_tags");
    s.PopMeta();
}

void TagSet::GetStringRepresentation(cStringBuilder& out) const
{
    for (unsigned tag : m_tags) out << EscapedHtml(Util::LookUpHash(tag)) << " ";
}
