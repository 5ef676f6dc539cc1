/*
 * Runs a tracked hull along two paths that share the wheel records and track offsets. When driven,
 * `Move` turns throttle and steer into torques and yaw and records ground contact, which
 * `AntiFlipOver` reads to choose the wheels to push; `AnimateWheel` then takes its turn and rpm
 * from the colliders. When remote, `MoveNet` eases the body to the target pose and
 * `AnimateWheelNet` spins everything from the stored `WheelRPML` and `WheelRPMR`. The material
 * methods extend the base versions to both tracks and need `SetUpMaterial` to have run first.
 */
#include "battle/vehicle/ChassisTrackBase.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Game {

namespace {

using Engine::Mathf;
using Engine::Quaternion;
using Engine::Vector3;

constexpr float DEG_PER_RAD = 57.29578f;
// -2π/60: rpm times radius to surface speed in metres per second, negated for the texture.
constexpr float RPM_TO_TRACK_SPEED = -0.10472f;
constexpr const char* TANK_SHADER = "Shader Graphs/Tank";

bool Grounded(const WheelGroundData& w) {
    return w.wheelCollider.Require().isGrounded();
}

// Multiplying on the right turns the node about its own axis and keeps the rotation it already
// has, so small turns per frame add up.
void Spin(const Engine::Ref<Engine::Transform>& node, const Quaternion& turn) {
    Engine::Transform& t = node.Require();
    t.SetLocalRotation(t.localRotation() * turn);
}

} // namespace

ChassisTrackBase::ChassisTrackBase() = default;
ChassisTrackBase::~ChassisTrackBase() = default;

// Both bounds are exclusive at the level end: 30 and 330 give 0. A tilt of -40 degrees reads as
// 320 and gives -1, and a hull on its roof at 180 gives +1.
float ChassisTrackBase::AntiFlipDirection(float angle) {
    if (angle > 30.0f && angle <= 180.0f) return 1.0f;
    if (angle > 180.0f && angle < 330.0f) return -1.0f;
    return 0.0f;
}

// Steer without throttle does not count as braking, so a turn on the spot gets neither brake
// torque nor drag. The 0.01 margins keep tiny values from flipping the result: gas -0.5 at forward
// speed 3 brakes, gas 0.5 at forward speed -0.005 does not.
bool ChassisTrackBase::IsBraking(float gas, float steer, float forwardSpeed) {
    return (std::fabs(gas) <= 0.01f && std::fabs(steer) <= 0.01f) || (forwardSpeed > 0.01f && gas < -0.01f) ||
           (forwardSpeed < -0.01f && gas > 0.01f);
}

// Guards the loops that index both sides with one counter and the callers that read element 0. The
// upper rollers are not checked, as each of their lists is walked on its own.
void ChassisTrackBase::CheckRoadWheels(const char* operation) const {
    if (WheelLD.empty() || WheelLD.size() != WheelRD.size())
        throw std::runtime_error(std::string("ChassisTrackBase.") + operation + ": '" + name() + "' has " +
                                 std::to_string(WheelLD.size()) + " left and " +
                                 std::to_string(WheelRD.size()) +
                                 " right road wheels; each side needs the same number, at least one");
}

