#pragma once

#include <map>
#include <memory>

namespace Util {

// A registry of creators by 32-bit id for one product base. The map is a
// function-local static so that it exists whenever the first registrar runs.
template <class Product>
class StaticFactory {
public:
    class ProductFactoryBase {
    public:
        virtual ~ProductFactoryBase() = default;
        virtual std::unique_ptr<Product> Create() const = 0;
    };

    using FactoryMap = std::map<int, std::unique_ptr<ProductFactoryBase>>;

    // The slot of the id, created empty when absent.
    static std::unique_ptr<ProductFactoryBase>& GetProductFactory(int id) { return Map()[id]; }
    // Null when nothing is registered under the id.
    static const ProductFactoryBase* Find(int id)
    {
        const FactoryMap& map = Map();
        const auto it = map.find(id);
        return it == map.end() ? nullptr : it->second.get();
    }
    static std::unique_ptr<Product> Create(int id)
    {
        const ProductFactoryBase* factory = Find(id);
        return factory ? factory->Create() : nullptr;
    }
    static const FactoryMap& GetMap() { return Map(); }

    // Registers N under the id; a later registration under the same id replaces it.
    template <class N>
    class Registrar {
    public:
        class ProductFactory : public ProductFactoryBase {
        public:
            std::unique_ptr<Product> Create() const override { return std::make_unique<N>(); }
        };
        explicit Registrar(int id) { GetProductFactory(id) = std::make_unique<ProductFactory>(); }
    };

private:
    static FactoryMap& Map()
    {
        static FactoryMap map;
        return map;
    }
};

}  // namespace Util
