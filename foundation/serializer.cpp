#include "foundation/serializer.h"

#include <algorithm>
#include <cstring>

#include "foundation/file_util.h"
#include "foundation/hash.h"

// --- SerializerMetaData ----------------------------------------------------------

std::string SerializerMetaData::MetaData::Name() const
{
    return std::string(mName, strnlen(mName, kNameLength));
}

void SerializerMetaData::PushMetaData(const char* name, unsigned offset, MetaData::Type type)
{
    MetaData record;
    if (name) std::memcpy(record.mName, name, strnlen(name, MetaData::kNameLength));
    record.mOffset = offset;
    record.mParent = mCurrent;
    record.mType = type;
    mRecords.push_back(std::move(record));
    uint32_t index = uint32_t(mRecords.size() - 1);
    if (mCurrent < 0)
        mRoot.mChildren.push_back(index);
    else
        mRecords[size_t(mCurrent)].mChildren.push_back(index);
    mCurrent = int32_t(index);
}

void SerializerMetaData::PopMetaData(unsigned endOffset)
{
    // An unmatched close is a coding error; ignore it rather than index -1.
    if (mCurrent < 0) return;
    MetaData& record = mRecords[size_t(mCurrent)];
    record.mSize = endOffset - record.mOffset;
    mCurrent = record.mParent;
}

void SerializerMetaData::Clear()
{
    mRecords.clear();
    mRoot = MetaData();
    mCurrent = -1;
}

void SerializerMetaData::Copy(const SerializerMetaData& other)
{
    mRecords = other.mRecords;
    mRoot = other.mRoot;
    mCurrent = other.mCurrent;
}

SerializerMetaData::Iterator SerializerMetaData::BeginIterator(const char* data) const
{
    if (mRecords.empty() || mRoot.mChildren.empty()) return Iterator(data, this, nullptr);
    return Iterator(data, this, &mRecords[mRoot.mChildren.front()]);
}

const std::vector<uint32_t>& SerializerMetaData::SiblingsOf(const MetaData& record) const
{
    if (record.mParent < 0) return mRoot.mChildren;
    return mRecords[size_t(record.mParent)].mChildren;
}

SerializerMetaData::Iterator::Iterator(const char* data, const SerializerMetaData* meta, const MetaData* record)
    : mRecord(record), mMeta(meta), mData(data)
{
    mValue[0] = 0;
}

SerializerMetaData::Iterator SerializerMetaData::Iterator::GetChildrenBegin() const
{
    if (!mRecord || mRecord->mChildren.empty()) return Iterator(mData, mMeta, nullptr);
    return Iterator(mData, mMeta, &mMeta->mRecords[mRecord->mChildren.front()]);
}

SerializerMetaData::Iterator SerializerMetaData::Iterator::GetChildrenEnd() const
{
    return Iterator(mData, mMeta, nullptr);
}

SerializerMetaData::Iterator& SerializerMetaData::Iterator::operator++()
{
    if (!mRecord) return *this;
    const std::vector<uint32_t>& siblings = mMeta->SiblingsOf(*mRecord);
    uint32_t self = uint32_t(mRecord - mMeta->mRecords.data());
    auto it = std::find(siblings.begin(), siblings.end(), self);
    if (it == siblings.end() || ++it == siblings.end())
        mRecord = nullptr;
    else
        mRecord = &mMeta->mRecords[*it];
    mValue[0] = 0;
    return *this;
}

namespace {
template <class T>
bool Take(const char* p, unsigned size, T& out)
{
    if (size < sizeof(T)) return false;
    std::memcpy(&out, p, sizeof(T));
    return true;
}
}  // namespace