void ChassisTrackBase::Move() {
    CheckRoadWheels("Move");
    Engine::Rigidbody& rb = Rigidbody.Require();
    const float dt = Engine::Time::deltaTime();
    const Vector3 velocity = rb.velocity();
    Speed = velocity.magnitude();
    AngularVelocity = rb.angularVelocity().y;

    // A zero top speed or turn rate leaves its term out rather than making the rpm NaN.
    const float speedTerm = SumMoveSpeed > 0.0f ? Speed / SumMoveSpeed : 0.0f;
    const float turnTerm = SumHullRotation > 0.0f ? AngularVelocity * DEG_PER_RAD / SumHullRotation : 0.0f;
    const float x = std::max(speedTerm, turnTerm);
    // With limits of 800 and 3000 rpm, half of top speed gives x = 0.5 and a target of 1900.
    const float target = Mathf::Clamp(Mathf::Lerp(MinEngineRPM, MaxEngineRPM, x), MinEngineRPM, MaxEngineRPM);
    const int noise = Engine::Random::Range(-50, 50);
    // The noise is added after the clamp, so the target may pass the limits by up to 50, but
    // easing smooths it: at dt = 0.02 only 4% of the gap closes, so 50 rpm of noise moves the
    // result by 2.
    EngineRPM = Mathf::Lerp(EngineRPM, target + static_cast<float>(noise), 2.0f * dt);

    const Quaternion hullRotation = rb.rotation();
    // Yaw is applied about the hull's own up axis, not through the wheels, so it works without
    // ground contact or motor torque. Steer 0.5 at 60 degrees per second and dt = 0.02 turns it
    // 0.6 degrees.
    rb.MoveRotation(hullRotation * Quaternion::Euler(0.0f, Steer * SumHullRotation * dt, 0.0f));

    // Rotating the velocity into the hull's frame gives a signed speed along its nose, which the
    // brake test needs; `Speed` is a magnitude and cannot tell forward from reverse.
    const float forwardSpeed = (Quaternion::Inverse(hullRotation) * velocity).z;
    const float engineTorque = Gas >= 0.0f ? ForwardEngineTorque : BackEngineTorque;
    // Without a curve the factor is 0, so the hull gets no motor torque but can still turn.
    const float factor = EngineTorqueCurve ? EngineTorqueCurve->Evaluate(Speed) : 0.0f;
    const bool braking = IsBraking(Gas, Steer, forwardSpeed);
    rb.SetDrag(braking ? GlobalData::RigidbodyDrag : 0.0f);
    const float brake = braking ? BrakeTorque : 0.0f;
    // Brake and motor are not exclusive: throttle against the direction of travel applies both,
    // while released controls leave almost no motor torque.
    const float motor = Gas * engineTorque * factor;

    bool left = false;
    bool right = false;
    // One grounded wheel is enough for its side, so the test stops after the first hit, but the
    // loop goes on because each wheel needs its torques and friction.
    for (std::size_t i = 0; i < WheelLD.size(); ++i) {
        if (!left) left = Grounded(WheelLD[i]);
        if (!right) right = Grounded(WheelRD[i]);
        ApplyMotorTorque(WheelLD[i], motor);
        ApplyBrakeTorque(WheelLD[i], brake);
        Frictions(WheelLD[i]);
        ApplyMotorTorque(WheelRD[i], motor);
        ApplyBrakeTorque(WheelRD[i], brake);
        Frictions(WheelRD[i]);
    }
    IsFGrounded = Grounded(FrontWheelL) || Grounded(FrontWheelR);
    IsBGrounded = Grounded(BackWheelL) || Grounded(BackWheelR);
    IsLGrounded = left;
    IsRGrounded = right;
}

// Each step covers a fraction of the remaining gap: at a sensitivity of 10 and a step of 0.02, a 5
// m gap shrinks by 1 m, then by 0.8 m. Such easing never lands exactly, so the thresholds end it.
// The arrive flags are only set here, never cleared, and position and rotation finish
// independently.
void ChassisTrackBase::MoveNet() {
    const float step = Engine::Time::fixedDeltaTime();
    if (!NetHullPositionArrive) {
        const Vector3 p = position();
        if (Vector3::Distance(p, ChassisToPosition) <= GlobalData::NetHullMoveDistance_Threshold)
            NetHullPositionArrive = true;
        else
            Rigidbody.Require().MovePosition(
                p + (ChassisToPosition - p) *
                        Mathf::Clamp(step * GlobalData::NetHullMove_Sensitivity, 0.0f, 1.0f));
    }
    if (!NetHullRotationArrive) {
        const Quaternion r = rotation();
        if (Quaternion::Angle(r, ChassisToRotation) <= GlobalData::NetHullRotation_Threshold)
            NetHullRotationArrive = true;
        else
            Rigidbody.Require().MoveRotation(
                Quaternion::Lerp(r, ChassisToRotation, step * GlobalData::NetHullRotate_Sensitivity));
    }
    // Stops the wheels and tracks in `AnimateWheelNet` once the hull is at rest.
    if (NetHullPositionArrive && NetHullRotationArrive) {
        WheelRPML = 0.0f;
        WheelRPMR = 0.0f;
    }
}

