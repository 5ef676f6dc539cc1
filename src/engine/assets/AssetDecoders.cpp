/*
 * Builds an engine object from the bytes of an archive entry, choosing the decoder by the entry's
 * lowercase extension in one process-wide registry. The manifest is picked out by file name before
 * that lookup, and an extension without a decoder ends as a text asset. Settings documents take a
 * second hop: their "type" member selects a factory from the registry's other table. Formats that
 * refer to other assets reach them only through the context's resolver. Errors raised here are
 * exceptions that start with the context's document name.
 */
#include "engine/assets/AssetDecoders.h"

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/ObjectTree.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Text.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Sprite.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>

namespace Engine {

namespace {

// The `false` turns parse exceptions off, so malformed text comes back as a discarded value and
// the error can name the document.
nlohmann::json ParseJson(std::string_view bytes, const AssetContext& context) {
    nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error(fmt::format("{}: not valid JSON", context.document));
    return doc;
}

// `{ "texture": "<asset>", "sprites": [ { "name": "a", "rect": [x, y, w, h] }, ... ] }`
Object* DecodeAtlas(std::string name, std::string_view bytes, const AssetContext& context) {
    const nlohmann::json doc = ParseJson(bytes, context);
    // Returns the exception instead of throwing it, so each use reads `throw fail(...)` and
    // plainly ends its branch.
    auto fail = [&](const std::string& why) -> std::runtime_error {
        return std::runtime_error(fmt::format("{}: {}", context.document, why));
    };
    if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_array())
        throw fail("a sprite atlas needs a \"sprites\" list");
    // Stays null when the document has no "texture", which is allowed; a texture that is named but
    // not found is an error.
    Ref<Texture2D> texture;
    if (doc.contains("texture")) {
        if (!doc["texture"].is_string()) throw fail("\"texture\" is not an asset name");
        const std::string textureName = doc["texture"].get<std::string>();
        Object* found = context.resolveAsset ? context.resolveAsset(textureName) : nullptr;
        // A cast of null is null, so a missing resolver, an unknown name and an asset of another
        // kind all end at the one check below.
        texture = dynamic_cast<Texture2D*>(found);
        if (!texture) throw fail(fmt::format("texture '{}' is not a texture of this archive", textureName));
    }
    // Created only after the checks on the document as a whole, so the cleanup below has to cover
    // just the sprite loop.
    auto* atlas = new SpriteAtlas(std::move(name));
    try {
        int index = 0;
        for (const auto& s : doc["sprites"]) {
            // A sprite without a "rect" gets a null value here, which the array test below
            // rejects. The `contains` test must come first, because indexing a const JSON object
            // by an absent key is undefined.
            const auto& r = s.is_object() && s.contains("rect") ? s["rect"] : nlohmann::json();
            // The tests short-circuit from left to right, so elements are read only once the size
            // is known to be 4. A first sprite with "rect": [0, 0, 32] stops at the size test and
            // is reported as sprites[0].
            if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !r.is_array() ||
                r.size() != 4 || !r[0].is_number() || !r[1].is_number() || !r[2].is_number() ||
                !r[3].is_number())
                throw fail(fmt::format("sprites[{}] needs a \"name\" and a \"rect\" of 4 numbers", index));
            atlas->Add(new Sprite(
                s["name"].get<std::string>(),
                Rect(r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()), texture));
            ++index;
        }
    } catch (...) {
        // The half-filled atlas has no other owner yet, so it is destroyed before the original
        // exception goes on to the caller.
        Object::DestroyImmediate(atlas);
        throw;
    }
    return atlas;
}

// The constructor installs the built-in decoders, so they are in place before a Register call can
// reach the tables, and a later registration under the same extension replaces them. The object
// must keep its address, because the ".asset" decoder holds `this`.
struct Registry {
    std::map<std::string, AssetDecoders::Decoder, std::less<>> decoders;
    std::map<std::string, AssetDecoders::SettingsFactory, std::less<>> settings;

