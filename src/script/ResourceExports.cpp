// The asset loader and its records as scripts see them.
#include "engine/reflect/Declare.h"
#include "engine/ui/Sprite.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetFileInfo.h"
#include "resources/EncryptUtil.h"
#include "resources/LoadAssetBundleRequest.h"
#include "resources/ResourceManager.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace Game {

namespace R = Engine::Reflect;

// Publishes the hash and text helpers, three plain records and the resource manager under the
// names scripts use. Nothing is loaded or computed here: each entry only ties a script name to a
// C++ member or to a small lambda that forwards to it. Where a name appears more than once, as
// LoadAsset and AddLoadRequest do, each entry is another accepted argument list for the same
// operation. The strings are what scripts look up, so renaming one breaks its callers without any
// compile error.
ENGINE_DECLARE(ResourceExports) {
    using Utilities::EncryptUtil;
    // The lambdas declare no return type, so they return by value: a script gets its own result,
    // not a reference into the helper. md5file is bound directly, with its own signature.
    R::Static<EncryptUtil>("Game.Utilities.EncryptUtil")
        .Static("Encode", [](std::string_view m) { return EncryptUtil::Encode(m); }, {"message"})
        .Static("Decode", [](std::string_view m) { return EncryptUtil::Decode(m); }, {"message"})
        .Static("IsNumeric", [](std::string_view s) { return EncryptUtil::IsNumeric(s); }, {"str"})
        .Static("HashToMD5Hex", [](std::string_view s) { return EncryptUtil::HashToMD5Hex(s); },
                {"sourceStr"})
        .Static("md5", [](std::string_view s) { return EncryptUtil::md5(s); }, {"source"})
        .Static<&EncryptUtil::md5file>("md5file", {"file"});

    // The default constructor lets a script build an empty record and fill it in.
    R::Record<AssetFileInfo>("Game.AssetFileInfo")
        .Constructor<>()
        .Field<&AssetFileInfo::h>("h")
        .Field<&AssetFileInfo::s>("s")
        .Field<&AssetFileInfo::b>("b")
        .Field<&AssetFileInfo::v>("v");
    // Unlike the records on either side, this one lists no constructor; the entry describes only
    // how to read an instance that a script has been given.
    R::Record<AssetBundleInfo>("Game.AssetBundleInfo")
        .Field<&AssetBundleInfo::Name>("Name")
        .Field<&AssetBundleInfo::ReferencedCount>("ReferencedCount")
        .Field<&AssetBundleInfo::Bundle>("Bundle");
    R::Record<LoadAssetBundleRequest>("Game.LoadAssetBundleRequest")
        .Constructor<>()
        .Field<&LoadAssetBundleRequest::abName>("abName")
        .Field<&LoadAssetBundleRequest::csharpFunc>("csharpFunc");

    using M = ResourceManager;
    // A member function pointer carries no default arguments, so the short forms of LoadAsset and
    // AddLoadRequest each need a lambda of their own. NoFactory keeps scripts from creating a
    // manager.
    R::Class<M>("Game.ResourceManager")
        .Base<Engine::Behaviour>()
        .NoFactory()
        .Method<&M::LoadIndexFile>("LoadIndexFile", {"fromMainLuaVM"})
        .Method("GetAssetFileInfo",
                [](const M& m, std::string_view name) { return m.GetAssetFileInfo(name); }, {"bundleName"})
        .Method("CheckAssetBundle",
                [](const M& m, std::string_view name) { return m.CheckAssetBundle(name); }, {"abName"})
        .Method(
            "LoadAsset",
            [](M& m, const std::string& abName, const M::Callback& action) { m.LoadAsset(abName, action); },
            {"abName", "action"})
        .Method("LoadAsset",
                [](M& m, const std::string& abName, const M::Callback& action,
                   std::vector<std::string> names) { m.LoadAsset(abName, action, std::move(names)); },
                {"abName", "action", "assetNames"})
        // assetNames may be absent (nil): no assets wanted, as with the two-argument form.
        .Method("LoadAsset",
                [](M& m, const std::string& abName, const M::Callback& action,
                   const std::optional<std::string>& absent) {
                    // Nil arrives as an empty optional and passes. A bare string such as "icon",
                    // given where the list {"icon"} belongs, fills the optional and throws,
                    // instead of being dropped and loading no assets.
                    if (absent) throw std::invalid_argument("assetNames must be a list of names or nil");
                    // Same call as the two-argument form, so a nil third argument and an omitted
                    // one behave alike.
                    m.LoadAsset(abName, action);
                },
                {"abName", "action", "assetNames"})
        .Method("AddLoadRequest",
                [](M& m, const std::string& abName, const M::Callback& action) {
                    // Unlike LoadAsset, this passes the manager's result back to the script.
                    return m.AddLoadRequest(abName, action);
                },
                {"abName", "action"})
        .Method(
            "AddLoadRequest",
            [](M& m, const std::string& abName, const M::Callback& action, std::vector<std::string> names) {
                // The lambda owns the list, so moving it avoids a second copy of every name.
                return m.AddLoadRequest(abName, action, std::move(names));
            },
            {"abName", "action", "assetNames"})
        .Method(
            "AddSpriteAtlas",
            [](M& m, const std::string& name, Engine::SpriteAtlas* atlas) { m.AddSpriteAtlas(name, atlas); },
            {"name", "atlas"})
        .Method("GetSpriteAtlas", [](const M& m, std::string_view name) { return m.GetSpriteAtlas(name); },
                {"name"})
        .Method("GetSprite",
                [](const M& m, std::string_view atlas, std::string_view sprite) {
                    return m.GetSprite(atlas, sprite);
                },
                {"atlasName", "spriteName"})
        .Method("UnloadAssetBundle",
                [](M& m, std::string_view name, bool thorough) { m.UnloadAssetBundle(name, thorough); },
                {"abName", "isThorough"})
        .Method<&M::UnloadAllBundle>("UnloadAllBundle", {"isThorough"});
}

} // namespace Game