float ChassisTrackBase::AnimateOneWheel(const WheelGroundData& groundWheel) {
    // Stays 0 for a wheel without a bone, even if its collider is turning.
    float result = 0.0f;
    Engine::WheelCollider& collider = groundWheel.wheelCollider.Require();
    if (Engine::Transform* bone = groundWheel.wheelBone.get()) {
        const Vector3 lp = bone->localPosition();
        Engine::WheelHit hit;
        float y;
        if (collider.GetGroundHit(hit))
            y = Hull.Require().InverseTransformPoint(hit.point).y + collider.radius();
        else
            y = collider.radius() -
                collider.suspensionDistance() * collider.suspensionSpring().targetPosition;
        // On the ground the axle sits one radius above the contact point: a hit at hull height 0.1
        // with radius 0.4 gives 0.5. That height is in hull space but is written as a local
        // position, so the bone's parent must share the hull's frame.
        bone->SetLocalPosition(Vector3(lp.x, y, lp.z));
        // One rpm is 360 / 60 = 6 degrees per second, so 60 rpm at dt = 0.02 turns 7.2 degrees.
        result = collider.rpm() * 6.0f * Engine::Time::deltaTime();
        bone->SetLocalRotation(bone->localRotation() * Quaternion::Euler(result, 0.0f, 0.0f));
    }
    // Must follow the wheel bone's move, because the track bone goes one radius below its new
    // height: 0.5 - 0.4 = 0.1.
    if (Engine::Transform* track = groundWheel.trackBone.get()) {
        const Vector3 tp = track->localPosition();
        const float boneY = groundWheel.wheelBone.Require().localPosition().y;
        track->SetLocalPosition(Vector3(tp.x, boneY - collider.radius(), tp.z));
    }
    return result;
}

void ChassisTrackBase::AdvanceTrack(float& offset, const std::shared_ptr<Engine::Material>& material,
                                    float rpm, float radius) const {
    // A hull without a length would make the offset NaN for good; it is never reset.
    if (Length <= 0.0f) return;
    // One texture length spans twice the hull length. At 60 rpm, radius 0.5 and dt = 0.02 the
    // track runs about -0.063 m, which on a 5 m hull moves the offset by -0.0063.
    offset += Engine::Time::deltaTime() * (rpm * radius * RPM_TO_TRACK_SPEED) / (Length * 2.0f);
    if (material) material->SetFloat("_Offset", offset);
}

void ChassisTrackBase::AnimateWheel() {
    CheckRoadWheels("AnimateWheel");
    float maxL = 0.0f, maxR = 0.0f;
    const WheelGroundData* wL = &WheelLD[0];
    const WheelGroundData* wR = &WheelRD[0];
    for (std::size_t i = 0; i < WheelLD.size(); ++i) {
        const float aL = AnimateOneWheel(WheelLD[i]);
        // The first wheel seeds the maximum. In reverse the turns are negative, and starting from
        // 0 would leave the rollers still; with -3 and -7 the pick is -3.
        if (i == 0 || aL > maxL) {
            maxL = aL;
            wL = &WheelLD[i];
        }
        const float aR = AnimateOneWheel(WheelRD[i]);
        if (i == 0 || aR > maxR) {
            maxR = aR;
            wR = &WheelRD[i];
        }
    }
    const Engine::WheelCollider& colliderL = wL->wheelCollider.Require();
    const Engine::WheelCollider& colliderR = wR->wheelCollider.Require();
    WheelRPML = colliderL.rpm();
    WheelRPMR = colliderR.rpm();

    const Quaternion turnL = Quaternion::Euler(maxL, 0.0f, 0.0f);
    const Quaternion turnR = Quaternion::Euler(maxR, 0.0f, 0.0f);
    // Rollers take the picked wheel's angle as it is, whatever their own radius.
    for (const WheelUpData& roller : WheelLU)
        Spin(roller.wheelRoot, turnL);
    for (const WheelUpData& roller : WheelRU)
        Spin(roller.wheelRoot, turnR);

    AdvanceTrack(TrackLMaterialOffset, TrackLMaterial, WheelRPML, colliderL.radius());
    AdvanceTrack(TrackRMaterialOffset, TrackRMaterial, WheelRPMR, colliderR.radius());
}

// Colliders give no rpm here, so all wheels on a side turn alike and their bones keep their
// height.
void ChassisTrackBase::AnimateWheelNet() {
    CheckRoadWheels("AnimateWheelNet");
    const float dt = Engine::Time::deltaTime();
    const Quaternion qL = Quaternion::Euler(WheelRPML * 6.0f * dt, 0.0f, 0.0f);
    const Quaternion qR = Quaternion::Euler(WheelRPMR * 6.0f * dt, 0.0f, 0.0f);
    for (const WheelGroundData& w : WheelLD)
        if (w.wheelBone) Spin(w.wheelBone, qL);
    for (const WheelGroundData& w : WheelRD)
        if (w.wheelBone) Spin(w.wheelBone, qR);
    for (const WheelUpData& roller : WheelLU)
        Spin(roller.wheelRoot, qL);
    for (const WheelUpData& roller : WheelRU)
        Spin(roller.wheelRoot, qR);
    const float radius = WheelLD[0].wheelCollider.Require().radius();
    AdvanceTrack(TrackLMaterialOffset, TrackLMaterial, WheelRPML, radius);
    AdvanceTrack(TrackRMaterialOffset, TrackRMaterial, WheelRPMR, radius);
}

