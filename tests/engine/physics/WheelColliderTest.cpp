/*
 * Simulates a four-wheeled car and checks how its wheel colliders carry, drive, brake, steer and
 * grip. A test sets up ground where it needs it, builds the car, lets simulated time pass so the
 * springs settle, then applies torque, steering or velocity and reads the wheels and the body
 * again. The wheel pointers live in the test class and are filled when the car is built, so wheel
 * settings can only follow that step. The last test repeats a whole drive from a fresh start and
 * compares the results bit by bit.
 */
#include "PhysicsFixture.h"

#include "engine/physics/WheelCollider.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Engine;

namespace {

class WheelColliderTest : public PhysicsFixture {
protected:
    // A 1500 kg body with a wheel at each corner (front left, front right, back left, back right).
    GameObject* Car(const Vector3& position) {
        auto* car = GameObject::Create("car");
        car->transform()->SetPosition(position);
        auto* body = car->AddComponent<Rigidbody>();
        body->SetMass(1500.0f);
        auto* hull = car->AddComponent<BoxCollider>();
        hull->SetSize(Vector3(2.0f, 0.6f, 4.0f));
        // Puts the underside of the 0.6 high hull level with the car's origin, which is also the
        // height of the wheel objects.
        hull->SetCenter(Vector3(0.0f, 0.3f, 0.0f));
        const Vector3 corners[4] = {{-0.9f, 0, 1.5f}, {0.9f, 0, 1.5f}, {-0.9f, 0, -1.5f}, {0.9f, 0, -1.5f}};
        for (int i = 0; i < 4; ++i) {
            auto* w = GameObject::Create("wheel" + std::to_string(i));
            w->transform()->SetParent(car->transform(), false);
            w->transform()->SetLocalPosition(corners[i]);
            auto* wheel = w->AddComponent<WheelCollider>();
            wheel->SetRadius(0.4f);
            // Overwrites the pointers of an earlier car, so they refer to the latest one built.
            wheels[static_cast<std::size_t>(i)] = wheel;
        }
        return car;
    }
    // Calls one float setter on all four wheels. It needs a car built first, since the pointers
    // start out null and are not checked.
    void Each(void (WheelCollider::*set)(float), float value) {
        for (WheelCollider* w : wheels)
            (w->*set)(value);
    }
    std::array<WheelCollider*, 4> wheels{};
};

TEST_F(WheelColliderTest, CarSettlesDrivesStraightAndBrakesToAStop) {
    Ground();
    auto* car = Car(Vector3(0.0f, 1.0f, 0.0f));
    auto* body = car->GetComponent<Rigidbody>();
    Seconds(2.0f);
    for (WheelCollider* w : wheels) {
        SCOPED_TRACE(w->name());
        EXPECT_TRUE(w->isGrounded());
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_NEAR(hit.point.y, 0.0f, 2e-3f);
        EXPECT_NEAR(hit.point.x, w->transform()->position().x, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
        EXPECT_EQ(hit.collider->name(), "ground");
        // The wheels sit symmetrically about the hull's centre, so each bears 1500 * 9.81 / 4 =
        // 3679 N.
        EXPECT_NEAR(hit.force, 1500.0f * 9.81f / 4.0f, 150.0f) << "each wheel carries a quarter";
        EXPECT_NEAR(w->rpm(), 0.0f, 1.0f);
        Vector3 centre;
        Quaternion spin;
        w->GetWorldPose(centre, spin);
        EXPECT_NEAR(centre.y, 0.4f, 0.01f) << "the wheel stands on the ground";
    }
    EXPECT_GT(car->transform()->position().y, 0.3f) << "the hull rides on the springs, not on the ground";
    EXPECT_LT(body->velocity().magnitude(), 0.02f);

    Each(&WheelCollider::SetMotorTorque, 500.0f);
    Seconds(3.0f);
    const Vector3 p = car->transform()->position();
    const float speed = body->velocity().z;
    // 500 of torque at a 0.4 radius pushes with 1250 N per wheel, 5000 N in all. That is 3.3 m/s²
    // on 1500 kg, or about 10 m/s after 3 seconds without losses, so 6 leaves room for them.
    EXPECT_GT(speed, 6.0f) << "accelerates under motor torque";
    EXPECT_NEAR(p.x, 0.0f, 0.05f) << "keeps straight";
    EXPECT_NEAR(body->velocity().x, 0.0f, 0.02f);
    const float yaw = car->transform()->eulerAngles().y;
    // Angles wrap at 360, so a slight left turn may read as 359.8. Taking the smaller of the two
    // distances gives 0.2 in that case.
    EXPECT_LT(std::min(yaw, 360.0f - yaw), 0.5f);
    for (WheelCollider* w : wheels) {
        SCOPED_TRACE(w->name());
        EXPECT_TRUE(w->isGrounded());
        // Speed over the circumference of 2.51 m gives turns per second, and 60 times that gives
        // rpm: 6 m/s is about 143 rpm.
        EXPECT_NEAR(w->rpm(), speed / (2.0f * 3.14159265f * 0.4f) * 60.0f, 5.0f) << "rolls with the ground";
    }

    // The drive goes off before the brakes go on, so the stop measures braking alone.
    Each(&WheelCollider::SetMotorTorque, 0.0f);
    Each(&WheelCollider::SetBrakeTorque, 3000.0f);
    const float before = car->transform()->position().z;
    Seconds(3.0f);
    EXPECT_LT(body->velocity().magnitude(), 0.05f) << "brakes to a stop";
    EXPECT_GT(car->transform()->position().z - before, 2.0f) << "over a braking distance, not at once";
    EXPECT_NEAR(car->transform()->position().x, 0.0f, 0.05f);
    for (WheelCollider* w : wheels)
        EXPECT_NEAR(w->rpm(), 0.0f, 1.0f);
}

TEST_F(WheelColliderTest, TyresHoldTheCarSidewaysOnAHeightField) {
    auto* ground = GameObject::Create("ground");
    // The terrain extends from its position towards positive x and z, so this offset puts its
    // middle under the car.
    ground->transform()->SetPosition(Vector3(-50.0f, 0.0f, -50.0f));
    ground->AddComponent<TerrainCollider>()->SetHeights(2, 2, {0, 0, 0, 0}, Vector3(100.0f, 1.0f, 100.0f));
    auto* car = Car(Vector3(0.0f, 1.0f, 0.0f));
    auto* body = car->GetComponent<Rigidbody>();
    Seconds(2.0f);
    ASSERT_TRUE(wheels[0]->isGrounded());
    // Pushes the car purely sideways, across the rolling direction of its wheels, so it is the
    // sideways grip that must stop it.
    body->SetVelocity(Vector3(3.0f, 0.0f, 0.0f));
    Seconds(0.5f);
    EXPECT_LT(std::fabs(body->velocity().x), 0.3f) << "the tyres take the slide out at once";
    Seconds(2.5f);
    EXPECT_LT(std::fabs(body->velocity().x), 0.01f);
    EXPECT_LT(car->transform()->position().x, 0.6f) << "stops sliding within a short way";
    const float roll = car->transform()->eulerAngles().z;
    EXPECT_LT(std::min(roll, 360.0f - roll), 0.5f) << "and settles upright";
    EXPECT_NEAR(car->transform()->position().z, 0.0f, 0.05f);
}

// Grip caps the drive: on slippery tyres a strong motor spins the wheels and the car gains only what the
// friction curve allows.
TEST_F(WheelColliderTest, TooMuchTorqueOnSlipperyTyresSpinsTheWheels) {
    Ground();
    auto* car = Car(Vector3(0.0f, 1.0f, 0.0f));
    Seconds(1.0f);
    // The motor asks for 2000 / 0.4 = 5000 N at each wheel, but a grip of 0.1 on a load of about
    // 3679 N passes on only some 368 N.
    const WheelFrictionCurve ice{0.2f, 0.1f, 0.5f, 0.05f, 1.0f};
    for (WheelCollider* w : wheels) {
        w->SetForwardFriction(ice);
        w->SetMotorTorque(2000.0f);
    }
    Seconds(1.0f);
    const float speed = car->GetComponent<Rigidbody>()->velocity().z;
    EXPECT_GT(speed, 0.2f);
    // A grip of 0.1 limits acceleration to 0.981 m/s², so one second from rest gives at most that
    // speed, plus a small tolerance.
    EXPECT_LT(speed, 0.1f * 9.81f * 1.0f + 0.05f) << "no more than the extremum grip allows";
    for (WheelCollider* w : wheels) {
        SCOPED_TRACE(w->name());
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_GT(hit.forwardSlip, ice.extremumSlip);
        EXPECT_GT(w->rpm(), speed / (2.0f * 3.14159265f * 0.4f) * 60.0f + 1.0f)
            << "spins faster than it rolls";
    }
}

TEST_F(WheelColliderTest, SteeredFrontWheelsTurnTheCarRight) {
    Ground();
    auto* car = Car(Vector3(0.0f, 1.0f, 0.0f));
    Seconds(1.0f);
    Each(&WheelCollider::SetMotorTorque, 400.0f);
    // Wheels 0 and 1 are the front pair in the order the car was built.
    wheels[0]->SetSteerAngle(20.0f);
    wheels[1]->SetSteerAngle(20.0f);
    Seconds(3.0f);
    const float yaw = car->transform()->eulerAngles().y;
    EXPECT_GT(yaw, 10.0f);
    // A left turn would wrap round to a yaw just below 360, so this bound rules it out.
    EXPECT_LT(yaw, 180.0f);
    EXPECT_GT(car->transform()->position().x, 0.5f) << "drives off to the right";
}

TEST_F(WheelColliderTest, WheelsInTheAirReportNoGround) {
    auto* car = Car(Vector3(0.0f, 20.0f, 0.0f));
    // Without gravity the body stays at y = 20, which lets the wheel height below be checked
    // closely.
    car->GetComponent<Rigidbody>()->SetUseGravity(false);
    Each(&WheelCollider::SetMotorTorque, 100.0f);
    Seconds(0.5f);
    for (WheelCollider* w : wheels) {
        SCOPED_TRACE(w->name());
        EXPECT_FALSE(w->isGrounded());
        WheelHit hit;
        EXPECT_FALSE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.collider, nullptr);
        EXPECT_GT(w->rpm(), 100.0f) << "a driven wheel in the air spins up";
        Vector3 centre;
        Quaternion spin;
        w->GetWorldPose(centre, spin);
        EXPECT_NEAR(centre.y, 20.0f - 0.3f, 1e-3f) << "hangs at full travel";
    }
    Each(&WheelCollider::SetMotorTorque, 0.0f);
    Each(&WheelCollider::SetBrakeTorque, 1000.0f);
    Seconds(0.2f);
    // Exactly zero is expected here, not merely close to it: the brake must stop a free wheel
    // without leaving it creeping or turning back.
    EXPECT_EQ(wheels[0]->rpm(), 0.0f);
}

TEST_F(WheelColliderTest, DrivingRunsTheSameBitForBit) {
    auto run = [this] {
        // Each run starts over, so nothing from the first drive can carry into the second.
        Restart(options);
        Ground();
        auto* car = Car(Vector3(0.0f, 1.0f, 0.0f));
        Each(&WheelCollider::SetMotorTorque, 300.0f);
        wheels[0]->SetSteerAngle(10.0f);
        Seconds(2.0f);
        const Vector3 p = car->transform()->position();
        const Quaternion q = car->transform()->rotation();
        return std::vector<float>{p.x, p.y, p.z, q.x, q.y, q.z, q.w, wheels[0]->rpm()};
    };
    const std::vector<float> a = run(), b = run();
    // Comparing bytes is stricter than comparing floats, since 0 and -0 would count as different.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

} // namespace
