#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Game {

// Keeps the nodes of entries taken out of a std::map so that the next entries put in reuse them: a table
// emptied and refilled every pass allocates nothing once the pool has grown to its size.
template <class Map> class MapNodePool {
public:
    using Key = typename Map::key_type;
    using Mapped = typename Map::mapped_type;

    // The entry for `key`, added with a pooled node (value reset) when missing.
    Mapped& Get(Map& map, const Key& key) {
        if (const auto it = map.find(key); it != map.end()) return it->second;
        if (_spare.empty()) return map[key];
        typename Map::node_type node = std::move(_spare.back());
        _spare.pop_back();
        node.key() = key;
        node.mapped() = Mapped{};
        return map.insert(std::move(node)).position->second;
    }

    // Makes sure that `map` can hold `count` entries without allocating: the nodes are made now, while the
    // table that bounds it (the room's) grows, not one by one as entries first arrive in later steps.
    void Reserve(const Map& map, std::size_t count) {
        if (map.size() + _spare.size() >= count) return;
        _spare.reserve(count);
        Map maker;
        while (map.size() + _spare.size() < count) {
            maker.try_emplace(Key{});
            Keep(maker.extract(maker.begin()));
        }
    }

    // Takes the entry for `key` out of `map`, if present, keeping its node.
    void Erase(Map& map, const Key& key) {
        if (const auto it = map.find(key); it != map.end()) Keep(map.extract(it));
    }

    // Empties `map`, keeping its nodes.
    void Clear(Map& map) {
        while (!map.empty())
            Keep(map.extract(map.begin()));
    }

    // Sets the entry for `key` to `value`, added with a pooled node when missing.
    void Set(Map& map, const Key& key, const Mapped& value) { Get(map, key) = value; }

    // Takes out every entry `pred(entry)` holds for.
    template <class Pred> void EraseIf(Map& map, Pred pred) {
        for (auto it = map.begin(); it != map.end();) {
            const auto next = std::next(it);
            if (pred(*it)) Keep(map.extract(it));
            it = next;
        }
    }

private:
    void Keep(typename Map::node_type node) {
        node.mapped() = Mapped{}; // holds nothing of the entry it was
        _spare.push_back(std::move(node));
    }

    std::vector<typename Map::node_type> _spare;
};

} // namespace Game
