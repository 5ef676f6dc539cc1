#include "TankServer.h"

#include "engine/app/Settings.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Game::Server {

namespace {

// A byte count from 1 to 1 GiB; the text of the setting stands in the error as it was given.
std::size_t ByteSetting(const char* key, std::size_t fallback) {
    constexpr long long kMost = 1ll << 30;
    long long value = 0;
    try {
        value = Engine::Settings::GetInt(key, static_cast<long long>(fallback));
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(fmt::format("setting '{}': '{}' is not a byte count from 1 to {}", key,
                                                Engine::Settings::GetString(key), kMost));
    }
    if (value < 1 || value > kMost)
        throw std::invalid_argument(
            fmt::format("setting '{}': {} is not a byte count from 1 to {}", key, value, kMost));
    return static_cast<std::size_t>(value);
}

} // namespace

TankServerOptions TankServerOptions::FromSettings() {
    TankServerOptions o;
    o.modulus = Net::KeyModulus::FromSettings();
    o.maxOutboxBytes = ByteSetting(MAX_OUTBOX_SETTING, o.maxOutboxBytes);
    o.maxInflatedBytes = ByteSetting(MAX_INFLATED_SETTING, o.maxInflatedBytes);
    return o;
}

} // namespace Game::Server
