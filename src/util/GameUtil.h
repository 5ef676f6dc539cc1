#pragma once

#include "engine/core/DateTime.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/nav/NavMeshHit.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/RaycastHit.h"
#include "engine/scene/GameObject.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Engine {
class Rng;
class Animator;
class AudioSource;
class EventTrigger;
class SkinnedMeshRenderer;
struct Bounds;
struct PointerEventData;
enum class AnimatorControllerParameterType;
enum class EventTriggerType;
} // namespace Engine

namespace Game {

// A loosely typed value handed to the conversions (a script value in practice); monostate is absent.
using ConvertValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// Small helpers shared by the host and the scripts: clocks and dates, random values, conversions, scene
// object lookup and clean-up, angles, reachability and logging.
class GameUtil {
public:
    GameUtil() = delete;

    // ---- Clocks and dates. Dropped fractions are truncated toward zero.

    // 1970-01-01 00:00:00 UTC.
    static constexpr Engine::DateTime UnixEpoch{Engine::DateTime::UNIX_EPOCH_TICKS,
                                                Engine::DateTimeKind::Utc};
    // The local wall-clock time at UnixEpoch, computed on the first call and kept.
    static const Engine::DateTime& LocalUnixEpoch();
    // The same under the current time zone rules, computed afresh.
    static Engine::DateTime ComputeLocalUnixEpoch();

    // Milliseconds since UnixEpoch now; the clock of the network client and target tracking.
    static std::int64_t GetTime();
    // A recorded or replayed run reads one clock value per frame; 0 returns to the live clock.
    static void FreezeTime(std::int64_t milliseconds);
    static std::int64_t GetUTCMilliseconds();
    static std::int32_t GetUTCSeconds();
    static std::int64_t GetSecondsFromUTCDateTime(const Engine::DateTime& utcDateTime);
    static std::int64_t GetMillisecondsFromUTCDateTime(const Engine::DateTime& utcDateTime);
    // Measured from LocalUnixEpoch().
    static std::int64_t GetSecondsFromLocalDateTime(const Engine::DateTime& localDateTime);
    static std::int64_t DateTimeToTimeStamp(const Engine::DateTime& localDateTime);
    static std::int64_t GetMillisecondsFromLocalDateTime(const Engine::DateTime& localDateTime);
    // UnixEpoch plus the seconds, as UTC. Throws std::out_of_range beyond the calendar.
    static Engine::DateTime SecondsToUTCDateTime(std::int64_t seconds);
    // ComputeLocalUnixEpoch() plus the seconds, as local time. Throws std::out_of_range beyond the calendar.
    static Engine::DateTime TimeStampToDateTime(std::int64_t timeStampSec);

    // ---- Random values.

    // min <= result < max, from the engine's generator.
    static std::int32_t RandomInt(std::int32_t min, std::int32_t max);
    // min <= result <= max, from the engine's generator.
    static float RandomFloat(float min, float max);
    // Bounds of what a script's count may allocate: a text of at most MAX_TEXT_LENGTH characters, a hit
    // buffer of at most MAX_RAYCAST_HITS records. A count past them is an error naming it.
    static constexpr std::int32_t MAX_TEXT_LENGTH = 1 << 20;
    static constexpr std::int32_t MAX_RAYCAST_HITS = 1 << 16;

    // `count` characters from a generator seeded with RandomStringSeed(local ticks now): an odd draw r gives
    // 'A' + r % 26, an even one '0' + r % 10. Throws std::invalid_argument for a negative count and
    // std::length_error for one above MAX_TEXT_LENGTH.
    static std::string RandomString(std::int32_t count);
    // Low 32 bits of (ticks | (ticks >> 1)), the shift logical.
    static std::int32_t RandomStringSeed(std::int64_t ticks);
    // The characters of RandomString drawn from `rng`.
    static std::string RandomStringFrom(Engine::Rng& rng, std::int32_t count);

    // ---- Conversions. Numbers round to the nearest integer, ties to even; integer text ("-12", spaces
    // around allowed) is parsed; absent converts to 0, a bool to 1 or 0. Values that do not convert (bad
    // text, NaN) throw std::invalid_argument, values outside the target range std::out_of_range.
    static std::int32_t Int(const ConvertValue& o);
    static std::int64_t Long(const ConvertValue& o);
    // Decimal text is parsed; the result is rounded to 2 decimal places, ties to even (0.125 gives 0.12).
    static float Float(const ConvertValue& o);

    // ---- Small values.

