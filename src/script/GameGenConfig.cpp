/*
 * Holds the type lists and member exclusions that steer which types and members get script
 * bindings. Two small helpers flatten labelled groups of type names into the lists while static
 * data is initialised. Exclusion takes two routes: a table matched by exact text, and a filter
 * that works on generic definitions, so one rule covers many closed types. Excludes joins the two
 * and is handed to the reflection registry while this file's statics initialise, with no call
 * needed from elsewhere. That registration precedes the initialisation of the tables it reads, so
 * Excludes gives meaningful answers once this file's statics are complete.
 */
#include "script/GameGenConfig.h"

#include <algorithm>

namespace Game {

namespace {

// These labels must stay above the lists. Namespace-scope objects in one source file are
// initialised from top to bottom, and the lists copy the labels while they are being built. A
// label moved below them would be read before its constructor had run.
const std::string kOwnGeneric = "own generic instances";
const std::string kStd = "standard library";
const std::string kEngine = "engine";
const std::string kAnalytics = "engine analytics";
const std::string kFuzzy = "own fuzzy logic and settings";
const std::string kInput = "touch and controller input layer";
const std::string kAds = "ads service";
const std::string kPush = "push messaging and analytics service";
const std::string kRig = "camera rig package";

// Pairs each name with the same label, keeping the order given. The label is stored in each entry
// rather than once per group, so entries remain self-describing after Join has flattened the
// groups together. An empty name list yields an empty vector.
std::vector<GenConfigType> Group(const std::string& group, std::initializer_list<const char*> types) {
    std::vector<GenConfigType> out;
    for (const char* t : types)
        out.push_back({t, group});
    return out;
}

// Concatenates the groups in argument order, without sorting or removing duplicates. A name
// written twice, in one group or in two, therefore becomes two entries, and code reading a joined
// list has to tolerate repeats. One label may also head several groups, as kEngine does in
// GCOptimizeList, so entries with equal labels need not be adjacent.
std::vector<GenConfigType> Join(std::initializer_list<std::vector<GenConfigType>> parts) {
    std::vector<GenConfigType> out;
    // Elements of an initializer_list are const, so the entries are copied out of each part and
    // cannot be moved. This happens once per list, during static initialisation.
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Types an argument of this type may be passed as an enumerable: arrays, strings and the collections.
bool AssignableToEnumerable(const std::string& type) {
    // The length test runs first because size() - 2 would wrap around for a name shorter than two
    // characters. For "System.Int32[]", 14 characters long, the comparison starts at index 12 and
    // finds "[]". A closed generic such as "System.Collections.Generic.List`1[System.Int32]" ends
    // in "2]", so it is not taken for an array and goes on to the prefix test.
    if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) return true;
    // A string has neither the array suffix nor the collections prefix, so it needs a test of its
    // own.
    if (type == "System.String") return true;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test that doesn't scan the rest of the name. "System.Collections.Generic.IDictionary`2[...]"
    // passes and goes on to the comparer check, while "System.Int32" stops here with false.
    if (type.rfind("System.Collections.", 0) != 0) return false;
    // Comparers live among the collections but enumerate nothing.
    return type.find("Comparer") == std::string::npos;
}

// Returns true for a member that must be left out. It picks a rule by generic definition, then
// narrows by member kind, name and parameters, so that sibling overloads survive. It reads nothing
// but its argument, and unlike BlackListed it needs no table, so its result doesn't depend on
// initialisation order.
bool Filter(const Engine::Reflect::MemberDescription& m) {
    using Engine::Reflect::MemberKind;
    // The definition carries no type arguments: HashSet`1[System.Int64] and HashSet`1 of another
    // element type share the definition ending in "HashSet`1". Comparing the definition lets a
    // newly listed instance fall under the rules below without a change here. The backtick and
    // arity are part of the text and have to match too.
    const std::string_view def = m.genericDefinition;
    const auto& p = m.parameterTypes;
    // Each definition test returns its verdict at once, so a definition is judged by one rule
    // alone. For KeyValuePair, members other than the Deconstruct method give false here and never
    // reach the later tests.
    if (def == "System.Collections.Generic.KeyValuePair`2")
        return m.kind == MemberKind::Method && m.name == "Deconstruct";
    // The first parameter decides for constructors, so both (System.Int32) and (System.Int32,
    // comparer) are left out, while the parameterless one and those starting with a collection or
    // a comparer stay. The emptiness check must come before p[0], since indexing an empty vector
    // is undefined. TryGetValue is matched by its parameter count as well as its name.
    if (def == "System.Collections.Generic.HashSet`1")
        return (m.kind == MemberKind::Constructor && !p.empty() && p[0] == "System.Int32") ||
               (m.kind == MemberKind::Method && m.name == "TryGetValue" && p.size() == 2);
    // Constructors that copy from another collection are left out, whatever follows the first
    // parameter. Those taking nothing, a System.Int32 capacity or a comparer first are kept; the
    // comparer case is why AssignableToEnumerable turns comparers down despite their namespace.
    // TryAdd goes in all its overloads, but Remove goes only with two parameters: Remove(key)
    // stays bound, while Remove(key, out value) does not.
    if (def == "System.Collections.Generic.Dictionary`2")
        return (m.kind == MemberKind::Constructor && !p.empty() && AssignableToEnumerable(p[0])) ||
               (m.kind == MemberKind::Method && m.name == "TryAdd") ||
               (m.kind == MemberKind::Method && m.name == "Remove" && p.size() == 2);
    // False means that this filter has no objection, not that the member will be bound: the black
    // list is a separate ground for exclusion. Types with no rule above, including List`1, end up
    // here.
    return false;
}

// The registry leaves the excluded members out of every binding.
[[maybe_unused]] const bool kInstalled = (Engine::Reflect::Exclusions::Add(&GameGenConfig::Excludes), true);

} // namespace

// Entries follow the order of the groups: the first group has 7 names, so the first input entry
// sits at index 7. Nested types are written with a dot after the outer type. This list is not a
// subset of ScriptCallableList; Engine.TextureFormat, for one, appears here but not there, so
// adding a name to one list does nothing for the other.
const std::vector<GenConfigType> GameGenConfig::GCOptimizeList = Join({
    Group(kEngine, {"Engine.Color32", "Engine.NavMeshPathStatus", "Engine.NavMeshObstacleShape",
                    "Engine.Touch", "Engine.TouchPhase", "Engine.TouchType", "Engine.TextureFormat"}),
    Group(kInput,
          {"Engine.InputControlState", "Engine.TouchControl.AnchorPoint", "Engine.TouchUnitType",
           "Engine.TouchControl.ButtonTarget", "Engine.TouchControl.AnalogTarget",
           "Engine.TouchControl.SnapAngles", "Engine.TouchControl.LockAxis", "Engine.TouchControl.DragAxis",
           "Engine.TouchSprite.Shape", "Engine.TouchControl.GizmoShowOption", "Engine.InputDeviceClass",
           "Engine.InputDeviceStyle", "Engine.InputControlType", "Engine.AnalogSnapshotEntry"}),
    Group(kEngine, {"Engine.ParticleSystemStopBehavior", "Engine.LogType", "Engine.GridLayoutConstraint",
                    "Engine.GridLayoutCorner", "Engine.GridLayoutAxis"}),
    Group(kPush, {"Engine.PushService.DependencyStatus"}),
    Group(kRig, {"CameraRig.Brain.UpdateMethod", "CameraRig.Brain.BrainUpdateMethod",
                 "CameraRig.Brain.BlendUpdateMethod", "CameraRig.BlendHint", "CameraRig.Orbit",
                 "CameraRig.AxisState", "CameraRig.AxisState.Recentering", "CameraRig.AxisState.SpeedMode",
                 "CameraRig.BindingMode", "CameraRig.Heading", "CameraRig.Heading.HeadingDefinition",
                 "CameraRig.StandbyUpdateMode", "CameraRig.LensSettings", "CameraRig.Stage",
                 "CameraRig.BlendDefinition.Style", "CameraRig.Collider.ResolutionStrategy"}),
});

// Generic types are named in two ways. Collections appear closed, with full argument names in
// brackets and no space after the comma, and each closed form needs its own entry: a dictionary,
// its Enumerator and the matching KeyValuePair are three separate names. System.Action`1 and
// System.Action`2 appear open, with just the arity. The spelling matters because these are plain
// strings, so the compiler can't catch a mistyped name.
const std::vector<GenConfigType> GameGenConfig::ScriptCallableList = Join({
    Group(kOwnGeneric, {"System.Collections.Generic.List`1[Game.TankUnit]",
                        "System.Collections.Generic.List`1[Game.TankUnitOther]",
                        "System.Collections.Generic.List`1[Game.WheelUpData]",
                        "System.Collections.Generic.List`1[Game.WheelGroundData]",
                        "System.Collections.Generic.Dictionary`2[System.Int64,Game.TankUnit]",
                        "System.Collections.Generic.Dictionary`2[System.Int64,Game.TankUnit].Enumerator",
                        "System.Collections.Generic.KeyValuePair`2[System.Int64,Game.TankUnit]"}),
    Group(kStd, {"System.Object",
                 "System.String",
                 "System.Decimal",
                 "System.Array",
                 "Engine.DateTime",
                 "System.Guid",
                 "System.Collections.Generic.IEnumerable`1[System.String]",
                 "System.Collections.Generic.List`1[System.Int64]",
                 "System.Collections.Generic.List`1[System.Int32]",
                 "System.Collections.Generic.List`1[System.String]",
                 "System.Collections.Generic.List`1[System.Single]",
                 "System.Collections.Generic.List`1[System.Double]",
                 "System.Collections.Generic.List`1[System.Boolean]",
                 "System.Collections.Generic.HashSet`1[System.Int64]",
                 "System.Collections.Generic.HashSet`1[System.Int64].Enumerator",
                 "Game.IComparer",
                 "System.Action",
                 "System.Action`1",
                 "System.Action`2",
                 "System.Func`1[System.Object]",
                 "System.Collections.Generic.Dictionary`2[System.String,System.String]",
                 "System.Collections.Generic.Dictionary`2[System.String,System.String].Enumerator",
                 "System.Collections.Generic.KeyValuePair`2[System.String,System.String]",
                 "System.Collections.Generic.Dictionary`2[System.String,System.Object]",
                 "System.Collections.Generic.Dictionary`2[System.String,System.Object].Enumerator",
                 "System.Collections.Generic.KeyValuePair`2[System.String,System.Object]",
                 "System.IO.Directory",
                 "System.IO.File",
                 "System.IO.Path",
                 "System.Net.WebClient",
                 "System.Net.IPAddress",
                 "System.Uri",
                 "System.Object"}),
    Group(kEngine,
          {// core objects and components, the scene and waits
           "Engine.Object", "Engine.GameObject", "Engine.Component", "Engine.Behaviour", "Engine.Transform",
           "Engine.RectTransform", "Engine.Space", "Engine.Scene", "Engine.SceneManager", "Engine.Coroutine",
           "Engine.YieldInstruction", "Engine.WaitForSeconds", "Engine.WaitForSecondsRealtime",
           "Engine.WaitForEndOfFrame", "Engine.WaitForFixedUpdate",
           // maths
           "Engine.Vector2", "Engine.Vector3", "Engine.Vector4", "Engine.Quaternion", "Engine.Matrix4x4",
           "Engine.Mathf", "Engine.Color", "Engine.Color32", "Engine.Rect", "Engine.Bounds", "Engine.Ray",
           "Engine.Random",
           // the application
           "Engine.Time", "Engine.Screen", "Engine.Application", "Engine.RuntimePlatform",
           "Engine.NetworkReachability", "Engine.Cursor", "Engine.CursorLockMode", "Engine.SleepTimeout",
           "Engine.SystemInfo", "Engine.PlayerPrefs", "Engine.Debug", "Engine.Resources", "Engine.TextAsset",
           "Engine.AssetBundle",
           // input
           "Engine.Input", "Engine.Touch", "Engine.TouchPhase", "Engine.KeyCode",
           // physics
           "Engine.Rigidbody", "Engine.Collider", "Engine.BoxCollider", "Engine.SphereCollider",
           "Engine.CapsuleCollider", "Engine.MeshCollider", "Engine.WheelCollider",
           "Engine.WheelFrictionCurve", "Engine.WheelHit", "Engine.JointSpring", "Engine.RaycastHit",
           "Engine.Physics", "Engine.QueryTriggerInteraction", "Engine.ForceMode", "Engine.Collision",
           "Engine.ContactPoint", "Engine.LayerMask", "Engine.Ray",
           // rendering
           "Engine.Camera", "Engine.CameraClearFlags", "Engine.Renderer", "Engine.MeshRenderer",
           "Engine.SkinnedMeshRenderer", "Engine.LineRenderer", "Engine.TrailRenderer", "Engine.MeshFilter",
           "Engine.Mesh", "Engine.Material", "Engine.Shader", "Engine.Texture", "Engine.Texture2D",
           "Engine.RenderTexture", "Engine.Sprite", "Engine.SpriteAtlas", "Engine.Mask", "Engine.Light",
           "Engine.LightType", "Engine.Skybox", "Engine.RenderSettings", "Engine.QualitySettings",
           // animation
           "Engine.Animation", "Engine.AnimationClip", "Engine.AnimationState", "Engine.Animator",
           "Engine.RuntimeAnimatorController", "Engine.AnimatorOverrideController", "Engine.AnimationCurve",
           "Engine.Keyframe", "Engine.WrapMode", "Engine.AnimatorStateInfo",
           // particles and sound
           "Engine.ParticleSystem", "Engine.ParticleSystemRenderer", "Engine.AudioSource", "Engine.AudioClip",
           "Engine.AudioListener",
           // web requests
           "Engine.UnityWebRequest", "Engine.DownloadHandler", "Engine.DownloadHandlerBuffer",
           "Engine.WWWForm",
           // the interface
           "Engine.Text", "Engine.Button", "Engine.ButtonClickedEvent", "Engine.Slider", "Engine.SliderEvent",
           "Engine.Toggle", "Engine.ToggleEvent", "Engine.ScrollRect", "Engine.GridLayoutGroup",
           "Engine.Image", "Engine.Graphic", "Engine.Canvas", "Engine.CanvasScaler", "Engine.EventTrigger",
           "Engine.EventTrigger.Entry", "Engine.EventTrigger.TriggerEvent", "Engine.EventTriggerType",
           "Engine.PointerEventData", "Engine.BaseEventData", "Engine.EventSystem", "Engine.UnityEvent",
           "Engine.RectTransformUtility", "Engine.PointerEventData", "Engine.BaseEventData",
           // terrain and navigation
           "Engine.Terrain", "Engine.TerrainData", "Engine.TerrainCollider", "Engine.NavMesh",
           "Engine.NavMeshAgent", "Engine.NavMeshObstacle", "Engine.NavMeshPath", "Engine.NavMeshHit",
           "Engine.NavMeshBuildSettings"}),
    Group(kAnalytics, {"Engine.Analytics", "Engine.AnalyticsEvent", "Engine.PerformanceReporting",
                       "Engine.AnalyticsResult", "Engine.Gender", "Engine.AnalyticsSessionState"}),
    Group(kFuzzy, {"Game.FuzzyRule",
                   "Game.FuzzyRuleSet",
                   "Game.FuzzySet",
                   "Game.FuzzyValue",
                   "Game.FuzzyValueSet",
                   "Game.FuzzyValueSet.Container",
                   "Game.FuzzyVariable",
                   "Game.FuzzyExpression",
                   "Game.FuzzyAnd",
                   "Game.FuzzyOr",
                   "Game.FuzzyNot",
                   "Game.FuzzyVery",
                   "Game.FuzzyFairly",
                   "Game.FuzzyVariableExpression",
                   "Game.Coords",
                   "Game.ShoulderMembershipFunction",
                   "Game.TriangularMemebershipFunction",
                   "Game.RuleEvaluator",
                   "Game.GameSetting",
                   "Game.AnimationCurveItem"}),
    Group(kInput, {"Engine.InputLayerManager",
                   "Engine.TouchManager",
                   "Engine.TouchControl",
                   "Engine.TouchStickControl",
                   "Engine.TouchTrackControl",
                   "Engine.TouchSprite",
                   "Engine.InputDevice",
                   "Engine.InputDeviceClass",
                   "Engine.InputDeviceStyle",
                   "Engine.InputControl",
                   "Engine.OneAxisInputControl",
                   "Engine.TwoAxisInputControl",
                   "Engine.InputControlType",
                   "Engine.InputControlSource",
                   "Engine.PlayerActionSet",
                   "Engine.PlayerAction",
                   "Engine.PlayerTwoAxisAction",
                   "Engine.DeadZone",
                   "Engine.DeadZoneFunc",
                   "Engine.InputControlState",
                   "Engine.TouchControl.AnchorPoint",
                   "Engine.TouchUnitType",
                   "Engine.TouchControlTarget",
                   "Engine.TouchControl.SnapAngles",
                   "Engine.TouchControl.LockAxis",
                   "Engine.TouchControl.DragAxis",
                   "Engine.TouchSprite.Shape",
                   "Engine.TouchControl.GizmoShowOption",
                   "Engine.TouchSprite"}),
    Group(kAds, {"Engine.Advertisement", "Engine.ShowOptions", "Engine.ShowResult",
                 "Engine.ShowOptions.resultCallback", "Engine.PlacementState", "Engine.MetaData"}),
    Group(kPush,
          {"Engine.PushService", "Engine.PushService.AppOptions", "Engine.PushService.Analytics",
           "Engine.PushService.Parameter", "Engine.PushService.Messaging", "Engine.TokenReceivedEventArgs",
           "Engine.MessageReceivedEventArgs", "Engine.PushService.Message", "Engine.PushService.Notification",
           "Engine.PushService.AndroidNotificationParams"}),
    Group(kRig, {"CameraRig.Brain",
                 "CameraRig.BrainEvents",
                 "CameraRig.FreeLook",
                 "CameraRig.VirtualCamera",
                 "CameraRig.VirtualCameraBase",
                 "CameraRig.Composer",
                 "CameraRig.OrbitalTransposer",
                 "CameraRig.Transposer",
                 "CameraRig.FramingTransposer",
                 "CameraRig.Collider",
                 "CameraRig.Extension",
                 "CameraRig.ComponentBase",
                 "CameraRig.CameraState",
                 "CameraRig.Blend",
                 "CameraRig.BlendDefinition",
                 "CameraRig.BlenderSettings",
                 "CameraRig.Core",
                 "CameraRig.TargetGroup",
                 "CameraRig.BasicMultiChannelPerlin",
                 "CameraRig.ImpulseSource"}),
});

// Delegates are listed here per closed signature, so System.Action`1[System.String] says nothing
// about System.Action`1[System.Double], and a callback with a new argument type needs a new entry.
// Some names, such as System.Action and Engine.ButtonClickedEvent, are also in ScriptCallableList;
// the two lists are independent and a type may belong to both.
const std::vector<GenConfigType> GameGenConfig::ScriptImplementableList = Join({
    Group(kRig, {"CameraRig.Core.CreateRigDelegate", "CameraRig.Core.DestroyRigDelegate",
                 "CameraRig.Core.AxisInputDelegate", "CameraRig.Core.BlendOverrideDelegate"}),
    Group(kStd, {"System.Func`3[System.Double,System.Double,System.Double]", "System.Func`1[System.Object]",
                 "System.Action", "System.Action`1[System.String]", "System.Action`1[System.Double]",
                 "System.Action`1[System.Single]", "System.Action`1[System.Boolean]",
                 "System.Action`1[System.Int64]", "System.Action`1[System.Int32]",
                 "System.Action`2[System.Boolean,System.Int32]", "System.Action`2[System.Int64,System.Int32]",
                 "System.Action`1[System.Object[]]",
                 "System.Collections.Generic.Dictionary`2[System.String,System.Object]", "Game.IComparer",
                 "Engine.IEnumerator"}),
    Group(kEngine, {"Engine.UnityAction", "Engine.UnityAction`1[System.Boolean]",
                    "Engine.UnityAction`1[Engine.BaseEventData]", "Engine.ButtonClickedEvent",
                    "Engine.SliderEvent", "Engine.ToggleEvent", "Engine.UnityEventBase"}),
    Group(kAds, {"Engine.ShowOptions.resultCallback", "Engine.IAdsListener"}),
    Group(kFuzzy, {"Game.GameSetting", "Game.AnimationCurveItem"}),
    Group(kEngine, {"Engine.Animation", "Engine.Animator", "Engine.RuntimeAnimatorController",
                    "Engine.AnimatorOverrideController"}),
    Group(kInput, {"Engine.IInputControl", "Engine.DeadZone", "Engine.DeadZoneFunc"}),
});

// An entry is a declaring type, a member name and then, optionally, parameter types in order. With
// two strings it covers each overload of that name; with more it covers just the overload whose
// parameters match exactly. {"System.IO.FileInfo", "GetAccessControl"} therefore takes out the
// overload with a sections argument too, whereas the System.IO.File entries name each overload
// separately. Constructors are written as ".ctor". A parameterless overload can't be singled out,
// because its entry would have two strings and so match the others as well.
const std::vector<std::vector<std::string>> GameGenConfig::BlackList = {
    // engine members missing from a player build for this platform
    {"Engine.WWW", "movie"},
    {"Engine.Security", "GetChainOfTrustValue"},
    {"Engine.Texture2D", "alphaIsTransparency"},
    {"Engine.Texture", "imageContentsHash"},
    {"Engine.MeshRenderer", "receiveGI"},
    {"Engine.MeshRenderer", "scaleInLightmap"},
    {"Engine.MeshRenderer", "stitchLightmapSeams"},
    {"Engine.Light", "areaSize"},
    {"Engine.Light", "lightmapBakeType"},
    {"Engine.Light", "shadowRadius"},
    {"Engine.Light", "shadowAngle"},
    {"Engine.Terrain", "bakeLightProbesForTrees"},
    {"Engine.Terrain", "deringLightProbesForTrees"},
    {"Engine.CanvasRenderer", "onRequestRebuild"},
    {"Engine.Text", "OnRebuildRequested"},
    {"Engine.AnimatorOverrideController", "PerformOverrideClipListCleanup"},
    {"Engine.AnimatorControllerParameter", "name"},
    {"Engine.ParticleSystemRenderer", "supportsMeshInstancing"},
    {"Engine.Application", "ExternalEval"},
    {"Engine.GameObject", "networkView"},
    {"Engine.Component", "networkView"},
    {"Engine.QualitySettings", "streamingMipmapsRenderersPerFrame"},
    {"Engine.Handheld", "SetActivityIndicatorStyle", "Engine.iOS.ActivityIndicatorStyle"},
    {"Engine.Handheld", "SetActivityIndicatorStyle", "Engine.AndroidActivityIndicatorStyle"},
    {"Engine.MonoBehaviour", "runInEditMode"},
    {"Engine.Input", "IsJoystickPreconfigured"},
    {"Engine.TerrainData", "UpdateDirtyRegion"},
    {"Engine.TerrainData", "SetTerrainLayersRegisterUndo"},
    // string members using raw pointers
    {"System.String", "Chars", "System.Int32"},
    {"System.String", ".ctor", "System.Char*"},
    {"System.String", ".ctor", "System.Char*", "System.Int32", "System.Int32"},
    {"System.String", ".ctor", "System.SByte*"},
    {"System.String", ".ctor", "System.SByte*", "System.Int32", "System.Int32"},
    {"System.String", ".ctor", "System.SByte*", "System.Int32", "System.Int32", "System.Text.Encoding"},
    // file-system access control
    {"System.IO.File", "GetAccessControl", "System.String"},
    {"System.IO.File", "GetAccessControl", "System.String",
     "System.Security.AccessControl.AccessControlSections"},
    {"System.IO.File", "SetAccessControl", "System.String", "System.Security.AccessControl.FileSecurity"},
    {"System.IO.File", "Create", "System.String", "System.Int32", "System.IO.FileOptions",
     "System.Security.AccessControl.FileSecurity"},
    {"System.IO.Directory", "GetAccessControl", "System.String"},
    {"System.IO.Directory", "GetAccessControl", "System.String",
     "System.Security.AccessControl.AccessControlSections"},
    {"System.IO.Directory", "SetAccessControl", "System.String",
     "System.Security.AccessControl.DirectorySecurity"},
    {"System.IO.Directory", "CreateDirectory", "System.String",
     "System.Security.AccessControl.DirectorySecurity"},
    {"System.IO.FileInfo", "GetAccessControl"},
    {"System.IO.FileInfo", "GetAccessControl", "System.Security.AccessControl.AccessControlSections"},
    {"System.IO.FileInfo", "SetAccessControl", "System.Security.AccessControl.FileSecurity"},
    {"System.IO.DirectoryInfo", "GetAccessControl"},
    {"System.IO.DirectoryInfo", "GetAccessControl", "System.Security.AccessControl.AccessControlSections"},
    {"System.IO.DirectoryInfo", "SetAccessControl", "System.Security.AccessControl.DirectorySecurity"},
    {"System.IO.DirectoryInfo", "Create", "System.Security.AccessControl.DirectorySecurity"},
    // non-allocating physics overlap queries
    {"Engine.Physics", "OverlapSphereNonAlloc", "Engine.Vector3", "System.Single", "Engine.Collider[]"},
    {"Engine.Physics", "OverlapSphereNonAlloc", "Engine.Vector3", "System.Single", "Engine.Collider[]",
     "System.Int32"},
    {"Engine.Physics", "OverlapSphereNonAlloc", "Engine.Vector3", "System.Single", "Engine.Collider[]",
     "System.Int32", "Engine.QueryTriggerInteraction"},
    {"Engine.Physics", "OverlapBoxNonAlloc", "Engine.Vector3", "Engine.Vector3", "Engine.Collider[]"},
    {"Engine.Physics", "OverlapBoxNonAlloc", "Engine.Vector3", "Engine.Vector3", "Engine.Collider[]",
     "Engine.Quaternion"},
    {"Engine.Physics", "OverlapBoxNonAlloc", "Engine.Vector3", "Engine.Vector3", "Engine.Collider[]",
     "Engine.Quaternion", "System.Int32"},
    {"Engine.Physics", "OverlapBoxNonAlloc", "Engine.Vector3", "Engine.Vector3", "Engine.Collider[]",
     "Engine.Quaternion", "System.Int32", "Engine.QueryTriggerInteraction"},
    {"Engine.Physics", "OverlapCapsuleNonAlloc", "Engine.Vector3", "Engine.Vector3", "System.Single",
     "Engine.Collider[]"},
    {"Engine.Physics", "OverlapCapsuleNonAlloc", "Engine.Vector3", "Engine.Vector3", "System.Single",
     "Engine.Collider[]", "System.Int32"},
    {"Engine.Physics", "OverlapCapsuleNonAlloc", "Engine.Vector3", "Engine.Vector3", "System.Single",
     "Engine.Collider[]", "System.Int32", "Engine.QueryTriggerInteraction"},
    // reflection
    {"System.Reflection.MethodInfo", "CreateDelegate"},
    // dictionary
    {"System.Collections.Generic.Dictionary`2[System.String,System.Object]", "TryAdd", "System.String",
     "System.Object"},
};

// Filter has internal linkage, so this pointer is what makes it reachable through the class. It
// has to hold a target: calling an empty std::function throws std::bad_function_call, and Excludes
// calls it without checking.
const std::function<bool(const Engine::Reflect::MemberDescription&)> GameGenConfig::MethodFilter = &Filter;

// Scans the table from the top and stops at the first match, so entry order affects speed but not
// the result. The cost grows with the table for each member that isn't listed.
bool GameGenConfig::BlackListed(const Engine::Reflect::MemberDescription& m) {
    // With an empty table any_of returns false, so nothing would be excluded on this ground.
    return std::any_of(BlackList.begin(), BlackList.end(), [&](const std::vector<std::string>& e) {
        // The size check guards the two index reads and the begin() + 2 below; an entry with fewer
        // than two strings matches nothing. Type and name are compared as whole, case-sensitive
        // strings against the declaring type, so an entry for one class doesn't reach another.
        // That is why networkView is listed for both Engine.GameObject and Engine.Component.
        if (e.size() < 2 || e[0] != m.declaringType || e[1] != m.name) return false;
        // Two strings mean that parameters are ignored. Otherwise the four-iterator form of
        // std::equal also compares lengths, so a shorter or longer parameter list is a mismatch
        // and is not read past its end. {"System.IO.File", "GetAccessControl", "System.String"}
        // matches the overload with that one parameter, but not the one that adds
        // AccessControlSections.
        return e.size() == 2 ||
               std::equal(e.begin() + 2, e.end(), m.parameterTypes.begin(), m.parameterTypes.end());
    });
}

// This is the callback given to the registry, and true means leave the member out. Its signature
// has to stay compatible with what Exclusions::Add accepts.
bool GameGenConfig::Excludes(const Engine::Reflect::MemberDescription& member) {
    // Either ground is enough, and the filter runs only when the table has no match. Neither side
    // changes any state, so swapping them would alter the cost but not the answer.
    // Dictionary`2[System.String,System.Object].TryAdd is covered by both: by its closed name in
    // the table and by its generic definition in the filter.
    return BlackListed(member) || MethodFilter(member);
}

} // namespace Game
