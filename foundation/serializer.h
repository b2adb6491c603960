#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/binary_stream.h"

class Serializer;
class FileWriter;

// An object that reads and writes its fields, in declaration order, through one Serializer.
class cSerializerAble {
public:
    virtual ~cSerializerAble() = default;
    virtual void Serialize(Serializer& s) = 0;
};

// Names, offsets, sizes and types of the fields of one written stream.
class SerializerMetaData {
public:
    struct MetaData {
        enum Type : int32_t {
            TYPE_GROUP = 0,
            TYPE_FLOAT = 1,
            TYPE_DOUBLE = 2,
            TYPE_UINT64 = 3,
            TYPE_INT64 = 4,
            TYPE_UNUSED = 5,
            TYPE_UINT32 = 6,
            TYPE_INT32 = 7,
            TYPE_UINT16 = 8,
            TYPE_INT16 = 9,
            TYPE_UCHAR = 10,
            TYPE_CHAR = 11,
            TYPE_BOOL = 12,
            TYPE_CHAR_ARRAY = 13,
            TYPE_VECT2 = 14,
            TYPE_VECT3 = 15,
            TYPE_FOUR_SINGLES = 16,
            TYPE_STRING = 17,
        };
        static constexpr int kNameLength = 32;

        // Not terminated when the name fills all 32 characters.
        char mName[kNameLength] = {};
        uint32_t mOffset = 0;
        uint32_t mSize = 0;
        int32_t mParent = -1;
        Type mType = TYPE_GROUP;
        std::vector<uint32_t> mChildren;

        std::string Name() const;
    };

    class Iterator {
    public:
        Iterator(const char* data, const SerializerMetaData* meta, const MetaData* record);

        std::string GetName() const { return mRecord ? mRecord->Name() : std::string(); }
        const char* GetData() const { return mData + mRecord->mOffset; }
        unsigned GetDataSize() const { return mRecord->mSize; }
        const MetaData* GetRecord() const { return mRecord; }
        const char* GetValue();
        Iterator GetChildrenBegin() const;
        Iterator GetChildrenEnd() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return mRecord == other.mRecord; }
        bool operator!=(const Iterator& other) const { return mRecord != other.mRecord; }

    private:
        char mValue[80];
        const MetaData* mRecord;
        const SerializerMetaData* mMeta;
        const char* mData;
    };

    SerializerMetaData() = default;

    void PushMetaData(const char* name, unsigned offset, MetaData::Type type);
    void PopMetaData(unsigned endOffset);
    bool IsEmpty() const { return mRecords.empty() && mRoot.mChildren.empty(); }
    void Clear();
    void Copy(const SerializerMetaData& other);
    Iterator BeginIterator(const char* data) const;
    Iterator EndIterator() const { return Iterator(nullptr, this, nullptr); }

    const std::vector<MetaData>& GetRecords() const { return mRecords; }
    const MetaData& GetRoot() const { return mRoot; }

private:
    const std::vector<uint32_t>& SiblingsOf(const MetaData& record) const;

    std::vector<MetaData> mRecords;
    MetaData mRoot;
    int32_t mCurrent = -1;
};

namespace SerializerHelper {
void DumpMetaData(FileWriter& out, const char* data, const SerializerMetaData& meta);
}