    // The length, 0 for null.
    static std::int32_t GetBitArrayLength(const std::vector<std::uint8_t>* arr);
    static std::int32_t GetIntPtrSize();
    static bool IsNull(const Engine::Ref<Engine::Object>& obj);
    // The text after the last '_', or the whole text without one.
    static std::string Uid(std::string_view uid);
    // digitCount - 1 zeros (none when digitCount <= 1), then the number: (2, 10) gives "010". Throws
    // std::length_error for a digitCount above MAX_TEXT_LENGTH.
    static std::string FillZeroToNumStr(std::int32_t digitCount, std::int32_t number);
    // " xx" per byte, lowercase hex.
    static std::string byteArrayToHex(const std::vector<std::uint8_t>& ba);

    // ---- Geometry.

    // Whether the squared distance between the points exceeds distance squared.
    static bool V3DistanceCompare(const Engine::Vector3& firstPosition, const Engine::Vector3& secondPosition,
                                  float distance);
    // Degrees in (-180, 180] from v1 to v2 about normal.
    static float AngleSigned(const Engine::Vector3& v1, const Engine::Vector3& v2,
                             const Engine::Vector3& normal);
    // Limits the pitch of q to [MinimumX, MaximumX] degrees; the result has w = 1 and is not normalised.
    static Engine::Quaternion ClampRotationAroundXAxis(Engine::Quaternion q, float MinimumX, float MaximumX);

    // ---- System.

    // True unless the device reports no network reachability.
    static bool NetAvailable();
    // True when reachable through a local-area network (Wi-Fi or cable).
    static bool IsWifi();
    static void Log(std::string_view str);
    static void LogWarning(std::string_view str);
    static void LogError(std::string_view str);

    // ---- Scene objects. Paths are "/"-separated child names; absent objects give absent results.

    static Engine::GameObject* Child(Engine::GameObject* go, std::string_view subnode);
    static Engine::GameObject* Child(Engine::Transform* go, std::string_view subnode);
    // The object at `subnode` below the parent of `go`; absent for a root object.
    static Engine::GameObject* Peer(Engine::GameObject* go, std::string_view subnode);
    static Engine::GameObject* Peer(Engine::Transform* go, std::string_view subnode);

    // The T on the object at `subnode` below `go`, or null.
    template <class T> static T* Get(Engine::GameObject* go, std::string_view subnode) {
        Engine::GameObject* child = Child(go, subnode);
        return child ? child->GetComponent<T>() : nullptr;
    }
    template <class T> static T* Get(Engine::Transform* go, std::string_view subnode) {
        Engine::GameObject* child = Child(go, subnode);
        return child ? child->GetComponent<T>() : nullptr;
    }
    // Here the path must exist: a missing one throws std::invalid_argument naming it.
    template <class T> static T* Get(Engine::Component* go, std::string_view subnode) {
        if (!go) return nullptr;
        Engine::GameObject* child = Child(go->gameObject(), subnode);
        if (!child) ThrowMissingPath(go->gameObject(), subnode);
        return child->GetComponent<T>();
    }

    // Removes every T on `go` at once and adds a new T, which it returns; null when `go` is absent.
    template <class T> static T* Add(Engine::GameObject* go) {
        static_assert(std::is_base_of_v<Engine::Component, T> && !std::is_base_of_v<Engine::Transform, T>,
                      "Add takes a component type other than a transform");
        if (!go) return nullptr;
        std::vector<T*> found;
        go->GetComponents<T>(found);
        // Handles, as a destroy hook may remove another of them first.
        std::vector<Engine::Ref<T>> existing(found.begin(), found.end());
        for (const Engine::Ref<T>& component : existing)
            Engine::Object::DestroyImmediate(component.get());
        return go->AddComponent<T>();
    }
    template <class T> static T* Add(Engine::Transform* go) {
        return Add<T>(go ? go->gameObject() : nullptr);
    }

    // Destroys (at the end of the frame) every direct child whose name is not in `excepts`. Throws
    // std::invalid_argument when `excepts` is null.
    static void DeleteAllChildren(Engine::Transform* transform, const std::vector<std::string>* excepts);
    static void DeleteAllChildren(Engine::GameObject* go, const std::vector<std::string>* excepts);
    // Destroys (at the end of the frame) every direct child, last to first.
    static void ClearChild(Engine::Transform* go);
    static void ClearChild(Engine::GameObject* go);
    // Throws std::invalid_argument naming a layer name that is not defined.
    static void SetLayerOnAll(Engine::GameObject* obj, std::string_view layerName);
    static void SetLayerOnAll(Engine::Transform* obj, std::string_view layerName);
    // The object and every descendant, inactive ones included. Throws std::out_of_range unless 0 <= layer
    // < 32.
    static void SetLayerIntOnAll(Engine::GameObject* obj, std::int32_t layer);
    static void SetLayerIntOnAll(Engine::Transform* obj, std::int32_t layer);
    // World position.
    static void SetPosition(Engine::GameObject* go, float x, float y, float z);
    static void SetPosition(Engine::Transform* go, float x, float y, float z);
    // Throws std::invalid_argument when `go` is absent.
    static void GetPosition(Engine::GameObject* go, float& x, float& y, float& z);
    static void GetPosition(Engine::Transform* go, float& x, float& y, float& z);

