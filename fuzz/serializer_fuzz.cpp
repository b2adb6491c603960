// Reads arbitrary bytes through the serialiser. Whatever reads without failure
// must write back to bytes that read again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/serializer.h"

namespace {

void Check(bool ok)
{
    if (!ok) abort();
}

struct Leaf : cSerializerAble {
    int16_t a = 0;
    std::string s;
    char tag[5] = {};
    void Serialize(Serializer& sz) override
    {
        sz.PushMeta("Leaf");
        sz.Serialize(a, "a");
        sz.Serialize(s, "s");
        sz.Serialize(tag, "tag");
        sz.PopMeta();
    }
};

struct Record : cSerializerAble {
    uint32_t count = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    uint64_t big = 0;
    int32_t arr[2] = {};
    std::vector<Leaf> leaves;
    std::set<uint32_t> set;
    std::map<std::string, Leaf> map;
    std::vector<std::vector<std::string>> nested;
    void Serialize(Serializer& sz) override
    {
        sz.PushMeta("Record");
        sz.Serialize(count, "count");
        sz.Serialize(f, "f");
        sz.Serialize(d, "d");
        sz.Serialize(b, "b");
        sz.Serialize(big, "big");
        sz.Serialize(arr, "arr");
        sz.Serialize(leaves, "leaves");
        sz.Serialize(set, "set");
        sz.Serialize(map, "map");
        sz.Serialize(nested, "nested");
        sz.PopMeta();
    }
};

std::vector<char> Write(Record& r, SerializerMetaData* meta)
{
    Serializer w(meta);
    r.Serialize(w);
    const BinaryWriter& out = w.GetWriter();
    return std::vector<char>(out.GetData(), out.GetData() + out.GetDataSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> block(data, data + size);
    BinaryReaderNormal in(block);
    Serializer reader(in);
    Record record;
    record.Serialize(reader);
    Check(reader.GetReader().Offset() <= size);
    if (reader.Failed()) return 0;

    // Read, write, read again: the second read consumes all and writes the same bytes.
    SerializerMetaData meta;
    std::vector<char> once = Write(record, &meta);
    BinaryReaderNormal again(once);
    Serializer reader2(again);
    Record second;
    second.Serialize(reader2);
    Check(!reader2.Failed());
    Check(reader2.GetReader().BytesLeft() == 0);
    Check(Write(second, nullptr) == once);
    Check(!meta.IsEmpty());
    return 0;
}
