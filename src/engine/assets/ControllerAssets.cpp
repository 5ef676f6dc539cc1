// Animator controllers in archives: ".controller" entries, JSON objects of the controller's fields, and
// ".overrideController" entries, a base controller with clips replaced by name.
#include "engine/anim/AnimatorOverrideController.h"
#include "engine/anim/RuntimeAnimatorController.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTreeError.h"
#include "engine/assets/ObjectTreeFields.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace Engine {

namespace {

// Builds the controller by handing each document field to SetAssetField, which also gets the
// context.
Object* DecodeController(std::string name, std::string_view bytes, const AssetContext& context) {
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::runtime_error(fmt::format("{}: a controller is a JSON object", context.document));
    // Each field may clear the ones after it, so they go in this order whatever the document's.
    static const char* const fields[] = {"layers", "parameters", "states", "transitions", "motions"};
    // Unknown keys are refused before anything is built, so a misspelt field is an error and is
    // not silently ignored.
    for (const auto& [key, value] : doc.items())
        if (std::find(std::begin(fields), std::end(fields), key) == std::end(fields))
            throw std::runtime_error(fmt::format("{}: RuntimeAnimatorController has no authored field '{}'",
                                                 context.document, key));
    // Held by a unique_ptr so that a field that throws does not leak the half-built controller.
    auto controller = std::make_unique<RuntimeAnimatorController>(std::move(name));
    // Walks the fixed list and not the document, whose keys nlohmann::json keeps sorted: that
    // order would put "motions" right after "layers" and ahead of "states". Absent fields are
    // skipped.
    for (const char* field : fields)
        if (doc.contains(field)) SetAssetField(context, *controller, field, doc[field]);
    return controller.release();
}

// Applies the base controller first, then the clip replacements one by one; an error in any of
// them discards the whole object.
Object* DecodeOverride(std::string name, std::string_view bytes, const AssetContext& context) {
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::runtime_error(
            fmt::format("{}: an override controller is a JSON object", context.document));
    for (const auto& [key, value] : doc.items())
        if (key != "controller" && key != "clips")
            throw std::runtime_error(fmt::format("{}: AnimatorOverrideController has no authored field '{}'",
                                                 context.document, key));
    auto over = std::make_unique<AnimatorOverrideController>();
    over->SetName(std::move(name));
    // The document's key "controller" stands for the object's field "runtimeAnimatorController".
    if (doc.contains("controller"))
        SetAssetField(context, *over, "runtimeAnimatorController", doc["controller"]);
    // "clips" is optional; without it the result has a base at most and no replacements.
    if (!doc.contains("clips")) return over.release();
    const nlohmann::json& clips = doc["clips"];
    if (!clips.is_object())
        throw ObjectTreeError(context.document, {}, "clips", "expected an object from clip names to clips");
    for (const auto& [original, ref] : clips.items()) {
        // Used as the field in errors, so a fault under "Run" is reported at "clips.Run" and not
        // just at "clips".
        const std::string field = "clips." + original;
        // Stays empty when the document gives null, and SetClip is still called with it for that
        // name.
        std::shared_ptr<AnimationClip> clip;
        if (!ref.is_null()) {
            // Exactly one member is accepted: {"asset": "run"} passes, {"asset": "run", "speed":
            // 2} has size 2 and is refused.
            if (!ref.is_object() || ref.size() != 1 || !ref.contains("asset") || !ref["asset"].is_string())
                throw ObjectTreeError(context.document, {}, field, "expected {\"asset\": name} or null");
            const std::string asset = ref["asset"].get<std::string>();
            // As with atlas textures, no resolver, an unknown name and an asset that is not a clip
            // all lead to the same error.
            Object* found = context.resolveAsset ? context.resolveAsset(asset) : nullptr;
            auto* asClip = dynamic_cast<AnimationClip*>(found);
            if (!asClip)
                throw ObjectTreeError(
                    context.document, {}, field,
                    fmt::format("no animation clip '{}' in this archive or the loaded ones", asset));
            clip = AnimationClip::Shared(asClip);
        }
        // SetClip reports a refusal without knowing the document, so it is rethrown with the
        // document and field attached.
        try {
            over->SetClip(original, std::move(clip));
        } catch (const std::invalid_argument& e) {
            throw ObjectTreeError(context.document, {}, field, e.what());
        }
    }
    return over.release();
}

// Initialising this constant is what registers the two decoders, during static initialisation; its
// value is not used. The extensions are written in lowercase because that is how Decode looks them
// up, so a ".overrideController" entry still matches.
[[maybe_unused]] const bool registered = [] {
    AssetDecoders::Register(".controller", &DecodeController);
    AssetDecoders::Register(".overridecontroller", &DecodeOverride);
    return true;
}();

} // namespace

} // namespace Engine
