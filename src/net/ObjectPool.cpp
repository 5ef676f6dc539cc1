/*
 * Keeps idle records in one queue per type, all behind a single mutex. Give adds a record to its
 * queue and its address to the set beside it, and Take removes both together; that pairing lets a
 * second return of the same record be noticed without a search. Queue and set must change under
 * the same lock. Logging a duplicate and destroying the records dropped by Clear wait until the
 * lock is released.
 */
#include "net/ObjectPool.h"

#include "engine/core/Debug.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Game::Net {

namespace {

// The addresses of a queue's idle records, so that returning one checks for a duplicate without scanning
// the queue: open addressing with linear probing, grown with the queue and never shrunk, so a pool at its
// working size allocates nothing here either.
class AddressSet {
public:
    // The search ends at an empty slot. Insert keeps at least half of the slots empty, so there is
    // one to find.
    bool Contains(const void* p) const {
        if (_slots.empty()) return false;
        for (std::size_t i = Home(p);; i = Next(i)) {
            if (_slots[i] == p) return true;
            if (!_slots[i]) return false;
        }
    }
    void Insert(const void* p) {
        // Sixteen slots take eight addresses; the ninth gives 18 > 16 and doubles the table first.
        if ((_count + 1) * 2 > _slots.size()) Grow();
        std::size_t i = Home(p);
        while (_slots[i])
            i = Next(i);
        _slots[i] = p;
        ++_count;
    }
    // Backward-shift deletion: the probe runs of the others stay unbroken.
    void Erase(const void* p) {
        if (_slots.empty()) return;
        std::size_t i = Home(p);
        while (_slots[i] != p) {
            if (!_slots[i]) return;
            i = Next(i);
        }
        for (std::size_t j = Next(i);; j = Next(j)) {
            if (!_slots[j]) break;
            const std::size_t home = Home(_slots[j]);
            // Moves j into the hole at i unless j's home lies cyclically in (i, j].
            if ((j > i && (home <= i || home > j)) || (j < i && home <= i && home > j)) {
                _slots[i] = _slots[j];
                i = j;
            }
        }
        _slots[i] = nullptr;
        --_count;
    }

private:
    // The slot count is a power of two, so a mask can replace the remainder. The product's upper
    // half is used because the low bits of aligned addresses hardly differ.
    std::size_t Home(const void* p) const {
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        h *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & (_slots.size() - 1);
    }
    std::size_t Next(std::size_t i) const { return (i + 1) & (_slots.size() - 1); }
    void Grow() {
        std::vector<const void*> old(_slots.empty() ? 16 : _slots.size() * 2, nullptr);
        old.swap(_slots);
        // Insert counts the addresses again while it places them anew: their homes depend on the
        // table's size.
        _count = 0;
        for (const void* p : old)
            if (p) Insert(p);
    }

    std::vector<const void*> _slots;
    std::size_t _count = 0;
};

// Invariant: `addresses` holds exactly the addresses of the records in `queue`.
struct Idle {
    RingQueue<std::shared_ptr<IClear>> queue;
    AddressSet addresses;
};

struct Pools {
    std::mutex mutex;
    std::unordered_map<std::type_index, Idle> queues;
};

Pools& ThePools() {
    static Pools pools;
    return pools;
}

} // namespace

std::string ObjectPool::TypeName(std::type_index type) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

void ObjectPool::AddType(std::type_index type) {
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    pools.queues.try_emplace(type);
}

void ObjectPool::Clear(std::type_index type) {
    // Declared outside the locked block, so the records are destroyed after unlocking; a
    // destructor that used the pool would otherwise lock the mutex twice.
    Idle dropped;
    Pools& pools = ThePools();
    {
        std::lock_guard lock(pools.mutex);
        auto it = pools.queues.find(type);
        if (it == pools.queues.end()) return;
        dropped = std::move(it->second);
        pools.queues.erase(it);
    }
}

void ObjectPool::Clear() {
    // Declared before the lock, and so destroyed after its release.
    std::unordered_map<std::type_index, Idle> dropped;
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    dropped.swap(pools.queues);
}

std::size_t ObjectPool::Count(std::type_index type) {
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    auto it = pools.queues.find(type);
    return it == pools.queues.end() ? 0 : it->second.queue.size();
}

bool ObjectPool::HasType(std::type_index type) {
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    return pools.queues.contains(type);
}

std::shared_ptr<IClear> ObjectPool::Take(std::type_index type) {
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    // Registers an unknown type as a side effect: HasType is true after a first miss.
    Idle& idle = pools.queues[type];
    if (idle.queue.empty()) return nullptr;
    std::shared_ptr<IClear> o = idle.queue.pop();
    idle.addresses.Erase(o.get());
    return o;
}

void ObjectPool::Give(std::type_index type, std::shared_ptr<IClear> o) {
    Pools& pools = ThePools();
    bool duplicate = false;
    {
        std::lock_guard lock(pools.mutex);
        Idle& idle = pools.queues[type];
        // The test runs before adding, so a limit of 2 holds up to 3 records. A negative limit
        // counts as 0 and holds one.
        if (idle.queue.size() > static_cast<std::size_t>(maxNum < 0 ? 0 : maxNum)) return; // full: dropped
        duplicate = idle.addresses.Contains(o.get());
        if (!duplicate) {
            idle.addresses.Insert(o.get());
            idle.queue.push(std::move(o));
        }
    }
    if (duplicate) Engine::Debug::LogErrorFormat("ReturnInstance Exists:type={}", TypeName(type));
}

} // namespace Game::Net
