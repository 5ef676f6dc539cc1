// GameUtil as scripts see it.
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/math/Bounds.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "resources/AssetBundleInfo.h"
#include "resources/GameUtilFiles.h"
#include "util/GameUtil.h"

#include <cstdint>
#include <fmt/format.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Game {

namespace R = Engine::Reflect;

namespace {

// Returns the first component, in the object's own order, that the type's isInstance accepts. The
// Get overloads resolve their path with U::Child and hand the resulting object here, so the search
// covers that one object and not its children.
Engine::Component* ComponentIn(Engine::GameObject* go, const R::TypeInfo* type) {
    // Checked before the object, so a wrong class argument raises an error even when the path led
    // to nothing. Without isInstance there is no way to test a component against the type.
    if (!type || !type->isInstance)
        throw std::invalid_argument("GameUtil.Get: the type is not a component type");
    // No object is an ordinary miss, not an error: the script gets nil.
    if (!go) return nullptr;
    // With two matching components on the object, the earlier one wins and the later one is never
    // looked at.
    for (Engine::Component* c : go->components())
        if (type->isInstance(c)) return c;
    // The same result as for a missing object, so a caller cannot tell the two apart from the
    // return value.
    return nullptr;
}

// The generic Add: every `type` on the object goes at once (their destroy hooks run first), then a new one.
Engine::Component* AddComponentOf(Engine::GameObject* go, const R::TypeInfo* type) {
    // Each hook is needed further down: isInstance finds the old components, create makes the new
    // one and toObject turns it back into an object. Transform is refused because the loop below
    // would otherwise destroy the object's own transform before adding another. The null test on
    // type stands first, as every later test dereferences it.
    if (!type || !type->isInstance || !type->create || !type->toObject ||
        type->IsA(R::TypeOf<Engine::Transform>()) || !type->IsA(R::TypeOf<Engine::Component>()))
        throw std::invalid_argument(fmt::format("GameUtil.Add: {} is not a component type that can be added",
                                                type ? type->name : std::string("nil")));
    // Tested after the type, as in ComponentIn: a nil object with a good type gives nil, while a
    // nil object with a bad type still throws.
    if (!go) return nullptr;
    // The raw pointer cannot show whether the object survived the destroy hooks. This handle can,
    // and it is tested before `go` is used again.
    const Engine::Ref<Engine::GameObject> keep(go);
    // Matches are gathered first and destroyed in a second loop, because destroying one while
    // walking components() could change the list under the iteration.
    std::vector<Engine::Ref<Engine::Component>> existing;
    for (Engine::Component* c : go->components())
        if (type->isInstance(c)) existing.emplace_back(c);
    // This finishes before the new component is made, so the new one can never be among those
    // destroyed. An object that held two of the type ends with one, the new one.
    for (const Engine::Ref<Engine::Component>& c : existing)
        Engine::Object::DestroyImmediate(c.get());
    // A destroy hook may have taken the object with it.
    if (!keep) return nullptr;
    // create returns an untyped pointer, which dynamic_cast cannot take. Only toObject of the same
    // type description can turn it into an engine object, so the two must come from the same
    // `type`.
    void* made = type->create(go);
    // A null from create, a null from toObject and an object that is not a component all end up as
    // a null `component`, which leaves one failure test below.
    auto* component = made ? dynamic_cast<Engine::Component*>(type->toObject(made)) : nullptr;
    // A component attached to some other object, or to none, counts as a failure too. The null
    // test must stay first, since gameObject() is called on the result. The old components are
    // already gone at this point, and the throw does not bring them back.
    if (!component || component->gameObject() != go)
        throw std::invalid_argument(
            fmt::format("GameUtil.Add: {} cannot be added to {}", type->name, go->name()));
    return component;
}

// Overloads that take nil where the host takes an absent list or array; an object there is a wrong argument.
int NoList(const char* operation, const Engine::Object* given) {
    // The parameter is an object pointer so that nil can match it, while a real list goes to the
    // overload taking a vector. Anything that is not null here is therefore an argument of the
    // wrong kind, and `operation` names the function in the message.
    if (given) throw std::invalid_argument(fmt::format("GameUtil.{}: expected a list or nil", operation));
    // GetBitArrayLength returns this zero as the length of an absent array; DeleteAllChildren
    // calls only for the check and drops it.
    return 0;
}

// A view, not a copy: it is valid only while `bytes` lives and keeps its size. The length is
// passed explicitly, so zero bytes inside the data do not cut it short.
std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
// Copies byte by byte through the iterator-range constructor. Where char is signed, a value of -1
// converts to 255, so bytes above 127 come through unchanged.
std::vector<std::uint8_t> ToBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

// One chain registers functions of two classes under a single name, so scripts reach those of
// GameUtilFiles through GameUtil as well. A name that appears several times is a set of overloads
// told apart by their parameter types, as with Int for a number, a string and a boolean.
ENGINE_DECLARE(GameUtilExports) {
    using U = GameUtil;
    using F = GameUtilFiles; // the asset-file block of the same script table
    // The template form needs a pointer that names exactly one function. Overloaded functions such
    // as Child get a lambda for each signature instead, and so do those whose arguments need
    // adapting. UnixEpoch is bound as the field itself, LocalUnixEpoch as a getter that calls the
    // function.
    R::Static<U>("Game.GameUtil")
        .Static<&U::GetTime>("GetTime")
        .Static<&U::GetUTCMilliseconds>("GetUTCMilliseconds")
        .Static<&U::GetUTCSeconds>("GetUTCSeconds")
        .StaticField<&U::UnixEpoch>("UnixEpoch")
        .StaticProperty("LocalUnixEpoch", [] { return U::LocalUnixEpoch(); })
        .Static<&U::ComputeLocalUnixEpoch>("ComputeLocalUnixEpoch")
        .Static<&U::GetSecondsFromUTCDateTime>("GetSecondsFromUTCDateTime", {"utcDateTime"})
        .Static<&U::GetMillisecondsFromUTCDateTime>("GetMillisecondsFromUTCDateTime", {"utcDateTime"})
        .Static<&U::GetSecondsFromLocalDateTime>("GetSecondsFromLocalDateTime", {"localDateTime"})
        .Static<&U::DateTimeToTimeStamp>("DateTimeToTimeStamp", {"localDateTime"})
        .Static<&U::GetMillisecondsFromLocalDateTime>("GetMillisecondsFromLocalDateTime", {"localDateTime"})
        .Static<&U::SecondsToUTCDateTime>("SecondsToUTCDateTime", {"seconds"})
        .Static<&U::TimeStampToDateTime>("TimeStampToDateTime", {"timeStampSec"})
        .Static<&U::RandomInt>("RandomInt", {"min", "max"})
        .Static<&U::RandomFloat>("RandomFloat", {"min", "max"})
        .Static<&U::RandomString>("RandomString", {"count"})
        .Static<&U::RandomStringSeed>("RandomStringSeed", {"ticks"})
        .Static("RandomStringFrom",
                [](const std::shared_ptr<Engine::Rng>& rng, std::int32_t count) {
                    // The generator is dereferenced on the next line, and dereferencing an empty
                    // shared_ptr is undefined, so nil has to be stopped here.
                    if (!rng) throw std::invalid_argument("GameUtil.RandomStringFrom: rng is nil");
                    return U::RandomStringFrom(*rng, count);
                },
                {"rng", "count"})
        // The general-object parameter: a number, a string or a boolean as the script has it.
        .Static("Int", [](double v) { return U::Int(ConvertValue(v)); }, {"o"})
        .Static("Int", [](std::string v) { return U::Int(ConvertValue(std::move(v))); }, {"o"})
        .Static("Long", [](double v) { return U::Long(ConvertValue(v)); }, {"o"})
        .Static("Long", [](std::string v) { return U::Long(ConvertValue(std::move(v))); }, {"o"})
        .Static("Float", [](double v) { return U::Float(ConvertValue(v)); }, {"o"})
        .Static("Float", [](std::string v) { return U::Float(ConvertValue(std::move(v))); }, {"o"})
        .Static("Int", [](bool v) { return U::Int(ConvertValue(v)); }, {"o"})
        .Static("Long", [](bool v) { return U::Long(ConvertValue(v)); }, {"o"})
        .Static("Float", [](bool v) { return U::Float(ConvertValue(v)); }, {"o"})
        // nil is an absent array.
        .Static("GetBitArrayLength", [](Engine::Object* arr) { return NoList("GetBitArrayLength", arr); },
                {"arr"})
        .Static("GetBitArrayLength",
                [](const std::vector<std::uint8_t>& arr) { return U::GetBitArrayLength(&arr); }, {"arr"})
        .Static<&U::GetIntPtrSize>("GetIntPtrSize")
        .Static<&U::byteArrayToHex>("byteArrayToHex", {"ba"})
        .Static("IsNull", [](Engine::Object* o) { return U::IsNull(Engine::Ref<Engine::Object>(o)); },
                {"obj"})
        .Static("Uid", [](std::string_view uid) { return U::Uid(uid); })
        .Static<&U::FillZeroToNumStr>("FillZeroToNumStr", {"digitCount", "number"})
        .Static<&U::V3DistanceCompare>("V3DistanceCompare")
        .Static<&U::AngleSigned>("AngleSigned")
        .Static<&U::ClampRotationAroundXAxis>("ClampRotationAroundXAxis")
        .Static<&U::NetAvailable>("NetAvailable")
        .Static<&U::IsWifi>("IsWifi")
        .Static("Log", [](std::string_view s) { U::Log(s); })
        .Static("LogWarning", [](std::string_view s) { U::LogWarning(s); })
        .Static("LogError", [](std::string_view s) { U::LogError(s); })
        .Static("Child", [](Engine::GameObject* go, std::string_view path) { return U::Child(go, path); })
        .Static("Child", [](Engine::Transform* t, std::string_view path) { return U::Child(t, path); })
        .Static("Peer", [](Engine::GameObject* go, std::string_view path) { return U::Peer(go, path); })
        .Static("Peer", [](Engine::Transform* t, std::string_view path) { return U::Peer(t, path); })
        .Static("ClearChild", [](Engine::GameObject* go) { U::ClearChild(go); })
        .Static("ClearChild", [](Engine::Transform* t) { U::ClearChild(t); })
        .Static("SetLayerIntOnAll", [](Engine::GameObject* go, int layer) { U::SetLayerIntOnAll(go, layer); })
        .Static("SetLayerIntOnAll", [](Engine::Transform* t, int layer) { U::SetLayerIntOnAll(t, layer); })
        .Static("SetLayerOnAll",
                [](Engine::GameObject* go, std::string_view layerName) { U::SetLayerOnAll(go, layerName); },
                {"obj", "layerName"})
        .Static("SetLayerOnAll",
                [](Engine::Transform* t, std::string_view layerName) { U::SetLayerOnAll(t, layerName); },
                {"obj", "layerName"})
        // A nil excepts is the host's own error, whatever `transform` is.
        .Static("DeleteAllChildren",
                [](Engine::Transform* t, Engine::Object* excepts) {
                    // Runs before the deletion, so a wrong argument throws while the children are
                    // still untouched.
                    NoList("DeleteAllChildren", excepts);
                    // The null pointer keeps an absent list distinct from an empty one, which the
                    // overloads below pass as the address of an empty vector.
                    U::DeleteAllChildren(t, nullptr);
                },
                {"transform", "excepts"})
        .Static("DeleteAllChildren",
                [](Engine::Transform* t, const std::vector<std::string>& excepts) {
                    // An empty table arrives as a non-null pointer to a list with no names in it.
                    // The pointer is good only for the duration of the call.
                    U::DeleteAllChildren(t, &excepts);
                },
                {"transform", "excepts"})
        .Static("DeleteAllChildren",
                [](Engine::GameObject* go, const std::vector<std::string>& excepts) {
                    // The exported parameter name stays `transform`, although this overload takes
                    // a game object.
                    U::DeleteAllChildren(go, &excepts);
                },
                {"transform", "excepts"})
        // The generic Get: the component type comes as a class table, GameUtil.Get(go, "Turret", Transform).
        .Static("Get",
                [](Engine::GameObject* go, std::string_view subnode, const R::TypeInfo* type) {
                    // The path is resolved before ComponentIn checks the type. Get(go, "Turret",
                    // Transform) finds the Turret object first, then its transform.
                    return ComponentIn(U::Child(go, subnode), type);
                },
                {"go", "subnode", "type"})
        .Static("Get",
                [](Engine::Transform* go, std::string_view subnode, const R::TypeInfo* type) {
                    return ComponentIn(U::Child(go, subnode), type);
                },
                {"go", "subnode", "type"})
        .Static("Get",
                [](Engine::Component* go, std::string_view subnode, const R::TypeInfo* type) {
                    // The component form requires the path, as the host's does.
                    if (!go) return static_cast<Engine::Component*>(nullptr);
                    // Called for its check of the path; the result is dropped on purpose.
                    // Transform only gives the template a type to compile with, as the type the
                    // script asked for is known at run time alone. Removing the call as unused
                    // would lose the requirement on the path.
                    U::Get<Engine::Transform>(go, subnode);
                    // The wanted component is looked up by its run-time type, as in the other two
                    // overloads, starting from the object that owns `go`.
                    return ComponentIn(U::Child(go->gameObject(), subnode), type);
                },
                {"go", "subnode", "type"})
        .Static("Add",
                [](Engine::GameObject* go, const R::TypeInfo* type) { return AddComponentOf(go, type); },
                {"go", "type"})
        .Static("Add",
                [](Engine::Transform* go, const R::TypeInfo* type) {
                    // A nil transform becomes a nil object instead of returning early, so
                    // AddComponentOf still checks the type and both overloads answer alike.
                    return AddComponentOf(go ? go->gameObject() : nullptr, type);
                },
                {"go", "type"})
        .Static("HidenLayer", [](std::string_view layerName) { U::HidenLayer(layerName); }, {"layerName"})
        .Static("ShowLayer", [](std::string_view layerName) { U::ShowLayer(layerName); }, {"layerName"})
        .Static<&U::PlaySound>("PlaySound", {"source", "loop", "volume", "pitch", "interrupt"})
        .Static("GetBoundary",
                [](Engine::SkinnedMeshRenderer* meshRenderer, std::string_view boneName) {
                    return U::GetBoundary(meshRenderer, boneName);
                },
                {"meshRenderer", "boneName"})
        .Static<&U::ClearMemory>("ClearMemory")
        .Static<&U::FixShaders>("FixShaders", {"gameObject"})
        .Static("HasParameterOfType",
                [](Engine::Animator* animator, std::string_view name,
                   Engine::AnimatorControllerParameterType type) {
                    return U::HasParameterOfType(animator, name, type);
                },
                {"animator", "name", "type"})
        .Static<&U::AddGameObjectListener>("AddGameObjectListener",
                                           {"gameObject", "eventTriggerType", "callback"})
        .Static("SetPosition",
                [](Engine::Transform* t, float x, float y, float z) { U::SetPosition(t, x, y, z); })
        .Static("SetPosition",
                [](Engine::GameObject* g, float x, float y, float z) { U::SetPosition(g, x, y, z); })
        .Static("GetPosition",
                [](Engine::Transform* t, float& x, float& y, float& z) { U::GetPosition(t, x, y, z); })
        .Static("GetPosition",
                [](Engine::GameObject* g, float& x, float& y, float& z) { U::GetPosition(g, x, y, z); })
        .Static<&U::CreateRaycastHitArr>("CreateRaycastHitArr", {"count"})
        .Static<&U::CreateRaycastHit>("CreateRaycastHit")
        .Static<&U::Linecast>("Linecast", {"start", "end", "layerMask", "queryTriggerInteraction"})
        .Static("GetNearestHitInfo",
                [](const std::vector<Engine::RaycastHit>& hitInfos, std::string_view excludeObjName,
                   std::int32_t hitCount, Engine::RaycastHit& hitInfo) {
                    // hitCount travels apart from the vector's size, so an array with more room
                    // than hits can be passed. hitInfo is a non-const reference, like x, y and z
                    // of GetPosition, which lets the call hand back a hit beside its return value.
                    return U::GetNearestHitInfo(hitInfos, excludeObjName, hitCount, hitInfo);
                },
                {"hitInfos", "excludeObjName", "hitCount", "hitInfo"})
        .Static<&U::CreateNavMeshHit>("CreateNavMeshHit")
        .Static("GetAssetDownloadPath", [](std::string_view f) { return F::GetAssetDownloadPath(f); },
                {"fileName"})
        .Static("GetStreamingAssetsPath", [](std::string_view f) { return F::GetStreamingAssetsPath(f); },
                {"fileName"})
        .Static("GetAssetRealPath", [](std::string_view ab) { return F::GetAssetRealPath(ab); }, {"abName"})
        .Static("FileInDownloadFolder", [](std::string_view f) { return F::FileInDownloadFolder(f); },
                {"fileName"})
        .Static("GetWWWPath", [](std::string_view path) { return F::GetWWWPath(path); }, {"path"})
        .Static<&F::GetFileText>("GetFileText", {"path"})
        .Static("GetABFileList", [](std::string_view content) { return F::GetABFileList(content); },
                {"abFileContent"})
        .Static<&F::GetFileSize>("GetFileSize", {"file"})
        // An absent file name does nothing, as the empty one does.
        .Static("SaveDataToFile",
                [](const std::optional<std::string>& file, std::string_view data) {
                    // The optional separates nil from an empty string: nil stops here, while an
                    // empty name still goes on to SaveDataToFile.
                    if (file) F::SaveDataToFile(*file, data);
                },
                {"file", "data"})
        .Static("md5", [](std::string_view source) { return F::md5(source); }, {"source"})
        .Static<&F::md5file>("md5file", {"file"})
        .Static("EncodeBase64", [](std::string_view code) { return F::EncodeBase64(code); }, {"code"})
        .Static("EncodeBase64",
                [](std::string_view code, std::string_view type) { return F::EncodeBase64(code, type); },
                {"code", "code_type"})
        .Static("DecodeBase64", [](std::string_view code) { return F::DecodeBase64(code); }, {"code"})
        .Static("DecodeBase64",
                [](std::string_view code, std::string_view type) { return F::DecodeBase64(code, type); },
                {"code", "code_type"})
        .Static<&F::CompressFileLZMA>("CompressFileLZMA", {"inFile", "outFile"})
        .Static<&F::DecompressFileLZMA>("DecompressFileLZMA", {"inFile", "outFile"})
        // Byte arrays are Lua strings both ways.
        .Static("CompressLZMABytes",
                [](const std::vector<std::uint8_t>& input) {
                    // The input is viewed in place and only the result is copied into a byte
                    // vector. `input` outlives the whole expression, so the view holds throughout.
                    return ToBytes(F::CompressLZMABytes(AsText(input)));
                },
                {"input"})
        .Static("DecompressLZMABytes",
                [](const std::vector<std::uint8_t>& input) {
                    return ToBytes(F::DecompressLZMABytes(AsText(input)));
                },
                {"inputBytes"})
        .Static("DecompressLZMABytesToString",
                [](const std::vector<std::uint8_t>& input) {
                    // No ToBytes here: the text is returned as the function gives it. LuaManager
                    // unpacks the script bundle's index with this same function.
                    return F::DecompressLZMABytesToString(AsText(input));
                },
                {"inputBytes"});
}

} // namespace Game
