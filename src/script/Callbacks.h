#pragma once

#include "engine/physics/Collision.h"
#include "engine/physics/RaycastHit.h"
#include "engine/reflect/Any.h"
#include "engine/reflect/Traits.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/Transform.h"
#include "net/IClear.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Game {

class Main;

// The host's callback interfaces; script tables implement them through adapters (ScriptAdapters.cpp),
// each call looking the table's function up by the method's name.

// Contact events of a vehicle's own body, passed on by the vehicle. The collision record is valid during
// the call only.
class ICollisionCallback {
public:
    virtual ~ICollisionCallback() = default;
    virtual void OnCollisionEnter(const Engine::Collision& collision) = 0;
    virtual void OnCollisionStay(const Engine::Collision& collision) = 0;
    virtual void OnCollisionExit(const Engine::Collision& collision) = 0;
    virtual void OnTriggerEnter(Engine::Collider* collider) = 0;
    virtual void OnTriggerStay(Engine::Collider* collider) = 0;
    virtual void OnTriggerExit(Engine::Collider* collider) = 0;
};

// Hittable scenery; the scripts call it.
class IHitObject {
public:
    virtual ~IHitObject() = default;
    virtual void Hit(Engine::Transform* collider, float animationTime, bool playSound) = 0;
};

// Called by the battle panel when an attack pointer has finished hiding.
class IPanelBattleCallback {
public:
    virtual ~IPanelBattleCallback() = default;
    virtual void AttackPointerHiden(std::int64_t guid, std::int32_t index) = 0;
};

// Called by the battle camera when it aims at an object.
class AimCallback {
public:
    virtual ~AimCallback() = default;
    virtual void AimChanged(std::int64_t enemyGuid) = 0;
};

// Called by a head-up pop-up once its display time has run out.
class HUDPOPCallback {
public:
    virtual ~HUDPOPCallback() = default;
    virtual void Over() = 0;
};

// Untyped comparer a host sort may take (negative, zero or positive); its arguments are general objects.
class IComparer {
public:
    virtual ~IComparer() = default;
    virtual std::int32_t Compare(const Engine::Reflect::Any& x, const Engine::Reflect::Any& y) = 0;
};

// A script table held by the host: `self` of the scripts' own delegates. Handed back to a script it is the
// table itself, not a copy.
class LuaTable final : public Engine::Reflect::ScriptBacked {
public:
    using ScriptBacked::ScriptBacked;
};

// The general objects of a LuaCall: numbers, strings and booleans reach the script as themselves, anything
// else as a reference; a Lua sequence of mixed values comes back the same way.
using LuaCallParams = std::vector<Engine::Reflect::Any>;

// Callback delegates: a script function stored where the host expects one of these.
using LuaStart = std::function<void(Main* root)>;
// The vehicles the player's side sees, nearest first. The player's vehicle lends its own list with itself
// as the owner ({UnitIDInView, this}), so a view kept past the call, or used after the vehicle is
// destroyed inside it, answers an error instead of reading freed memory.
using VisibilityChange = std::function<void(Engine::Reflect::OwnedList<std::vector<std::int16_t>> ids)>;
using HUDInScreen = std::function<void(bool inScreen)>;
using ParachuteOnGround = std::function<void()>;
using AudioSoundOver = std::function<void()>;
using OnPreFire = std::function<void()>;
// A projectile's ray-test hits, nearest first; the first `count` records are valid. True stops the shot.
// The projectile lends its own buffer with itself as the owner ({_hits, this}): a script that destroys the
// projectile during the call finds the list no longer valid instead of freed memory.
using HandleCollide = std::function<bool(
    Engine::Reflect::OwnedList<std::vector<Engine::RaycastHit>> hitInfos, std::int32_t count)>;
// Offered for the scripts' own use; the host never invokes these.
using LuaCall = std::function<void(std::shared_ptr<LuaTable> self, const LuaCallParams& param)>;
// Returns a table (null when the script returns nil); any other result is an error to the caller.
using LuaNew = std::function<std::shared_ptr<LuaTable>(std::shared_ptr<LuaTable> self)>;

} // namespace Game
