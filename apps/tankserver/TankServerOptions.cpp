#include "TankServer.h"

#include "engine/app/Settings.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Game::Server {

namespace {

// A whole number from 1 to `most` (`what` it counts); the text of the setting stands in the error as it
// was given.
std::size_t CountSetting(const char* key, std::size_t fallback, long long most, const char* what) {
    long long value = 0;
    try {
        value = Engine::Settings::GetInt(key, static_cast<long long>(fallback));
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(fmt::format("setting '{}': '{}' is not a {} from 1 to {}", key,
                                                Engine::Settings::GetString(key), what, most));
    }
    if (value < 1 || value > most)
        throw std::invalid_argument(
            fmt::format("setting '{}': {} is not a {} from 1 to {}", key, value, what, most));
    return static_cast<std::size_t>(value);
}

std::size_t ByteSetting(const char* key, std::size_t fallback) {
    return CountSetting(key, fallback, 1ll << 30, "byte count");
}

} // namespace

TankServerOptions TankServerOptions::FromSettings() {
    TankServerOptions o;
    o.modulus = Net::KeyModulus::FromSettings();
    o.maxOutboxBytes = ByteSetting(MAX_OUTBOX_SETTING, o.maxOutboxBytes);
    o.maxInflatedBytes = ByteSetting(MAX_INFLATED_SETTING, o.maxInflatedBytes);
    o.maxClients = CountSetting(MAX_CLIENTS_SETTING, o.maxClients, 65535, "client count");
    // Room ids are 16-bit; a room's member count goes out in one byte.
    o.maxRooms = CountSetting(MAX_ROOMS_SETTING, o.maxRooms, 65536, "room count");
    o.roomSize = CountSetting(ROOM_SIZE_SETTING, o.roomSize, 255, "member count");
    return o;
}

} // namespace Game::Server
