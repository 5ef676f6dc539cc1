/*
 * Translates between key names, key numbers and mouse buttons, and registers the keys for
 * reflection. ENGINE_KEY_CODES is expanded into both the name table and the reflected values, so a
 * key added to that list reaches both. Looking up a name scans the table, while looking up a
 * number indexes an array derived from it.
 */
#include "engine/input/KeyCode.h"
#include "engine/core/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace Engine {

namespace {

struct NamedKey {
    KeyCode key;
    std::string_view name;
};

#define ENGINE_KEY_CODE_ENTRY(name, number) NamedKey{KeyCode::name, #name},
constexpr NamedKey NAMED_KEYS[] = {ENGINE_KEY_CODES(ENGINE_KEY_CODE_ENTRY)};
#undef ENGINE_KEY_CODE_ENTRY

// Number to name, built once.
const std::array<std::string_view, KEY_CODE_LIMIT>& NamesByNumber() {
    // Filled on the first call, which C++ makes thread-safe for a local static. Numbers without a
    // key keep an empty view, which is how KeyCodeName reports them.
    static const auto names = [] {
        std::array<std::string_view, KEY_CODE_LIMIT> table{};
        for (const NamedKey& entry : NAMED_KEYS)
            table[static_cast<std::size_t>(entry.key)] = entry.name;
        return table;
    }();
    return names;
}

} // namespace

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    for (const NamedKey& entry : NAMED_KEYS)
        if (EqualsIgnoreCase(entry.name, name)) return entry.key;
    return std::nullopt;
}

std::string_view KeyCodeName(KeyCode key) {
    const int number = static_cast<int>(key);
    if (number < 0 || number >= KEY_CODE_LIMIT) return {};
    return NamesByNumber()[static_cast<std::size_t>(number)];
}

KeyCode MouseButtonKey(int button) {
    if (button < 0 || button >= MOUSE_BUTTON_COUNT)
        throw std::out_of_range(
            fmt::format("mouse button {} out of range (0 to {})", button, MOUSE_BUTTON_COUNT - 1));
    // Relies on Mouse0 to Mouse6 being consecutive: button 2 gives 323 + 2 = 325, Mouse2.
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button);
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {

ENGINE_DECLARE(KeyCode) {
    auto keys = Reflect::Enum<KeyCode>("Engine.KeyCode");
#define ENGINE_KEY_CODE_VALUE(name, number) keys.Value(#name, KeyCode::name);
    ENGINE_KEY_CODES(ENGINE_KEY_CODE_VALUE)
#undef ENGINE_KEY_CODE_VALUE
}

} // namespace Engine
