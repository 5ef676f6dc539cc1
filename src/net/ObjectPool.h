#pragma once

#include "net/IClear.h"
#include "net/RingQueue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

namespace Game::Net {

// Recycles short-lived records by type so the network threads do not allocate one per packet.
// Thread-safe: every operation runs under one pool-wide lock (a record's Clear runs outside it).
class ObjectPool {
public:
    ObjectPool() = delete;

    // Size limit of each type's queue; the test before adding is "count greater than maxNum".
    static inline std::int32_t maxNum = 8196;

    // An idle object of type T, or a new one.
    template <class T> static std::shared_ptr<T> GetInstance() {
        static_assert(std::is_base_of_v<IClear, T>, "pooled types implement IClear");
        if (std::shared_ptr<IClear> idle = Take(typeid(T))) return std::static_pointer_cast<T>(idle);
        return std::make_shared<T>();
    }

    // Clears `o` and keeps it for reuse, unless its queue is over the limit or already holds it (logged as
    // "ReturnInstance Exists:type=<T>"). An absent `o` is ignored.
    template <class T> static void ReturnInstance(std::shared_ptr<T> o) {
        static_assert(std::is_base_of_v<IClear, T>, "pooled types implement IClear");
        if (!o) return;
        o->Clear();
        Give(typeid(T), std::move(o));
    }

    // Registers an empty queue for `type` (keeps an existing one).
    static void AddType(std::type_index type);
    // Empties and unregisters one type's queue.
    static void Clear(std::type_index type);
    static void Clear();
    // Idle objects held for `type`; 0 for an unregistered type.
    static std::size_t Count(std::type_index type);
    static bool HasType(std::type_index type);

    // The readable name of a type, as the log shows it.
    static std::string TypeName(std::type_index type);

private:
    static std::shared_ptr<IClear> Take(std::type_index type);
    static void Give(std::type_index type, std::shared_ptr<IClear> o);
};

} // namespace Game::Net