void ChassisTrackBase::AntiFlipOver() {
    Engine::Rigidbody& rb = Rigidbody.Require();
    // Forces do not move a kinematic body.
    if (rb.isKinematic()) return;
    const Engine::Transform* root = Tank ? Tank->transform() : transform()->root();
    const Vector3 euler = root->rotation().eulerAngles();
    const float pitch = euler.x;
    const float roll = euler.z;
    const Vector3 push = Hull.Require().up() * AntiFlipOverForce;
    // A zero direction returns before the wheel bone is needed. Acceleration mode makes the push
    // independent of mass.
    const auto pushAt = [&](const WheelGroundData& wheel, float direction) {
        if (direction == 0.0f) return;
        rb.AddForceAtPosition(push * direction, wheel.wheelBone.Require().position(),
                              Engine::ForceMode::Acceleration);
    };
    // Opposite signs on the two sides form a righting couple: at roll 60 airborne left wheels are
    // pushed along the hull's up and airborne right wheels against it. The contact flags date from
    // the last `Move` and start as true, so nothing is pushed before it has run.
    const float side = AntiFlipDirection(roll);
    if (!IsLGrounded) {
        pushAt(FrontWheelL, side);
        pushAt(BackWheelL, side);
    }
    if (!IsRGrounded) {
        pushAt(FrontWheelR, -side);
        pushAt(BackWheelR, -side);
    }
    // Pitch is corrected only when neither side touches the ground.
    if (IsLGrounded || IsRGrounded) return;
    const float nose = AntiFlipDirection(pitch);
    if (!IsFGrounded) {
        pushAt(FrontWheelL, nose);
        pushAt(FrontWheelR, nose);
    }
    if (IsBGrounded) return;
    pushAt(BackWheelL, -nose);
    pushAt(BackWheelR, -nose);
}

void ChassisTrackBase::SetUpMaterial(std::shared_ptr<Engine::Material> bodyMaterial,
                                     std::shared_ptr<Engine::Material> destroyMaterial) {
    ChassisBase::SetUpMaterial(std::move(bodyMaterial), std::move(destroyMaterial));
    TrackLMaterial = TrackLeftRender.Require().material();
    TrackRMaterial = TrackRightRender.Require().material();
    const std::shared_ptr<Engine::Shader> shader = Engine::Shader::Find(TANK_SHADER);
    if (!shader) {
        // As the vehicle does: the materials keep their shaders and the hull still drives.
        Engine::Debug::LogErrorFormat("ChassisTrackBase: shader '{}' is not loaded; '{}' keeps its shaders",
                                      TANK_SHADER, name());
        return;
    }
    // Reads the members because the parameters have been moved from. `DestroyMaterial` is left out
    // and keeps its own shader.
    for (Engine::Material* m : {BodyMaterial.get(), TrackLMaterial.get(), TrackRMaterial.get()})
        if (m) m->SetShader(shader);
}

// The track materials stay held in their fields, so `ChangeNormalMaterial` can put them back.
void ChassisTrackBase::ChangeDestroyMaterial() {
    ChassisBase::ChangeDestroyMaterial();
    TrackLeftRender.Require().SetMaterial(DestroyMaterial);
    TrackRightRender.Require().SetMaterial(DestroyMaterial);
}

void ChassisTrackBase::ChangeNormalMaterial() {
    ChassisBase::ChangeNormalMaterial();
    TrackLeftRender.Require().SetMaterial(TrackLMaterial);
    TrackRightRender.Require().SetMaterial(TrackRMaterial);
}

void ChassisTrackBase::ChangePattern(Engine::Texture* pattern, const std::vector<float>& MaterialConfs) {
    // Checked before anything is painted, so a short list throws without leaving the hull half
    // changed. The tracks read entries 3 to 5, hence six.
    CheckMaterialConfs(MaterialConfs, 6);
    ChassisBase::ChangePattern(pattern, MaterialConfs);
    if (TrackLMaterial) ApplyPattern(*TrackLMaterial, pattern, MaterialConfs, 3);
    if (TrackRMaterial) ApplyPattern(*TrackRMaterial, pattern, MaterialConfs, 3);
}

void ChassisTrackBase::DestroyAsset() {
    ChassisBase::DestroyAsset();
    // Destroy must come before the resets, which null the pointers it is given. Afterwards
    // `AdvanceTrack` still counts the offset but skips the material.
    Engine::Object::Destroy(TrackLMaterial.get());
    Engine::Object::Destroy(TrackRMaterial.get());
    TrackLMaterial.reset();
    TrackRMaterial.reset();
}

} // namespace Game
