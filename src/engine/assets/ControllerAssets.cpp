// Animator controllers in archives: ".controller" entries, JSON objects of the controller's fields.
#include "engine/anim/RuntimeAnimatorController.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTreeFields.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Engine {

namespace {

Object* DecodeController(std::string name, std::string_view bytes, const AssetContext& context) {
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::runtime_error(fmt::format("{}: a controller is a JSON object", context.document));
    // Each field may clear the ones after it, so they go in this order whatever the document's.
    static const char* const fields[] = {"layers", "parameters", "states", "transitions", "motions"};
    for (const auto& [key, value] : doc.items())
        if (std::find(std::begin(fields), std::end(fields), key) == std::end(fields))
            throw std::runtime_error(fmt::format("{}: RuntimeAnimatorController has no authored field '{}'",
                                                 context.document, key));
    auto controller = std::make_unique<RuntimeAnimatorController>(std::move(name));
    for (const char* field : fields)
        if (doc.contains(field)) SetAssetField(context, *controller, field, doc[field]);
    return controller.release();
}

[[maybe_unused]] const bool registered = [] {
    AssetDecoders::Register(".controller", &DecodeController);
    return true;
}();

} // namespace

} // namespace Engine
