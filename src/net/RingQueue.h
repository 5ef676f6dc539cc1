#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Game::Net {

// First-in-first-out queue on one growing array: once it has grown to its working size, pushing and
// popping allocate nothing (a std::deque allocates and frees a block every few dozen elements).
template <class T> class RingQueue {
public:
    bool empty() const { return _count == 0; }
    std::size_t size() const { return _count; }

    void push(T value) {
        if (_count == _items.size()) Grow();
        _items[(_head + _count) % _items.size()] = std::move(value);
        ++_count;
    }

    T pop() {
        T value = std::move(_items[_head]);
        _items[_head] = T();
        _head = (_head + 1) % _items.size();
        --_count;
        return value;
    }

    void clear() {
        while (!empty())
            pop();
        _head = 0;
    }

    template <class F> bool any(F&& predicate) const {
        for (std::size_t i = 0; i < _count; ++i)
            if (predicate(_items[(_head + i) % _items.size()])) return true;
        return false;
    }

private:
    void Grow() {
        std::vector<T> grown(_items.empty() ? 8 : _items.size() * 2);
        for (std::size_t i = 0; i < _count; ++i)
            grown[i] = std::move(_items[(_head + i) % _items.size()]);
        _items = std::move(grown);
        _head = 0;
    }

    std::vector<T> _items;
    std::size_t _head = 0;
    std::size_t _count = 0;
};

} // namespace Game::Net
