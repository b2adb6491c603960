#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "movieplayer/script/as_action_codes.h"

// A small assembler of action records for the interpreter's tests.
class ActionBytes {
public:
    ActionBytes& Op(uint8_t code)
    {
        Bytes.push_back(code);
        return *this;
    }
    ActionBytes& Op(GASAction code) { return Op(uint8_t(code)); }
    ActionBytes& Record(uint8_t code, const std::vector<uint8_t>& operands)
    {
        Bytes.push_back(code);
        Bytes.push_back(uint8_t(operands.size()));
        Bytes.push_back(uint8_t(operands.size() >> 8));
        Bytes.insert(Bytes.end(), operands.begin(), operands.end());
        return *this;
    }
    ActionBytes& Record(GASAction code, const std::vector<uint8_t>& operands)
    {
        return Record(uint8_t(code), operands);
    }
    ActionBytes& Push(std::initializer_list<const char*> texts)
    {
        std::vector<uint8_t> items;
        for (const char* t : texts) {
            items.push_back(GASPushItemByte(GASPushItem::String));
            items.insert(items.end(), t, t + std::strlen(t));
            items.push_back(0);
        }
        return Record(GASAction::Push, items);
    }
    ActionBytes& Jump(int offset) { return Record(GASAction::Jump, {uint8_t(offset), uint8_t(unsigned(offset) >> 8)}); }
    ActionBytes& If(int offset) { return Record(GASAction::If, {uint8_t(offset), uint8_t(unsigned(offset) >> 8)}); }
    ActionBytes& With(unsigned size) { return Record(GASAction::With, {uint8_t(size), uint8_t(size >> 8)}); }
    ActionBytes& Pool(unsigned count, std::initializer_list<const char*> texts)
    {
        std::vector<uint8_t> items = {uint8_t(count), uint8_t(count >> 8)};
        for (const char* t : texts) items.insert(items.end(), t, t + std::strlen(t) + 1);
        return Record(GASAction::ConstantPool, items);
    }
    ActionBytes& Trace() { return Op(GASAction::Trace); }
    ActionBytes& CallFunction() { return Op(GASAction::CallFunction); }
    ActionBytes& CallMethod() { return Op(GASAction::CallMethod); }
    ActionBytes& NewObject() { return Op(GASAction::NewObject); }
    ActionBytes& NewMethod() { return Op(GASAction::NewMethod); }
    ActionBytes& Return() { return Op(GASAction::Return); }
    ActionBytes& End() { return Op(GASAction::End); }
    ActionBytes& Raw(std::initializer_list<uint8_t> bytes)
    {
        Bytes.insert(Bytes.end(), bytes);
        return *this;
    }
    ActionBytes& Append(const ActionBytes& more)
    {
        Bytes.insert(Bytes.end(), more.Bytes.begin(), more.Bytes.end());
        return *this;
    }
    // Push of typed items: each item is its type byte and its bytes.
    ActionBytes& PushItems(const std::vector<uint8_t>& items) { return Record(GASAction::Push, items); }
    int Size() const { return int(Bytes.size()); }

    std::vector<uint8_t> Bytes;
};

// A loop that doubles the string in global register 1 for ever and traces
// its length after each turn; step leaves the doubled string on the stack.
inline ActionBytes DoublingLoop(const ActionBytes& step)
{
    ActionBytes loop = step;
    loop.Record(GASAction::StoreRegister, {1}).Op(GASAction::Pop);
    loop.PushItems({GASPushItemByte(GASPushItem::Register), 1}).Op(GASAction::StringLength).Trace();
    return loop.Jump(-(loop.Size() + 5));
}