namespace SerializerDetail {
template <class T>
struct IsCharArray : std::false_type {
};
template <size_t N>
struct IsCharArray<char[N]> : std::true_type {
};

template <class C>
concept MapLike = requires(C c)
{
    typename C::key_type;
    typename C::mapped_type;
    c.clear();
    c.size();
};
template <class C>
concept SetLike = !MapLike<C> && requires(C c, typename C::key_type k)
{
    c.clear();
    c.size();
    c.insert(k);
};
// Vectors, lists, circular buffers.
template <class C>
concept SequenceLike =
    !std::is_same_v<C, std::string> && !MapLike<C> && !SetLike<C> && requires(C c, typename C::value_type v)
{
    c.clear();
    c.size();
    c.push_back(v);
    c.begin();
    c.end();
};

// Plain values (colours, segments) that write themselves without a virtual base,
// so they keep their compact layout.
template <class T>
concept SelfSerializing = requires(T& t, Serializer& s)
{
    t.Serialize(s);
};

template <class T>
constexpr SerializerMetaData::MetaData::Type TypeCode()
{
    using M = SerializerMetaData::MetaData;
    // Enumerations carry no type of their own in the records.
    if constexpr (std::is_enum_v<T>)
        return M::TYPE_GROUP;
    else if constexpr (std::is_same_v<T, bool>)
        return M::TYPE_BOOL;
    else if constexpr (std::is_same_v<T, float>)
        return M::TYPE_FLOAT;
    else if constexpr (std::is_same_v<T, double>)
        return M::TYPE_DOUBLE;
    else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>)
        return M::TYPE_CHAR;
    else if constexpr (std::is_same_v<T, unsigned char>)
        return M::TYPE_UCHAR;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 2)
        return std::is_signed_v<T> ? M::TYPE_INT16 : M::TYPE_UINT16;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 4)
        return std::is_signed_v<T> ? M::TYPE_INT32 : M::TYPE_UINT32;
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
        return std::is_signed_v<T> ? M::TYPE_INT64 : M::TYPE_UINT64;
    else if constexpr (std::is_same_v<T, std::string>)
        return M::TYPE_STRING;
    else if constexpr (std::is_same_v<T, Vect2>)
        return M::TYPE_VECT2;
    else if constexpr (std::is_same_v<T, Vect3>)
        return M::TYPE_VECT3;
    else if constexpr (std::is_same_v<T, Vect4>)
        return M::TYPE_FOUR_SINGLES;
    else
        return M::TYPE_GROUP;
}
}  // namespace SerializerDetail

// Reads or writes an object's fields in declaration order. The stream holds
// only the fields' bytes (and container counts), so it reads back only through
// the same Serialize code that wrote it. Reading is bounds-checked: after any
// overrun Failed() is true and every later field reads as zero.
class Serializer {
public:
    explicit Serializer(SerializerMetaData* meta);
    Serializer(std::vector<char>& out, SerializerMetaData* meta);
    // Reads from the reader's current position; the reader is copied.
    explicit Serializer(const BinaryReader& in);

    bool IsReading() const { return mReading; }
    bool Failed() const { return mReading && mReader.mFailed; }
    BinaryReaderChecked& GetReader() { return mReader; }
    BinaryWriter& GetWriter() { return mWriter; }

    void Clear();
    void PushMeta(const char* name);
    void PopMeta();
    uint32_t GetCRC() const;

    void Serialize(uint32_t& value, const char* name = nullptr);
    template <class T>
    void Serialize(T& value, const char* name = nullptr);

private:
    bool Recording() const { return !mReading && mMeta != nullptr; }
    unsigned Size() const { return mWriter.GetDataSize(); }
    void Open(const char* name, SerializerMetaData::MetaData::Type type)
    {
        if (name && Recording()) mMeta->PushMetaData(name, Size(), type);
    }
    void Close(const char* name)
    {
        if (name && Recording()) mMeta->PopMetaData(Size());
    }
    // The element name "_%04d", made only when it will be recorded.
    const char* ElementName(char (&buf)[10], size_t index) const
    {
        if (!Recording()) return nullptr;
        std::snprintf(buf, sizeof(buf), "_%04d", int(index));
        return buf;
    }
    template <class T>
    static constexpr size_t MinBytes()
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            return sizeof(T);
        else
            return 1;
    }
    bool ReadCount(uint32_t& count, size_t minBytes)
    {
        count = mReader.ReadUInt32();
        return mReader.CheckCount(count, minBytes);
    }

    bool mReading;
    BinaryReaderChecked mReader;
    BinaryWriter mWriter;
    SerializerMetaData* mMeta;
};