const char* SerializerMetaData::Iterator::GetValue()
{
    using M = MetaData;
    mValue[0] = 0;
    if (!mRecord || !mData) return mValue;
    const char* p = mData + mRecord->mOffset;
    const unsigned size = mRecord->mSize;
    char* out = mValue;
    const size_t n = sizeof(mValue);
    switch (mRecord->mType) {
        case M::TYPE_FLOAT: {
            float v;
            if (Take(p, size, v)) snprintf(out, n, "%f", double(v));
            break;
        }
        case M::TYPE_DOUBLE: {
            double v;
            if (Take(p, size, v)) snprintf(out, n, "%f", v);
            break;
        }
        case M::TYPE_UINT64: {
            unsigned long long v;
            if (Take(p, size, v)) snprintf(out, n, "%llu", v);
            break;
        }
        case M::TYPE_INT64: {
            long long v;
            if (Take(p, size, v)) snprintf(out, n, "%lld", v);
            break;
        }
        case M::TYPE_UINT32: {
            unsigned v;
            if (Take(p, size, v)) snprintf(out, n, "%u", v);
            break;
        }
        case M::TYPE_INT32: {
            int v;
            if (Take(p, size, v)) snprintf(out, n, "%d", v);
            break;
        }
        case M::TYPE_UINT16: {
            unsigned short v;
            if (Take(p, size, v)) snprintf(out, n, "%hu", v);
            break;
        }
        case M::TYPE_INT16: {
            short v;
            if (Take(p, size, v)) snprintf(out, n, "%hd", v);
            break;
        }
        case M::TYPE_UCHAR:
        case M::TYPE_CHAR:
            if (size >= 1) snprintf(out, n, "%c", p[0]);
            break;
        case M::TYPE_BOOL:
            if (size >= 1) snprintf(out, n, "%s", p[0] ? "Yes" : "No");
            break;
        case M::TYPE_CHAR_ARRAY: {
            int length = int(strnlen(p, std::min<unsigned>(size, 79)));
            snprintf(out, n, "\"%.*s\"", length, p);
            break;
        }
        case M::TYPE_VECT2: {
            float v[2];
            if (Take(p, size, v)) snprintf(out, n, "(%f, %f)", double(v[0]), double(v[1]));
            break;
        }
        case M::TYPE_VECT3: {
            float v[3];
            if (Take(p, size, v)) snprintf(out, n, "(%f, %f, %f)", double(v[0]), double(v[1]), double(v[2]));
            break;
        }
        case M::TYPE_FOUR_SINGLES: {
            float v[4];
            if (Take(p, size, v)) {
                snprintf(out, n, "(%f, %f, %f, %f)", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
            }
            break;
        }
        case M::TYPE_STRING: {
            // The record holds the 7-bit length and then the characters.
            BinaryReaderChecked r(p, int(size));
            int length = r.Read7BitEncodedInt();
            if (r.mFailed || length <= 0) break;
            length = int(std::min<size_t>(size_t(length), r.BytesLeft()));
            const char* text = reinterpret_cast<const char*>(r.mCursor);
            length = int(strnlen(text, size_t(std::min(length, 79))));
            snprintf(out, n, "%.*s", length, text);
            break;
        }
        default:
            break;
    }
    return mValue;
}

// --- Serializer -------------------------------------------------------------------------

Serializer::Serializer(SerializerMetaData* meta) : mReading(false), mReader(nullptr, 0), mMeta(meta) {}

Serializer::Serializer(std::vector<char>& out, SerializerMetaData* meta)
    : mReading(false), mReader(nullptr, 0), mWriter(out), mMeta(meta)
{
}

Serializer::Serializer(const BinaryReader& in) : mReading(true), mReader(in), mWriter(0), mMeta(nullptr) {}

void Serializer::Clear()
{
    mReading = false;
    if (mMeta) mMeta->Clear();
    mWriter.Clear();
}

void Serializer::PushMeta(const char* name)
{
    if (Recording()) mMeta->PushMetaData(name, Size(), SerializerMetaData::MetaData::TYPE_GROUP);
}

void Serializer::PopMeta()
{
    if (Recording()) mMeta->PopMetaData(Size());
}

uint32_t Serializer::GetCRC() const
{
    if (mReading) return Util::GenerateCRC32(mReader.Start(), unsigned(mReader.Size()));
    return Util::GenerateCRC32(mWriter.GetData(), mWriter.GetDataSize());
}

void Serializer::Serialize(uint32_t& value, const char* name)
{
    if (mReading) {
        value = mReader.ReadUInt32();
        return;
    }
    Open(name, SerializerMetaData::MetaData::TYPE_UINT32);
    mWriter.Write(value);
    Close(name);
}

// --- Text dump ----------------------------------------------------------------------

namespace {

void WriteBytes(FileWriter& out, const char* data, unsigned size)
{
    for (unsigned i = 0; i < size; ++i) out.WriteString("%02X ", unsigned(static_cast<unsigned char>(data[i])));
}

void DumpRecord(FileWriter& out, SerializerMetaData::Iterator it, int depth)
{
    char indent[21];
    int tabs = std::min(depth, 20);
    std::memset(indent, '\t', size_t(tabs));
    indent[tabs] = 0;
    const std::string name = it.GetName();
    if (it.GetChildrenBegin() == it.GetChildrenEnd()) {
        out.WriteString("%s%s = %s < ", indent, name.c_str(), it.GetValue());
        WriteBytes(out, it.GetData(), it.GetDataSize());
        out.WriteString(">\n");
        return;
    }
    out.WriteString("%s%s =\n%s{\n\t%s< %u bytes: ", indent, name.c_str(), indent, indent, it.GetDataSize());
    WriteBytes(out, it.GetData(), it.GetDataSize());
    out.WriteString(">\n\n");
    for (auto child = it.GetChildrenBegin(); child != it.GetChildrenEnd(); ++child) DumpRecord(out, child, depth + 1);
    out.WriteString("%s}\n", indent);
}

}  // namespace

void SerializerHelper::DumpMetaData(FileWriter& out, const char* data, const SerializerMetaData& meta)
{
    for (auto it = meta.BeginIterator(data); it != meta.EndIterator(); ++it) DumpRecord(out, it, 0);
}
