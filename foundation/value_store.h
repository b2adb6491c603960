#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"

class BinaryReader;
class LuaObject;
class cStringBuilder;

// One named value: a number, a 2D vector, a bool, an integer identifier, or null.
class cVariant : public cSerializerAble {
public:
    enum eType : int32_t {
        TYPE_NUMBER = 0,
        TYPE_VECTOR = 1,
        TYPE_BOOL = 2,
        TYPE_INTEGER = 3,
        TYPE_NULL = 4,
    };

    static const cVariant VARNULL;

    constexpr cVariant() : mValue(), mType(TYPE_NULL) {}
    explicit cVariant(float number) : cVariant() { SetNumber(number); }
    explicit cVariant(const Vect2& vect) : cVariant() { SetVect(vect); }
    explicit cVariant(bool value) : cVariant() { SetBool(value); }
    explicit cVariant(uint32_t integer) : cVariant() { SetInteger(integer); }

    void SetNumber(float number);
    void SetVect(const Vect2& vect);
    void SetBool(bool value);
    void SetInteger(uint32_t integer);
    void SetNull();

    eType GetType() const { return mType; }
    float GetNumber() const { return mValue.mNumber; }
    Vect2 GetVect() const { return mValue.mVect; }
    bool GetBool() const { return mValue.mBool; }
    uint32_t GetInteger() const { return mValue.mInteger; }

    void Serialize(Serializer& s) override;

    union Value {
        float mNumber;
        Vect2 mVect;
        bool mBool;
        uint32_t mInteger;
        // Both words zero.
        constexpr Value() : mVect() {}
    } mValue;
    eType mType;
};

// Answers queries for values by hashed key and for tags in a hashed category.
// Each operation returns true when the key or category is the object's own;
// otherwise the caller asks the next store.
class cValStore {
public:
    virtual ~cValStore() = default;
    virtual bool CheckForTag(unsigned category, unsigned tag, bool& result) const;
    virtual bool GetValue(unsigned key, cVariant& value) const;
    virtual bool SetValue(unsigned key, const cVariant& value);

    // The key's value when it holds that type; otherwise false, `out` untouched.
    bool GetVect(unsigned key, Vect2& out) const;
    bool GetInteger(unsigned key, uint32_t& out) const;
};

// A small list of tag hashes, searched linearly.
class TagSet : public cSerializerAble {
public:
    static const TagSet kEmptyTags;

    TagSet() = default;

    void Clear() { m_tags.clear(); }
    TagSet& operator=(const std::vector<unsigned>& tags);
    // Appends the tag when it is not yet present.
    void AddTag(unsigned tag);
    // Appends each tag of `other` not yet present, in its order.
    void AddTags(const TagSet& other);
    bool ContainsAllTags(const TagSet& other) const { return ContainsAllTags(other.m_tags); }
    bool ContainsAllTags(const std::vector<unsigned>& tags) const;
    bool ContainsAnyTags(const TagSet& other) const { return ContainsAnyTags(other.m_tags); }
    bool ContainsAnyTags(const std::vector<unsigned>& tags) const;
    bool Contains(unsigned tag) const;

    // Adds the hash of each blank-, tab- or newline-separated word not yet present.
    bool LoadFromString(const std::string& text);
    // Appends the hash of each string or number in the table field `name` of
    // `table` (duplicates kept). False when there is no such table.
    bool LoadLua(const char* name, LuaObject& table);
    // A signed 32-bit count and that many 32-bit tags, replacing the contents.
    // False (the reader failed, the set empty) when the count cannot fit.
    bool Load(BinaryReader& in);
    void Serialize(Serializer& s) override;
    // Each tag's name and a blank, escaped: the text is drawn as HTML.
    void GetStringRepresentation(cStringBuilder& out) const;

    std::vector<unsigned> m_tags;
};