template <class T>
void Serializer::Serialize(T& value, const char* name)
{
    using namespace SerializerDetail;
    using M = SerializerMetaData::MetaData;
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                  std::is_same_v<T, Vect2> || std::is_same_v<T, Vect3> || std::is_same_v<T, Vect4>) {
        if (mReading) {
            mReader.Read(value);
            return;
        }
        Open(name, TypeCode<T>());
        mWriter.Write(value);
        Close(name);
    } else if constexpr (IsCharArray<T>::value) {
        if (mReading) {
            const unsigned char* p = mReader.ReadByteValues(sizeof(T));
            if (p)
                std::memcpy(value, p, sizeof(T));
            else
                std::memset(value, 0, sizeof(T));
            return;
        }
        Open(name, M::TYPE_CHAR_ARRAY);
        mWriter.WriteRaw(value, sizeof(T));
        Close(name);
    } else if constexpr (std::is_array_v<T>) {
        Open(name, M::TYPE_GROUP);
        char buf[10];
        for (size_t i = 0; i < std::extent_v<T>; ++i) Serialize(value[i], ElementName(buf, i));
        Close(name);
    } else if constexpr (std::is_base_of_v<cSerializerAble, T> || SelfSerializing<T>) {
        Open(name, M::TYPE_GROUP);
        value.Serialize(*this);
        Close(name);
    } else if constexpr (SequenceLike<T>) {
        using E = typename T::value_type;
        char buf[10];
        if (mReading) {
            value.clear();
            uint32_t count;
            if (!ReadCount(count, MinBytes<E>())) return;
            for (uint32_t i = 0; i < count && !mReader.mFailed; ++i) {
                E element{};
                Serialize(element, nullptr);
                if (!mReader.mFailed) value.push_back(std::move(element));
            }
            if (mReader.mFailed) value.clear();
            return;
        }
        Open(name, M::TYPE_GROUP);
        uint32_t count = uint32_t(value.size());
        mWriter.Write(count);
        size_t i = 0;
        for (auto& element : value) Serialize(element, ElementName(buf, i++));
        Close(name);
    } else if constexpr (SetLike<T>) {
        using E = typename T::key_type;
        char buf[10];
        if (mReading) {
            value.clear();
            uint32_t count;
            if (!ReadCount(count, MinBytes<E>())) return;
            for (uint32_t i = 0; i < count && !mReader.mFailed; ++i) {
                E element{};
                Serialize(element, nullptr);
                if (!mReader.mFailed) value.insert(std::move(element));
            }
            if (mReader.mFailed) value.clear();
            return;
        }
        Open(name, M::TYPE_GROUP);
        uint32_t count = uint32_t(value.size());
        mWriter.Write(count);
        size_t i = 0;
        for (const E& element : value) Serialize(const_cast<E&>(element), ElementName(buf, i++));
        Close(name);
    } else if constexpr (MapLike<T>) {
        using K = typename T::key_type;
        using V = typename T::mapped_type;
        char buf[10];
        if (mReading) {
            value.clear();
            uint32_t count;
            if (!ReadCount(count, MinBytes<K>() + MinBytes<V>())) return;
            for (uint32_t i = 0; i < count && !mReader.mFailed; ++i) {
                K key{};
                Serialize(key, nullptr);
                V mapped{};
                Serialize(mapped, nullptr);
                if (!mReader.mFailed) value.insert_or_assign(std::move(key), std::move(mapped));
            }
            if (mReader.mFailed) value.clear();
            return;
        }
        Open(name, M::TYPE_GROUP);
        uint32_t count = uint32_t(value.size());
        mWriter.Write(count);
        size_t i = 0;
        for (auto& entry : value) {
            const char* entryName = ElementName(buf, i++);
            Open(entryName, M::TYPE_GROUP);
            Serialize(const_cast<K&>(entry.first), entryName ? "key" : nullptr);
            Serialize(entry.second, entryName ? "value" : nullptr);
            Close(entryName);
        }
        Close(name);
    } else {
        static_assert(BinaryStreamDetail::kAlwaysFalse<T>, "no serialiser encoding for this type");
    }
}
