// `.asset` documents of type "GameSetting":
//   { "type": "GameSetting", "curves": [ { "name": "speed", "keys": [ [time, value, inTangent, outTangent],
//     { "time": 1, "value": 2 }, ... ] } ] }
#include "engine/assets/AssetDecoders.h"
#include "shell/GameSetting.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Game {

namespace {

// Accepts a key as a list or an object. [1, 2, 0.5] sets time 1, value 2 and inTangent 0.5, while
// outTangent keeps the Keyframe default.
Engine::Keyframe ReadKey(const nlohmann::json& k, const std::string& curve, std::size_t index) {
    auto fail = [&] {
        return std::runtime_error(fmt::format(
            "curve '{}' key {}: expected [time, value(, inTangent, outTangent)] or an object", curve, index));
    };
    Engine::Keyframe key;
    if (k.is_array()) {
        if (k.size() < 2 || k.size() > 4) throw fail();
        // Every element is checked before the first is read, so a bad one is reported with the
        // curve and key index, not as a JSON type error.
        for (const auto& n : k)
            if (!n.is_number()) throw fail();
        key.time = k[0].get<float>();
        key.value = k[1].get<float>();
        if (k.size() > 2) key.inTangent = k[2].get<float>();
        if (k.size() > 3) key.outTangent = k[3].get<float>();
        return key;
    }
    if (!k.is_object() || !k.contains("time") || !k.contains("value")) throw fail();
    for (const auto& [name, value] : k.items()) {
        // The type check precedes the name check, so an unknown member that is not a number gets
        // the general message, without its name.
        if (!value.is_number()) throw fail();
        if (name == "time")
            key.time = value.get<float>();
        else if (name == "value")
            key.value = value.get<float>();
        else if (name == "inTangent")
            key.inTangent = value.get<float>();
        else if (name == "outTangent")
            key.outTangent = value.get<float>();
        else
            throw std::runtime_error(
                fmt::format("curve '{}' key {}: unknown member \"{}\"", curve, index, name));
    }
    return key;
}

Engine::Object* MakeGameSetting(std::string name, const nlohmann::json& doc) {
    // Held by a unique_ptr until the end, so an exception while parsing frees the half-built
    // setting; the caller receives the raw pointer.
    auto setting = std::make_unique<GameSetting>();
    setting->SetName(std::move(name));
    // Unknown members are refused before any curve is read, so a misspelt "curve" fails instead of
    // giving a setting without curves.
    for (const auto& [member, value] : doc.items())
        if (member != "type" && member != "curves")
            throw std::runtime_error(fmt::format("GameSetting: unknown member \"{}\"", member));
    if (doc.contains("curves")) {
        if (!doc["curves"].is_array()) throw std::runtime_error("GameSetting: \"curves\" is not a list");
        for (const auto& c : doc["curves"]) {
            if (!c.is_object() || !c.contains("name") || !c["name"].is_string())
                throw std::runtime_error("GameSetting: a curve needs a \"name\"");
            auto item = std::make_shared<AnimationCurveItem>();
            item->name = c["name"].get<std::string>();
            // Without "keys" the list stays empty and is still handed to SetKeys.
            std::vector<Engine::Keyframe> keys;
            if (c.contains("keys")) {
                if (!c["keys"].is_array())
                    throw std::runtime_error(
                        fmt::format("GameSetting: curve '{}': \"keys\" is not a list", item->name));
                for (std::size_t i = 0; i < c["keys"].size(); ++i)
                    keys.push_back(ReadKey(c["keys"][i], item->name, i));
            }
            try {
                item->curve.SetKeys(std::move(keys));
            } catch (const std::invalid_argument& e) {
                // Rethrown with the curve's name, because the message from SetKeys is passed only
                // the keys and cannot tell which curve they belong to.
                throw std::runtime_error(fmt::format("GameSetting: curve '{}': {}", item->name, e.what()));
            }
            setting->curves.push_back(std::move(item));
        }
    }
    return setting.release();
}

// Registration happens as a side effect of initializing this constant at program start. Nothing
// reads its value, and everything here is local to this source, so the object file must be linked
// in for the type to be known.
[[maybe_unused]] const bool registered = [] {
    Engine::AssetDecoders::RegisterSettingsType("GameSetting", &MakeGameSetting);
    return true;
}();

} // namespace

} // namespace Game
