#pragma once

#include "engine/core/Object.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace Engine {

// What a decoder may need besides the bytes.
struct AssetContext {
    // The entry (or file) being decoded, for error messages.
    std::string document;
    // Finds an asset named by an `{"asset": name}` field: the same archive first, then the loaded ones.
    // Null when absent.
    std::function<Object*(std::string_view name)> resolveAsset;
};

// Turns an archive entry into an asset object by the entry's extension. Decoders throw std::runtime_error
// naming the document and the fault; the new object belongs to the caller.
class AssetDecoders {
public:
    AssetDecoders() = delete;
    using Decoder = std::function<Object*(std::string name, std::string_view bytes, const AssetContext&)>;
    using SettingsFactory = std::function<Object*(std::string name, const nlohmann::json& doc)>;

    // Extension with its dot, lowercase (".prefab"). Replaces a decoder of the same extension.
    static void Register(std::string extension, Decoder decoder);
    // A `.asset` document whose "type" member is `type`.
    static void RegisterSettingsType(std::string type, SettingsFactory factory);

    // The asset name of an entry path: its last component without the final extension.
    static std::string AssetName(std::string_view entryPath);
    // Lowercase final extension with its dot, empty when there is none.
    static std::string Extension(std::string_view entryPath);
    // Decodes by extension; an extension no decoder knows gives a TextAsset (the bytes).
    static Object* Decode(std::string_view entryPath, std::string_view bytes, const AssetContext& context);
};

} // namespace Engine
