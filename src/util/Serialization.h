#pragma once

#include "engine/core/ISerializationCallbackReceiver.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Game {

// Wrappers that let a list or a key/value table pass through the engine's serializer, which handles
// lists but not maps. Serialization<T> wraps a list; Serialization<K, V> a map.
template <class A, class B = void> class Serialization;

template <class T> class Serialization<T, void> {
public:
    std::vector<T> target;

    Serialization() = default;
    explicit Serialization(std::vector<T> target_) : target(std::move(target_)) {}

    std::vector<T>& ToList() { return target; }
    const std::vector<T>& ToList() const { return target; }
};

// The map travels as two parallel lists, keys and values, rebuilt around each serialization.
template <class K, class V> class Serialization : public Engine::ISerializationCallbackReceiver {
public:
    std::vector<K> keys;
    std::vector<V> values;
    std::map<K, V> target;

    Serialization() = default;
    explicit Serialization(std::map<K, V> target_) : target(std::move(target_)) {}

    std::map<K, V>& ToDictionary() { return target; }
    const std::map<K, V>& ToDictionary() const { return target; }

    // keys and values from target, in the map's order.
    void OnBeforeSerialize() override {
        keys.clear();
        values.clear();
        keys.reserve(target.size());
        values.reserve(target.size());
        for (const auto& [key, value] : target) {
            keys.push_back(key);
            values.push_back(value);
        }
    }

    // target from the first min(keys, values) pairs. A repeated key throws std::invalid_argument naming its
    // index and leaves target as it was.
    void OnAfterDeserialize() override {
        std::map<K, V> rebuilt;
        const std::size_t n = std::min(keys.size(), values.size());
        for (std::size_t i = 0; i < n; ++i)
            if (!rebuilt.emplace(keys[i], values[i]).second)
                throw std::invalid_argument("Serialization.OnAfterDeserialize: the key at index " +
                                            std::to_string(i) + " repeats an earlier key");
        target = std::move(rebuilt);
    }
};

} // namespace Game