    // Asset paths, files, hashing and codecs are GameUtilFiles (src/resources), a layer above this one.

    // ==== Physics: hit buffers, line tests and the nearest hit (src/util/GameUtilPhysics.cpp).

    // `count` empty hit records, the buffers scripts hand to ray casts. Throws std::invalid_argument
    // naming the count when it is negative and std::length_error when it is above MAX_RAYCAST_HITS.
    static std::vector<Engine::RaycastHit> CreateRaycastHitArr(std::int32_t count);
    static Engine::RaycastHit CreateRaycastHit();
    // The nearest hit on the segment from start to end against layerMask, triggers as the rule says; an
    // empty record (no collider) when nothing is hit.
    static Engine::RaycastHit Linecast(const Engine::Vector3& start, const Engine::Vector3& end,
                                       std::int32_t layerMask,
                                       Engine::QueryTriggerInteraction queryTriggerInteraction);
    // Of the first hitCount records (at most the buffer's length), the nearest whose owner object (the
    // body's object, else the collider's) is not named excludeObjName. A taken distance of exactly 0 counts
    // as nothing taken, so a later hit replaces it. Records without a collider are skipped. False, with
    // hitInfo emptied, when none qualifies.
    static bool GetNearestHitInfo(std::span<const Engine::RaycastHit> hitInfos,
                                  std::string_view excludeObjName, std::int32_t hitCount,
                                  Engine::RaycastHit& hitInfo);
    // ==== Render, sound, animation and interface helpers (src/util/GameUtilRender.cpp).

    // Clear or set the named layer's bit (layer number AND 31) in the main camera's culling mask; nothing
    // without a main camera. Throw std::invalid_argument naming a layer name that is not defined.
    static void HidenLayer(std::string_view layerName);
    static void ShowLayer(std::string_view layerName);
    // Enables the source and sets loop, volume and pitch; a playing source keeps playing unless
    // `interrupt`, else it plays from the start. Nothing when `source` is absent.
    static void PlaySound(Engine::AudioSource* source, bool loop, float volume, float pitch, bool interrupt);
    // The bounds, in the mesh's own space, of the shared mesh's vertices whose first bone weight is the
    // named bone; empty bounds at the origin when there are none (or no renderer, mesh or bone).
    static Engine::Bounds GetBoundary(Engine::SkinnedMeshRenderer* meshRenderer, std::string_view boneName);
    // Runs the registered collectors: garbage collection first, then unloading what nothing references
    // (unused temporary render targets among them).
    static void ClearMemory();
    enum class MemoryStage { Collect, Unload };
    // Returns an id for RemoveMemoryCollector; the script host and the asset loader register theirs.
    static int AddMemoryCollector(MemoryStage stage, std::function<void()> collector);
    static void RemoveMemoryCollector(int id);
    // Rebinds each material's shader to the loaded shader of the same name (a name not loaded keeps its
    // shader): particle, line and trail renderers of active objects (first shared material), mesh and
    // skinned-mesh renderers (every shared material) and terrains (material template), inactive included.
    static void FixShaders(Engine::GameObject* gameObject);
    static bool HasParameterOfType(const Engine::Animator* animator, std::string_view name,
                                   Engine::AnimatorControllerParameterType type);
    // Adds a new pointer-event trigger with one entry for the type calling `callback` with the event data,
    // and returns it; null when `gameObject` is absent. Throws std::invalid_argument for an empty callback.
    static Engine::EventTrigger*
    AddGameObjectListener(Engine::GameObject* gameObject, Engine::EventTriggerType eventTriggerType,
                          std::function<void(Engine::PointerEventData&)> callback);

private:
    [[noreturn]] static void ThrowMissingPath(const Engine::GameObject* go, std::string_view subnode);

    // ---- Navigation (GameUtilNav.cpp).
public:
    // One empty navigation-mesh hit record (no hit, infinite distance), for scripts that pass one to the
    // navigation queries.
    static Engine::NavMeshHit CreateNavMeshHit();
};

} // namespace Game
