/*
 * Keeps idle records in one queue per type, all behind a single mutex. GetInstance takes the
 * oldest idle record through Take, and ReturnInstance puts a cleared one back through Give. Both
 * create the type's queue on first use, so AddType is optional.
 */
#include "net/ObjectPool.h"

#include "engine/core/Debug.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Game::Net {

namespace {

struct Pools {
    std::mutex mutex;
    std::unordered_map<std::type_index, RingQueue<std::shared_ptr<IClear>>> queues;
};

Pools& ThePools() {
    static Pools pools;
    return pools;
}

} // namespace

std::string ObjectPool::TypeName(std::type_index type) {
    int status = 0;
    // The demangled text is allocated with malloc and must be freed here; on failure the raw name
    // is used.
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
    // Declared outside the locked block, so the records are destroyed after the mutex is released
    // and their destructors may use the pool.
    RingQueue<std::shared_ptr<IClear>> dropped;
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
    // Declared before the lock, hence destroyed after it: the records die with the mutex free.
    std::unordered_map<std::type_index, RingQueue<std::shared_ptr<IClear>>> dropped;
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    dropped.swap(pools.queues);
}

std::size_t ObjectPool::Count(std::type_index type) {
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    auto it = pools.queues.find(type);
    return it == pools.queues.end() ? 0 : it->second.size();
}

bool ObjectPool::HasType(std::type_index type) {
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    return pools.queues.contains(type);
}

std::shared_ptr<IClear> ObjectPool::Take(std::type_index type) {
    Pools& pools = ThePools();
    std::lock_guard lock(pools.mutex);
    auto& queue = pools.queues[type];
    // Null tells GetInstance to make a new object.
    if (queue.empty()) return nullptr;
    return queue.pop();
}

void ObjectPool::Give(std::type_index type, std::shared_ptr<IClear> o) {
    Pools& pools = ThePools();
    bool duplicate = false;
    {
        std::lock_guard lock(pools.mutex);
        auto& queue = pools.queues[type];
        // With maxNum 8196 a queue holding 8196 still accepts one more, so it peaks at 8197.
        if (queue.size() > static_cast<std::size_t>(maxNum < 0 ? 0 : maxNum)) return; // full: dropped
        const IClear* raw = o.get();
        // A record queued twice would be handed to two users at once. The scan is linear and runs
        // under the lock.
        duplicate = queue.any([raw](const std::shared_ptr<IClear>& idle) { return idle.get() == raw; });
        if (!duplicate) queue.push(std::move(o));
    }
    if (duplicate) Engine::Debug::LogErrorFormat("ReturnInstance Exists:type={}", TypeName(type));
}

} // namespace Game::Net