    Registry() {
        // Copies the bytes, since the view only borrows them from the caller. A ".json" entry is
        // kept as text too and is not parsed or checked here.
        auto text = [](std::string name, std::string_view bytes, const AssetContext&) -> Object* {
            return new TextAsset(std::move(name), std::string(bytes));
        };
        for (const char* ext : {".bytes", ".txt", ".json", ".lua"})
            decoders[ext] = text;
        decoders[".png"] = [](std::string name, std::string_view bytes, const AssetContext&) -> Object* {
            return Texture2D::FromPng(std::move(name), bytes);
        };
        decoders[".wav"] = [](std::string name, std::string_view bytes, const AssetContext&) -> Object* {
            return AudioClip::FromWav(std::move(name), bytes);
        };
        decoders[".atlas"] = DecodeAtlas;
        // The entry's name is dropped; only the bytes and the context go to the tree builder.
        decoders[".prefab"] = [](std::string, std::string_view bytes,
                                 const AssetContext& context) -> Object* {
            return ObjectTree::BuildPrefab(bytes, context);
        };
        // Looks the type up when an entry is decoded, so settings types registered after this
        // constructor ran are found as well.
        decoders[".asset"] = [this](std::string name, std::string_view bytes, const AssetContext& context) {
            return DecodeSettings(std::move(name), bytes, context);
        };
    }

    // The factory receives the whole document, "type" included. An unregistered type is an error,
    // unlike an unregistered extension, which falls back to text.
    Object* DecodeSettings(std::string name, std::string_view bytes, const AssetContext& context) const {
        const nlohmann::json doc = ParseJson(bytes, context);
        if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string())
            throw std::runtime_error(
                fmt::format("{}: a settings asset needs a \"type\" name", context.document));
        const std::string type = doc["type"].get<std::string>();
        auto it = settings.find(type);
        if (it == settings.end())
            throw std::runtime_error(fmt::format("{}: unknown settings type '{}'", context.document, type));
        // A type's own fault is this document's fault: the caller learns which entry and why.
        try {
            return it->second(std::move(name), doc);
        } catch (const std::exception& e) {
            throw std::runtime_error(fmt::format("{}: {}", context.document, e.what()));
        }
    }
};

// Built on the first call, so static initialisers in other source files can register decoders
// whatever order they run in.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

// The key is stored as given while Decode looks up a lowercase extension, so a key with capitals
// would never match.
void AssetDecoders::Register(std::string extension, Decoder decoder) {
    TheRegistry().decoders[std::move(extension)] = std::move(decoder);
}

// Type names are matched exactly, case included; registering a name again replaces its factory.
void AssetDecoders::RegisterSettingsType(std::string type, SettingsFactory factory) {
    TheRegistry().settings[std::move(type)] = std::move(factory);
}

// Cutting at the slash first keeps dots in folder names out of it: "a.b/hero.big.png" gives
// "hero.big". A dot in first place is part of the name, so ".hidden" stays whole.
std::string AssetDecoders::AssetName(std::string_view entryPath) {
    const std::size_t slash = entryPath.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? entryPath : entryPath.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) last = last.substr(0, dot);
    return std::string(last);
}

// Splits at the same dot as AssetName: "ui/Hero.PNG" gives ".png", while ".hidden" and "readme"
// give an empty string.
std::string AssetDecoders::Extension(std::string_view entryPath) {
    const std::size_t slash = entryPath.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? entryPath : entryPath.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(last.substr(dot));
    for (char& c : ext)
        c = ToLowerAscii(c);
    return ext;
}

Object* AssetDecoders::Decode(std::string_view entryPath, std::string_view bytes,
                              const AssetContext& context) {
    Registry& registry = TheRegistry();
    // The manifest is JSON by extension but a manifest object by name.
    const std::size_t slash = entryPath.find_last_of('/');
    // Must run before the table lookup, where ".json" would make the manifest a text asset. Only
    // the last path component is compared, so the manifest may lie in a folder.
    if (EqualsIgnoreCase(slash == std::string_view::npos ? entryPath : entryPath.substr(slash + 1),
                         "AssetBundleManifest.json")) {
        try {
            return AssetBundleManifest::FromJson(bytes);
        } catch (const std::runtime_error& e) {
            // FromJson is given only the text, so the document's name is added here.
            throw std::runtime_error(fmt::format("{}: {}", context.document, e.what()));
        }
    }
    auto it = registry.decoders.find(Extension(entryPath));
    if (it == registry.decoders.end()) return new TextAsset(AssetName(entryPath), std::string(bytes));
    return it->second(AssetName(entryPath), bytes, context);
}

} // namespace Engine
