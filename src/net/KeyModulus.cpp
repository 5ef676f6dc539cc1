/*
 * Computes the constant for division-free remainders and keeps the process-wide modulus. A value
 * from the settings is range-checked, then interned in a registry and published through an atomic
 * pointer, which readers load without taking the lock once it is set.
 */
#include "net/KeyModulus.h"

#include "engine/app/Settings.h"

#include <fmt/format.h>

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace Game::Net {

namespace {

// Every modulus ever made current stays alive, so a sender on another thread never sees a freed one.
struct Registry {
    std::mutex mutex;
    std::map<std::int32_t, std::unique_ptr<const KeyModulus>> moduli;
    std::atomic<const KeyModulus*> current{nullptr};

    const KeyModulus* Intern(std::int32_t modulus) {
        std::lock_guard lock(mutex);
        // A new modulus starts as a null slot and is built below; a repeated one reuses its
        // object, so pointers handed out earlier stay valid.
        auto& slot = moduli[modulus];
        if (!slot) slot = std::make_unique<const KeyModulus>(modulus);
        return slot.get();
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

KeyModulus::KeyModulus(std::int32_t modulus) : _modulus(modulus) {
    if (modulus <= 0)
        throw std::invalid_argument(fmt::format("KeyModulus: modulus must be positive, got {}", modulus));
    // Lemire's constant: ceil(2^64 / M), one more for powers of two so the signed form stays exact.
    const auto m = static_cast<std::uint64_t>(modulus);
    // For M = 8 this is 2^61 + 1: Rem(-8) gets high = 7 and subtracts 7, giving 0. With 2^61
    // alone, high would be 0 and the result -7.
    _magic = std::numeric_limits<std::uint64_t>::max() / m + 1 + ((m & (m - 1)) == 0 ? 1 : 0);
}

KeyModulus KeyModulus::FromSettings() {
    long long value = 0;
    try {
        value = Engine::Settings::GetInt(SETTING, DEFAULT);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(fmt::format("setting '{}': '{}' is not a positive 32-bit integer",
                                                SETTING, Engine::Settings::GetString(SETTING)));
    }
    // Checked as long long, before the narrowing cast could change the value.
    if (value <= 0 || value > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument(
            fmt::format("setting '{}': {} is not a positive 32-bit integer", SETTING, value));
    return KeyModulus(static_cast<std::int32_t>(value));
}

const KeyModulus& KeyModulus::Current() {
    Registry& registry = TheRegistry();
    const KeyModulus* current = registry.current.load(std::memory_order_acquire);
    if (!current) {
        const KeyModulus* made = registry.Intern(DEFAULT);
        // If another thread has set a modulus meanwhile, the exchange fails and loads that pointer
        // into current, so the default does not replace it.
        if (registry.current.compare_exchange_strong(current, made, std::memory_order_acq_rel))
            current = made;
    }
    return *current;
}

void KeyModulus::SetCurrent(std::int32_t modulus) {
    Registry& registry = TheRegistry();
    // Building a KeyModulus first makes a non-positive value throw before the registry gets a slot
    // for it.
    registry.current.store(registry.Intern(KeyModulus(modulus).value()), std::memory_order_release);
}

const KeyModulus& KeyModulus::LoadCurrent() {
    SetCurrent(FromSettings().value());
    return Current();
}

} // namespace Game::Net
