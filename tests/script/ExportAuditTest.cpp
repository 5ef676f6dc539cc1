// The export lists held against what the binding really offers: every own type exported, no excluded member
// reachable, every platform type the lists name either present here, stood in for, or given a reason.
#include "engine/reflect/Exclusions.h"
#include "engine/reflect/TypeInfo.h"
#include "net/NetDelegates.h"
#include "script/Callbacks.h"
#include "script/GameGenConfig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using Game::GameGenConfig;
namespace R = Engine::Reflect;

namespace {

// The host's own exported types, by the part of the system that specifies them.
struct OwnType {
    // Goes into the failure message in front of the name, so a missing type can be traced to its
    // area. No check depends on it.
    const char* part;
    // The name handed to the registry lookup. Most rows give the bare type name; the nested
    // container of FuzzyValueSet is written out with its namespace and outer type.
    const char* name;
    // True takes the row out of the registry lookup but leaves it in the row count. The default
    // lets ordinary rows be written with two values.
    bool delegate = false; // a script function where the host takes one (checked at compile time below)
};
// A new own type needs a row here and a new total in EveryOwnTypeIsExported. A delegate needs the
// flag in its row and a term in the static_assert below as well, because the flag alone makes the
// lookup skip it and nothing else would then check it.
const OwnType kOwnTypes[] = {
    {"shell", "Main"},
    {"shell", "Managers"},
    {"shell", "IBehaviorCallback"},
    {"shell", "IApplicationCallback"},
    {"shell", "GlobalData"},
    {"shell", "AppConst"},
    {"shell", "GameConst"},
    {"shell", "TankControlType"},
    {"shell", "TankStateType"},
    {"shell", "TurretAimType"},
    {"shell", "VersionInfo"},
    {"shell", "GameSetting"},
    {"shell", "AnimationCurveItem"},
    {"script", "LuaManager"},
    {"script", "ICollisionCallback"},
    {"script", "IHitObject"},
    {"script", "IClear"},
    {"script", "IPanelBattleCallback"},
    {"script", "ISDKWrapper"},
    {"script", "ISDKCallback"},
    {"script", "AimCallback"},
    {"script", "HUDPOPCallback"},
    {"script", "LuaStart", true},
    {"script", "LuaCall", true},
    {"script", "LuaNew", true},
    {"script", "LuaNetDataEventHandle", true},
    {"script", "LuaNetStatusEventHandle", true},
    {"script", "VisibilityChange", true},
    {"script", "HUDInScreen", true},
    {"script", "ParachuteOnGround", true},
    {"script", "AudioSoundOver", true},
    {"script", "OnPreFire", true},
    {"script", "HandleCollide", true},
    {"resources", "ResourceManager"},
    {"resources", "LoadAssetBundleRequest"},
    {"resources", "AssetFileInfo"},
    {"resources", "AssetBundleInfo"},
    {"util", "GameUtil"},
    {"net", "NetManager"},
    {"net", "NetDataEvent"},
    {"net", "NetStatusEvent"},
    {"net", "HttpUtil"},
    {"net", "CertHandler"},
    {"vehicle", "Unit"},
    {"vehicle", "TankUnit"},
    {"vehicle", "TankUnitGarage"},
    {"vehicle", "UnitData"},
    {"vehicle", "EquipBase"},
    {"vehicle", "ChassisBase"},
    {"vehicle", "ChassisTrackBase"},
    {"vehicle", "WheelGroundData"},
    {"vehicle", "WheelUpData"},
    {"vehicle", "TurretBase"},
    {"vehicle", "TurretGatling"},
    {"vehicle", "TurretLaser"},
    {"vehicle", "TurretMissile"},
    {"vehicle", "TurretNuke"},
    {"vehicle", "TurretRocket"},
    {"vehicle", "LOSAimScanner"},
    {"vehicle", "CollisionInfo"},
    {"vehicle", "TankUnitOwner"},
    {"vehicle", "TankUnitOther"},
    {"projectile", "BulletBase"},
    {"projectile", "Bullet"},
    {"projectile", "Missile"},
    {"projectile", "Rocket"},
    {"projectile", "Nuke"},
    {"projectile", "Laser"},
    {"projectile", "Particle"},
    {"projectile", "Parachute"},
    {"projectile", "ParachuteState"},
    {"scenery", "RoomObject"},
    {"scenery", "Trigger"},
    {"scenery", "CapturePoint"},
    {"scenery", "DestroyableObject"},
    {"scenery", "DestroyableObjectState"},
    {"scenery", "FallDownObject"},
    {"scenery", "FallDownObjectState"},
    {"scenery", "CrashableObjectState"},
    {"camera", "BattleCamera"},
    {"camera", "GarageCamera"},
    {"ui", "PanelBattle"},
    {"ui", "GunAimPointer"},
    {"ui", "GunAimPointerCircle"},
    {"ui", "GunAimPointerRect"},
    {"ui", "AttackPointer"},
    {"ui", "HUD"},
    {"ui", "HUDPOP"},
    {"ui", "MinimapItem"},
    {"ui", "MinimapPlayer"},
    {"ui", "CapturePointUI"},
    {"fuzzy", "FuzzyRule"},
    {"fuzzy", "FuzzyRuleSet"},
    {"fuzzy", "FuzzySet"},
    {"fuzzy", "FuzzyValue"},
    {"fuzzy", "FuzzyValueSet"},
    {"fuzzy", "Game.FuzzyValueSet.Container"},
    {"fuzzy", "FuzzyVariable"},
    {"fuzzy", "FuzzyExpression"},
    {"fuzzy", "FuzzyAnd"},
    {"fuzzy", "FuzzyOr"},
    {"fuzzy", "FuzzyNot"},
    {"fuzzy", "FuzzyVery"},
    {"fuzzy", "FuzzyFairly"},
    {"fuzzy", "FuzzyVariableExpression"},
    {"fuzzy", "Coords"},
    {"fuzzy", "ShoulderMembershipFunction"},
    {"fuzzy", "TriangularMemebershipFunction"},
    {"fuzzy", "RuleEvaluator"},
    {"audio", "AudioManager"},
    {"audio", "AudioConfig"},
    {"audio", "AudioSrc"},
    {"input", "InputManager"},
    {"input", "GameInput"},
    {"sdk", "VexaSDK"},
    {"sdk", "VexaAndroidWrapper"},
    {"sdk", "VexaiOSWrapper"},
    {"sdk", "VexaSDKAndroidCallback"},
    {"sdk", "MainThreadDispatcher"},
    {"sdk", "DelayedQueueItem"},
};


// The callback delegates cross as script functions wherever the host takes one; they have no type entry.
template <class F> struct IsDelegate : std::false_type {};
// Matches a std::function of any return type and any number of parameters, since A may be an empty
// pack. The match is on the exact type: a reference to a std::function or a const one falls back
// to the primary template and counts as no delegate.
template <class Ret, class... A> struct IsDelegate<std::function<Ret(A...)>> : std::true_type {};
// Shorthand that keeps the assertion below readable; it takes the type as written, without
// stripping references or const.
template <class F> constexpr bool kIsDelegate = IsDelegate<F>::value;
// This is the compile-time half of the audit for the eleven rows flagged as delegates. If one of
// these aliases turned into a class or a plain function pointer, the build would stop here,
// whereas the run-time test would still skip the row and pass. Keep the terms and the flagged rows
// in step.
static_assert(kIsDelegate<Game::LuaStart> && kIsDelegate<Game::LuaCall> && kIsDelegate<Game::LuaNew> &&
              kIsDelegate<Game::LuaNetDataEventHandle> && kIsDelegate<Game::LuaNetStatusEventHandle> &&
              kIsDelegate<Game::VisibilityChange> && kIsDelegate<Game::HUDInScreen> &&
              kIsDelegate<Game::ParachuteOnGround> && kIsDelegate<Game::AudioSoundOver> &&
              kIsDelegate<Game::OnPreFire> && kIsDelegate<Game::HandleCollide>);

// What stands for a list entry the host has no type of that name for: a host type (checked to exist) or
// nothing, and why.
struct Standing {
    const char* by; // a host type's name, or "" when nothing stands for it
    const char* reason;
};
// Looked up by the exact type name a list entry carries, including the generic arity and the
// bracketed arguments: List`1[System.Int32] and List`1[System.Int64] are separate rows even though
// they share a reason. A row speaks for its own key, so a new generic instance in the lists needs
// a row of its own.
const std::map<std::string, Standing>& Standings() {
    // Built on the first call and kept for the rest of the run, so the reference handed out stays
    // valid and iterators from separate calls belong to the same map. A key written twice does not
    // fail to compile: std::map keeps one of the two rows and drops the other without a word, so
    // look for an existing row before adding one.
    static const std::map<std::string, Standing> table = {
        {"System.Collections.Generic.List`1[Game.TankUnit]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[Game.TankUnitOther]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[Game.WheelUpData]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[Game.WheelGroundData]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.Dictionary`2[System.Int64,Game.TankUnit]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.Dictionary`2[System.Int64,Game.TankUnit].Enumerator",
         {"", "pairs over a map view gives each key and value; no enumerator object"}},
        {"System.Collections.Generic.KeyValuePair`2[System.Int64,Game.TankUnit]",
         {"", "pairs over a map view gives each key and value; no pair object"}},
        {"System.Object",
         {"", "a general object is a plain script value or a host reference (Reflect::Any)"}},
        {"System.String", {"", "strings are Lua strings both ways"}},
        {"System.Decimal", {"", "numbers are Lua numbers; no host call takes a decimal"}},
        {"System.Array",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Guid", {"", "no host call takes or gives one; ids cross as numbers and strings"}},
        {"System.Collections.Generic.IEnumerable`1[System.String]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[System.Int64]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[System.Int32]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[System.String]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[System.Single]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[System.Double]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.List`1[System.Boolean]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.HashSet`1[System.Int64]",
         {"", "no host member takes or gives a set; a script table keyed by id is the scripts' own"}},
        {"System.Collections.Generic.HashSet`1[System.Int64].Enumerator",
         {"", "no host member takes or gives a set"}},
        {"System.Action",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`2",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Func`1[System.Object]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Collections.Generic.Dictionary`2[System.String,System.String]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.Dictionary`2[System.String,System.String].Enumerator",
         {"", "pairs over a map view gives each key and value"}},
        {"System.Collections.Generic.KeyValuePair`2[System.String,System.String]",
         {"", "pairs over a map view gives each key and value"}},
        {"System.Collections.Generic.Dictionary`2[System.String,System.Object]",
         {"", "host lists, arrays and maps cross as views of the host's own (list[0], Count or Length, Add, "
              "pairs); a Lua sequence or table is taken where the host expects one"}},
        {"System.Collections.Generic.Dictionary`2[System.String,System.Object].Enumerator",
         {"", "pairs over a map view gives each key and value"}},
        {"System.Collections.Generic.KeyValuePair`2[System.String,System.Object]",
         {"", "pairs over a map view gives each key and value"}},
        {"System.IO.Directory",
         {"Game.GameUtil", "the scripts' file operations: GameUtil's folders and files (SaveDataToFile, the "
                           "LZMA files) and Lua's io"}},
        {"System.IO.File",
         {"Game.GameUtil", "the scripts' file operations: GameUtil's folders and files (SaveDataToFile, the "
                           "LZMA files) and Lua's io"}},
        {"System.IO.Path",
         {"Game.GameUtil", "GameUtil builds the asset and file paths (GetStreamingAssetsPath, file URLs)"}},
        {"System.Net.WebClient",
         {"Game.HttpUtil", "blocking GET and form POST with cookies and certificate checks"}},
        {"System.Net.IPAddress",
         {"", "addresses cross as text; the network manager resolves host names itself"}},
        {"System.Uri", {"", "URLs cross as text"}},
        {"Engine.Skybox",
         {"Engine.RenderSettings", "the sky is a render setting here; there is no sky-box component"}},
        {"Engine.AnimationState", {"Engine.Animation", "legacy clips are played by name through Animation"}},
        {"Engine.EventTrigger.Entry",
         {"Engine.EventTrigger", "an event trigger takes a script function per event type"}},
        {"Engine.EventTrigger.TriggerEvent",
         {"Engine.EventTrigger", "an event trigger takes a script function per event type"}},
        {"Engine.BaseEventData",
         {"Engine.PointerEventData", "every event the interface raises is a pointer event"}},
        {"Engine.UnityEvent",
         {"Engine.ButtonClickedEvent", "the widgets' events take script functions as listeners"}},
        {"Engine.TerrainData", {"Engine.Terrain", "terrain heights are read through Terrain"}},
        {"Engine.AnalyticsEvent", {"Engine.Analytics", "standard events are sent by name through Analytics.CustomEvent"}},
        {"Engine.TouchSprite",
         {"Engine.TouchControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.InputDeviceClass",
         {"Engine.InputDevice",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.InputDeviceStyle",
         {"Engine.InputDevice",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.OneAxisInputControl",
         {"Engine.InputControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.PlayerActionSet",
         {"Game.GameInput", "the touch and controller layer is read by the host's InputManager and GameInput "
                            "(sticks, tracks, actions); the scripts never reach its inner types"}},
        {"Engine.PlayerAction",
         {"Game.GameInput", "the touch and controller layer is read by the host's InputManager and GameInput "
                            "(sticks, tracks, actions); the scripts never reach its inner types"}},
        {"Engine.PlayerTwoAxisAction",
         {"Game.GameInput", "the touch and controller layer is read by the host's InputManager and GameInput "
                            "(sticks, tracks, actions); the scripts never reach its inner types"}},
        {"Engine.DeadZone",
         {"", "the touch and controller layer is read by the host's InputManager and GameInput (sticks, "
              "tracks, actions); the scripts never reach its inner types"}},
        {"Engine.DeadZoneFunc",
         {"", "the touch and controller layer is read by the host's InputManager and GameInput (sticks, "
              "tracks, actions); the scripts never reach its inner types"}},
        {"Engine.InputControlState",
         {"", "the touch and controller layer is read by the host's InputManager and GameInput (sticks, "
              "tracks, actions); the scripts never reach its inner types"}},
        {"Engine.TouchControl.AnchorPoint",
         {"Engine.TouchControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.TouchControl.SnapAngles",
         {"Engine.TouchControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.TouchControl.LockAxis",
         {"Engine.TouchControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.TouchControl.DragAxis",
         {"Engine.TouchControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.TouchSprite.Shape",
         {"Engine.TouchControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.TouchControl.GizmoShowOption",
         {"Engine.TouchControl",
          "the touch and controller layer is read by the host's InputManager and GameInput (sticks, tracks, "
          "actions); the scripts never reach its inner types"}},
        {"Engine.ShowOptions.resultCallback",
         {"Engine.ShowOptions", "a script function stored in ShowOptions.resultCallback"}},
        {"Engine.PushService.AppOptions",
         {"Engine.PushService",
          "the boot runs the push service's dependency test and hands tokens and messages to "
          "IApplicationCallback; scripts see only PushService and the two event records"}},
        {"Engine.PushService.Analytics",
         {"Engine.PushService",
          "the boot runs the push service's dependency test and hands tokens and messages to "
          "IApplicationCallback; scripts see only PushService and the two event records"}},
        {"Engine.PushService.Parameter",
         {"Engine.PushService",
          "the boot runs the push service's dependency test and hands tokens and messages to "
          "IApplicationCallback; scripts see only PushService and the two event records"}},
        {"Engine.PushService.Messaging",
         {"Engine.PushService",
          "the boot runs the push service's dependency test and hands tokens and messages to "
          "IApplicationCallback; scripts see only PushService and the two event records"}},
        {"Engine.PushService.Message",
         {"Engine.MessageReceivedEventArgs",
          "the boot runs the push service's dependency test and hands tokens and messages to "
          "IApplicationCallback; scripts see only PushService and the two event records"}},
        {"Engine.PushService.Notification",
         {"Engine.MessageReceivedEventArgs",
          "the boot runs the push service's dependency test and hands tokens and messages to "
          "IApplicationCallback; scripts see only PushService and the two event records"}},
        {"Engine.PushService.AndroidNotificationParams",
         {"Engine.MessageReceivedEventArgs",
          "the boot runs the push service's dependency test and hands tokens and messages to "
          "IApplicationCallback; scripts see only PushService and the two event records"}},
        {"CameraRig.Brain",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.BrainEvents",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.FreeLook",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.VirtualCamera",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.VirtualCameraBase",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Composer",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.OrbitalTransposer",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Transposer",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.FramingTransposer",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Collider",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Extension",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.ComponentBase",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.CameraState",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Blend",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.BlendDefinition",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.BlenderSettings",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Core",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.TargetGroup",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.BasicMultiChannelPerlin",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.ImpulseSource",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Core.CreateRigDelegate",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Core.DestroyRigDelegate",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Core.AxisInputDelegate",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"CameraRig.Core.BlendOverrideDelegate",
         {"", "no camera rig here: the battle and garage cameras (BattleCamera, GarageCamera) place the view "
              "and the scripts drive those"}},
        {"System.Func`3[System.Double,System.Double,System.Double]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1[System.String]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1[System.Double]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1[System.Single]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1[System.Boolean]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1[System.Int64]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1[System.Int32]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`2[System.Boolean,System.Int32]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`2[System.Int64,System.Int32]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"System.Action`1[System.Object[]]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"Engine.UnityAction",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"Engine.UnityAction`1[System.Boolean]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"Engine.UnityAction`1[Engine.BaseEventData]",
         {"", "script functions cross wherever the host takes a callback of that signature (a std::function "
              "parameter, field or property)"}},
        {"Engine.UnityEventBase",
         {"Engine.ButtonClickedEvent", "the widgets' events take script functions as listeners"}}};
    return table;
}

// The one question the audits put to the registry: is there a type under this name? It is asked
// with bare names, such as TankUnit from the own-type table, and with qualified ones, such as
// Game.GameUtil from the standings, so the tests rely on the lookup resolving both forms.
bool Exported(const std::string& name) {
    return R::Registry::Find(name) != nullptr;
}

// Goes through the whole table before judging, so one run names the full set of missing types
// instead of stopping at the first. With 120 rows, eleven of them delegates, 109 names are looked
// up.
TEST(ExportAuditTest, EveryOwnTypeIsExported) {
    // Guards the table itself. A row deleted by accident would otherwise make the test easier to
    // pass, since a type that is not listed is not looked for. The count covers the delegate rows
    // too.
    EXPECT_EQ(std::size(kOwnTypes), 120u);
    std::vector<std::string> missing;
    for (const OwnType& t : kOwnTypes) {
        // Delegates have no registry entry, so looking them up would report all eleven as missing.
        // Their check is the static_assert above.
        if (t.delegate) continue;
        if (!Exported(t.name)) missing.push_back(std::string(t.part) + ": " + t.name);
    }
    // Put together up front so that a failure prints a single message with one line per type, for
    // example "vehicle: TankUnit".
    std::string list;
    for (const std::string& m : missing)
        list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " own types are not exported:" << list;
}

// Black-listed members this host has and keeps, with the reason: content files write them by name.
const std::set<std::string> kKeptForContent = {
    // an animator's "parameters" in prefabs: [{ "name": "state", "type": "Int" }]
    "Engine.AnimatorControllerParameter.name",
};

// Gives the parameter type names of one overload, in the form the exclusion lists are matched
// against. A blacklist entry can name a single overload, so the names have to go along with the
// member for the right one to be picked.
std::vector<std::string> Params(const R::Overload& o) {
    return R::ParameterTypeNames(o);
}

// Walks the registry and asks the exclusion lists about what it finds, which is the opposite
// direction to the other audits: they start from a list and look in the registry. Methods and
// constructors are asked about per overload, properties once by name.
TEST(ExportAuditTest, NoExportedMemberIsOneTheListsExclude) {
    // Holds type and member name without parameters, so a method with two excluded overloads
    // appears twice.
    std::vector<std::string> reachable;
    for (const R::TypeInfo* t : R::Registry::All()) {
        // Shared by the five loops below so that a method, a constructor and a property are
        // described and judged in the same way. It captures by reference and uses the current t,
        // so it has to stay inside the loop over types. The parameter list is taken by value
        // because it is moved into the description.
        auto check = [&](R::MemberKind kind, const std::string& name, std::vector<std::string> params,
                         bool isStatic) {
            // The second field, the generic type's name, is left empty, so registered types are
            // judged as non-generic ones. The rules for generic pairs, sets and dictionaries
            // therefore do not come into play here; TheFilterAndTheBlackListPickTheirMembers
            // covers them with made-up descriptions.
            R::MemberDescription d{t->fullName, {}, kind, name, std::move(params), isStatic};
            const std::string full = t->fullName + "." + name;
            // The exception is matched by type and member name without parameters. For
            // Engine.AnimatorControllerParameter and name, the joined text is the one entry in the
            // kept set, so the member is passed over although the lists exclude it. Keeping a
            // method this way would spare its whole set of overloads.
            if (GameGenConfig::Excludes(d) && !kKeptForContent.count(full)) reachable.push_back(full);
        };
        // Overloads are asked about one at a time because an exclusion may hit one and spare its
        // neighbour: OverlapBoxNonAlloc with four parameters is blacklisted, while the form with
        // two is not.
        for (const auto& m : t->methods)
            for (const R::Overload& o : m->overloads)
                check(R::MemberKind::Method, m->name, Params(o), false);
        for (const auto& m : t->staticMethods)
            for (const R::Overload& o : m->overloads)
                check(R::MemberKind::Method, m->name, Params(o), true);
        // Constructors have no name of their own in the registry, so they are given .ctor, the
        // name the lists use. With another name here, an excluded constructor would go unnoticed.
        for (const R::Overload& o : t->constructors.overloads)
            check(R::MemberKind::Constructor, ".ctor", Params(o), true);
        // Properties are described with an empty parameter list, matching how the lists name them:
        // by type and member alone, as with areaSize on Engine.Light.
        for (const auto& p : t->properties)
            check(R::MemberKind::Property, p->name, {}, false);
        for (const auto& p : t->staticProperties)
            check(R::MemberKind::Property, p->name, {}, true);
    }
    std::string list;
    for (const std::string& r : reachable)
        list += "\n  " + r;
    // A name printed here is either a binding that has to go or a deliberate exception, which then
    // belongs in kKeptForContent together with its reason.
    EXPECT_TRUE(reachable.empty()) << "excluded but reachable:" << list;
    // The one black-listed member this host has is content: it stays, and stays authorable.
    const R::TypeInfo* parameter = R::Registry::Find("Engine.AnimatorControllerParameter");
    // ASSERT rather than EXPECT, because the next line dereferences the pointer. This also keeps
    // the exception honest: if the type or its name property were gone from the registry, the loop
    // above would find nothing to object to and the entry in kKeptForContent would go stale
    // unseen.
    ASSERT_NE(parameter, nullptr);
    EXPECT_NE(parameter->FindProperty("name"), nullptr);
}

// Pins the sizes of the lists, so that an entry lost or added by mistake, for instance in a merge,
// shows up as a changed number. The other audits cannot notice a lost entry, as they look at what
// the lists still hold. Whoever changes a list on purpose updates the numbers here, for the
// callable list both the total and the count of the group.
TEST(ExportAuditTest, TheListsHoldWhatTheyDeclare) {
    EXPECT_EQ(GameGenConfig::GCOptimizeList.size(), 43u);
    // Counts entries, repeats included. The total by group further down is smaller, 263, because
    // there a type repeated within its group counts once.
    EXPECT_EQ(GameGenConfig::ScriptCallableList.size(), 268u);
    EXPECT_EQ(GameGenConfig::ScriptImplementableList.size(), 37u);
    EXPECT_EQ(GameGenConfig::BlackList.size(), 61u);
    // Collects the types under their group label. The set drops a type that is listed twice in the
    // same group, while a type listed in two groups is kept in both and counts in each.
    std::map<std::string, std::set<std::string>> groups;
    for (const auto& e : GameGenConfig::ScriptCallableList)
        groups[e.group].insert(e.type);
    // The keys must match the group labels in the list letter for letter. A relabelled group would
    // be looked up under its old name here and be reported with a count of 0.
    const std::map<std::string, std::size_t> expected = {{"own generic instances", 7},
                                                         {"standard library", 32},
                                                         {"engine", 134},
                                                         {"engine analytics", 6},
                                                         {"own fuzzy logic and settings", 20},
                                                         {"touch and controller input layer", 28},
                                                         {"ads service", 6},
                                                         {"push messaging and analytics service", 10},
                                                         {"camera rig package", 20}};
    // Adds up the sizes actually found, not the expected ones: 7 + 32 + 134 + 6 + 20 + 28 + 6 + 10
    // + 20 = 263 when the groups are as declared.
    std::size_t distinct = 0;
    for (const auto& [group, count] : expected) {
        SCOPED_TRACE(group);
        // Indexing a std::map with a missing key inserts an empty set, so an absent group fails
        // with 0 against its expected count and the loop goes on to the remaining groups.
        EXPECT_EQ(groups[group].size(), count);
        distinct += groups[group].size();
    }
    EXPECT_EQ(distinct, 263u);
    // Two parts are the least that can name a type and one of its members. Further parts are
    // possible, since an entry may also pin down one overload by its parameters.
    for (const auto& entry : GameGenConfig::BlackList)
        EXPECT_GE(entry.size(), 2u);
}

// Feeds hand-written descriptions to the exclusion rules, in pairs that differ in one respect and
// have opposite answers. The excluded case shows that a rule bites, its neighbour that it does not
// reach too far. No registered type is needed for this, so rules about types the host does not
// have can be tested as well.
TEST(ExportAuditTest, TheFilterAndTheBlackListPickTheirMembers) {
    using K = R::MemberKind;
    struct Case {
        const char* name;
        const char* type;
        // The generic type's name without its arguments, or empty for a non-generic type. It
        // decides whether the rules for generics apply: TryAdd is excluded on the dictionary and
        // allowed on Game.Thing, where this is empty.
        const char* generic;
        K kind;
        const char* member;
        // Written as the rules spell them: T, TKey and TValue for the open parameters of a generic
        // type, and a trailing & for one passed by reference. The & matters: it is part of what
        // sets the excluded Remove with an out value apart from the plain one.
        std::vector<std::string> params;
        // The expected answer: true when scripts must not get the member.
        bool excluded;
    };
    // The three generic types under test, in the form without arguments. The cases pass the same
    // text as the type and as its generic name.
    const char* pair = "System.Collections.Generic.KeyValuePair`2";
    const char* set = "System.Collections.Generic.HashSet`1";
    const char* dict = "System.Collections.Generic.Dictionary`2";
    // The same signature can have different answers on different types: a constructor taking one
    // System.Int32 is excluded for the set and allowed for the dictionary. The cases on
    // Engine.Physics separate two overloads of one method, and those with areaSize separate two
    // types that share a member name.
    const Case cases[] = {
        {"pair Deconstruct", pair, pair, K::Method, "Deconstruct", {"TKey&", "TValue&"}, true},
        {"pair Key", pair, pair, K::Property, "Key", {}, false},
        {"set capacity constructor", set, set, K::Constructor, ".ctor", {"System.Int32"}, true},
        {"set constructor from a sequence",
         set,
         set,
         K::Constructor,
         ".ctor",
         {"System.Collections.Generic.IEnumerable`1[T]"},
         false},
        {"set TryGetValue", set, set, K::Method, "TryGetValue", {"T", "T&"}, true},
        {"set Contains", set, set, K::Method, "Contains", {"T"}, false},
        {"dictionary from a dictionary",
         dict,
         dict,
         K::Constructor,
         ".ctor",
         {"System.Collections.Generic.IDictionary`2[TKey,TValue]"},
         true},
        {"dictionary with a capacity", dict, dict, K::Constructor, ".ctor", {"System.Int32"}, false},
        {"dictionary TryAdd", dict, dict, K::Method, "TryAdd", {"TKey", "TValue"}, true},
        {"dictionary Remove with out value", dict, dict, K::Method, "Remove", {"TKey", "TValue&"}, true},
        {"dictionary Remove", dict, dict, K::Method, "Remove", {"TKey"}, false},
        {"the host's map view Remove", dict, dict, K::Method, "Remove", {"TKey"}, false},
        {"non-generic TryAdd", "Game.Thing", "", K::Method, "TryAdd", {"A", "B"}, false},
        {"black-listed by name", "Engine.Light", "", K::Property, "areaSize", {}, true},
        {"black-listed overload",
         "Engine.Physics",
         "",
         K::Method,
         "OverlapBoxNonAlloc",
         {"Engine.Vector3", "Engine.Vector3", "Engine.Collider[]", "Engine.Quaternion"},
         true},
        {"another overload",
         "Engine.Physics",
         "",
         K::Method,
         "OverlapBoxNonAlloc",
         {"Engine.Vector3", "Engine.Collider[]"},
         false},
        {"string constructor from pointers",
         "System.String",
         "",
         K::Constructor,
         ".ctor",
         {"System.Char*"},
         true},
        {"a member of that name on another type", "Engine.Camera", "", K::Property, "areaSize", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The static flag is false for each case, constructors included, unlike in the registry
        // walk above, which passes true for them.
        R::MemberDescription d{c.type, c.generic, c.kind, c.member, c.params, false};
        EXPECT_EQ(GameGenConfig::Excludes(d), c.excluded);
        // Asks the same question through the engine's general entry point. The first check tests
        // the lists themselves, this one that the engine has been given them; if that link were
        // missing, the lists could be right and the excluded cases would still fail here.
        EXPECT_EQ(R::Exclusions::IsExcluded(d), c.excluded) << "the registry applies the lists";
    }
}

// Settles each list entry in one of three ways: the type is exported under its own name, a row in
// Standings names an exported type in its place, or a row gives just the reason why nothing does.
// What is left over is collected and reported together at the end.
TEST(ExportAuditTest, EveryListEntryHasAnEquivalentOrAReason) {
    std::vector<std::string> open;
    // The rows of Standings that some entry needed, gathered across both lists, so that the
    // leftovers can be told apart afterwards.
    std::set<std::string> used;
    // Judges one entry; the second argument is the list's name and serves the messages alone. It
    // writes to open and used, which are shared by the two loops below, so the verdict has to wait
    // until both have run.
    auto audit = [&](const Game::GenConfigType& e, const char* list) {
        // An exported type needs no explanation, so its row, if it has one, is not marked as used.
        // That is how a row that has become unnecessary ends up in the printout at the end.
        if (Exported(e.type)) return;
        auto it = Standings().find(e.type);
        // Comparing iterators from two calls is sound because Standings returns a reference to the
        // same static map. If it returned the map by value, these would belong to different
        // objects.
        if (it == Standings().end()) {
            open.push_back(std::string(list) + " / " + e.group + ": " + e.type);
            return;
        }
        used.insert(e.type);
        const Standing& s = it->second;
        if (*s.by && !Exported(s.by))
            open.push_back(std::string(list) + " / " + e.group + ": " + e.type + " (stood for by " + s.by +
                           ", which is not exported)");
        if (!*s.reason) open.push_back(e.type + std::string(": no reason recorded"));
    };
    for (const auto& e : GameGenConfig::ScriptCallableList)
        audit(e, "ScriptCallableList");
    // The second list goes through the same audit and the same table, so a type named in both
    // lists needs one row.
    for (const auto& e : GameGenConfig::ScriptImplementableList)
        audit(e, "ScriptImplementableList");
    std::string list;
    for (const std::string& o : open)
        list += "\n  " + o;
    // The count is of messages, not of types: a type named by both lists, or with two faults in
    // its row, is counted more than once.
    EXPECT_TRUE(open.empty()) << open.size() << " entries with neither an equivalent nor a reason:" << list;
    // A type that came to be exported no longer needs its line; said, not failed, so a branch that exports
    // one does not break another's audit on merging.
    std::string stale;
    // A row is left over when its type is exported by now or when neither list names it any more.
    // Reading used before both loops have finished would call rows unneeded that the second list
    // still relies on.
    for (const auto& [type, standing] : Standings())
        if (!used.count(type)) stale += "\n  " + type;
    if (!stale.empty()) std::printf("audit table lines no list entry needs any more:%s\n", stale.c_str());
}

} // namespace
