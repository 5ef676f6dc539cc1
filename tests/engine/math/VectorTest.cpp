/*
 * Pins down the conventions and numeric limits of the vector types: handedness, angle signs,
 * equality tolerance, index checks, text format and conversions. Later tests cover geometry
 * helpers, interpolation and damped motion, with expected values small enough to work out by hand.
 * Near is used for most vector results, and exact comparison where a value must arrive unchanged.
 * SmoothDamp is the one operation here that carries state between calls, through a velocity the
 * caller keeps.
 */
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;
using MathTest::Near;

TEST(VectorConventions, LeftHandedCrossAndSignedAngles) {
    // The order of the operands decides the sign: swapping up and forward would give left.
    EXPECT_TRUE(Near(Vector3::Cross(Vector3::up, Vector3::forward), Vector3::right));
    EXPECT_TRUE(Near(Vector3::Cross(Vector3::right, Vector3::up), Vector3::forward));
    EXPECT_TRUE(Near(Vector3::Cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3}));

    struct Case {
        Vector3 from, to, axis;
        float angle, signedAngle;
    };
    // SignedAngle takes its sign from the side of the axis on which the cross product lies.
    // Opposite vectors have no such side and give +180, and a vector too short to have a direction
    // gives 0.
    const Case cases[] = {
        // Positive about up is clockwise from above: forward to right.
        {Vector3::forward, Vector3::right, Vector3::up, 90, 90},
        {Vector3::forward, Vector3::left, Vector3::up, 90, -90},
        {Vector3::right, {1, 1, 0}, Vector3::forward, 45, 45},
        {{2, 0, 0}, {-3, 0, 0}, Vector3::up, 180, 180},
        {{1e-6f, 0, 0}, Vector3::up, Vector3::up, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.ToString() + " -> " + c.to.ToString());
        EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-3f);
        EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, c.axis), c.signedAngle, 1e-3f);
    }
    // In two dimensions the positive turn is counterclockwise, from right to up.
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right, Vector2::up), 90, 1e-3f);
    EXPECT_NEAR(Vector2::Angle({1, 1}, {-1, 1}), 90, 1e-3f);
}

TEST(VectorBasics, NormalisingEqualityAndIndexing) {
    // Vectors this short become zero instead of having rounding noise blown up to unit length. The
    // 2e-5 vector below is long enough to be normalised.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero);
    EXPECT_TRUE(Near(Vector3(2e-5f, 0, 0).normalized(), Vector3::right));
    EXPECT_TRUE(Near(Vector3::Normalize({0, 3, 4}), {0, 0.6f, 0.8f}));
    Vector2 v2{3, 4};
    // The member changes the vector in place, unlike the static Normalize and normalized(), which
    // return the result.
    v2.Normalize();
    EXPECT_FLOAT_EQ(v2.x, 0.6f);
    EXPECT_FLOAT_EQ(Vector4(1, 1, 1, 1).magnitude(), 2.0f);
    EXPECT_FLOAT_EQ(Vector4(2, 0, 0, 0).normalized().x, 1.0f);

    // == means closer than 1e-5.
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1 + 5e-6f, 2, 3));
    EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1 + 2e-5f, 2, 3));
    EXPECT_TRUE(Vector2(1, 2) != Vector2(1, 2.001f));
    EXPECT_TRUE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4 + 5e-6f));

    Vector3 v{1, 2, 3};
    // Indexing gives a reference, so the write reaches z.
    v[2] = 7;
    EXPECT_EQ(v.z, 7);
    EXPECT_EQ(v[0], 1);
    // Lambdas that capture nothing convert to plain function pointers, which lets the table hold
    // one failing call per row.
    struct Bad {
        const char* name;
        void (*call)();
        const char* mentions;
    };
    // Tries the first index past the end of each type, and a negative one, which must not slip
    // through as a huge unsigned value.
    const Bad bad[] = {
        {"Vector2", [] { (void)Vector2::one[2]; }, "index 2"},
        {"Vector3", [] { (void)Vector3::one[3]; }, "index 3"},
        {"Vector3 negative", [] { (void)Vector3::one[-1]; }, "index -1"},
        {"Vector4", [] { (void)Vector4::one[4]; }, "index 4"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        try {
            b.call();
            // Reached when the call returns normally; without it a missing range check would pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            // The message must name the index that was asked for, so that the error can be traced
            // to its caller.
            EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
        }
    }

    EXPECT_EQ(Vector3(1, 2, 3).ToString(), "(1.00, 2.00, 3.00)");
    EXPECT_EQ(Vector2(1.5f, -2.25f).ToString(), "(1.50, -2.25)");
    // Text is rounded to two decimals, not cut off: 0.126 becomes 0.13.
    EXPECT_EQ(Vector4(0, 0.126f, 10, -1).ToString(), "(0.00, 0.13, 10.00, -1.00)");

    // Vector2 <-> Vector3 implicitly (z = 0 / dropped); Vector4 explicitly (w = 0).
    const Vector3 fromTwo = Vector2{1, 2};
    const Vector2 fromThree = Vector3{1, 2, 3};
    EXPECT_TRUE(Near(fromTwo, {1, 2, 0}));
    EXPECT_EQ(fromThree, Vector2(1, 2));
    EXPECT_TRUE(Near(Vector4(Vector3{1, 2, 3}), {1, 2, 3, 0}));
    // Going back to three components drops w, whatever its value.
    EXPECT_TRUE(Near(static_cast<Vector3>(Vector4{1, 2, 3, 4}), {1, 2, 3}));
}

TEST(VectorOperations, ArithmeticAndGeometryHelpers) {
    const Vector3 a{1, 2, 3};
    const Vector3 b{4, -2, 0.5f};
    EXPECT_TRUE(Near(a + b, {5, 0, 3.5f}));
    EXPECT_TRUE(Near(a - b, {-3, 4, 2.5f}));
    EXPECT_TRUE(Near(-a, {-1, -2, -3}));
    EXPECT_TRUE(Near(2 * a, a * 2));
    EXPECT_TRUE(Near(a / 2, {0.5f, 1, 1.5f}));
    EXPECT_TRUE(Near(Vector3::Scale(a, b), {4, -4, 1.5f}));
    // 1 * 4 + 2 * -2 + 3 * 0.5 = 1.5.
    EXPECT_FLOAT_EQ(Vector3::Dot(a, b), 1.5f);
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {4, 5, 1}), 5);
    EXPECT_TRUE(Near(Vector3::Min(a, b), {1, -2, 0.5f}));
    EXPECT_TRUE(Near(Vector3::Max(a, b), {4, 2, 3}));

    // The vector projected onto need not have unit length: the dot product 8 over the squared
    // length 4 gives 2, and 2 * (0, 2, 0) = (0, 4, 0).
    EXPECT_TRUE(Near(Vector3::Project({3, 4, 5}, {0, 2, 0}), {0, 4, 0}));
    // A zero vector has no direction and would mean dividing by zero, so the result is defined as
    // zero.
    EXPECT_TRUE(Near(Vector3::Project({3, 4, 5}, Vector3::zero), Vector3::zero));
    // What remains once the projection (0, 4, 0) is taken away.
    EXPECT_TRUE(Near(Vector3::ProjectOnPlane({3, 4, 5}, {0, 2, 0}), {3, 0, 5}));
    // The part along the normal is flipped: the dot product is -1, so twice the normal is added to
    // (1, -1, 0).
    EXPECT_TRUE(Near(Vector3::Reflect({1, -1, 0}, Vector3::up), {1, 1, 0}));
    EXPECT_TRUE(Near(Vector2::Reflect({1, -1}, Vector2::up), Vector3{1, 1, 0}));
    // The length 5 is cut to 2.5 by halving each component, which keeps the direction; a limit of
    // 6 leaves the vector alone.
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({0, 3, 4}, 2.5f), {0, 1.5f, 2}));
    EXPECT_TRUE(Near(Vector3::ClampMagnitude({0, 3, 4}, 6), {0, 3, 4}));

    EXPECT_TRUE(Near(Vector3::MoveTowards(Vector3::zero, {0, 3, 4}, 2.5f), {0, 1.5f, 2}));
    const Vector3 target{0.1f, 0.2f, 0.3f};
    // The target is about 0.37 away, less than the step of 1, so the target itself must come back.
    // The exact comparison matters to callers that test for arrival with ==.
    const Vector3 reached = Vector3::MoveTowards(Vector3::zero, target, 1);
    EXPECT_EQ(reached.x, target.x);
    EXPECT_EQ(reached.z, target.z);
}

TEST(VectorInterpolation, LerpAndSlerpClampTheirFactor) {
    const Vector3 a{1, 0, 0};
    const Vector3 b{3, 4, -2};
    struct Case {
        float t;
        Vector3 lerp, unclamped;
    };
    // The difference b - a is (2, 4, -2). At t = 2 the unclamped result is a + (4, 8, -4) = (5, 8,
    // -4), while the clamped one stops at b.
    const Case cases[] = {
        {-1, a, {-1, -4, 2}},
        {0.5f, {2, 2, -1}, {2, 2, -1}},
        {2, b, {5, 8, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(Near(Vector3::Lerp(a, b, c.t), c.lerp));
        EXPECT_TRUE(Near(Vector3::LerpUnclamped(a, b, c.t), c.unclamped));
        // The Vector3 arguments convert to Vector2 implicitly, losing z; the Vector4 line below
        // has to convert explicitly.
        EXPECT_TRUE(Near(Vector2::Lerp(a, b, c.t), Vector2(c.lerp)));
        EXPECT_TRUE(Near(Vector4::Lerp(Vector4(a), Vector4(b), c.t), Vector4(c.lerp)));
    }

    // Turns by angle and blends the length.
    const float h = 0.70710678f;
    // Halfway through the 90 degree turn is 45 degrees, and halfway from length 1 to 2 is 1.5. A
    // straight Lerp would give (1, 0, 0.5), which is shorter and points elsewhere.
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::forward, Vector3::right * 2, 0.5f), Vector3{h, 0, h} * 1.5f));
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::forward, Vector3::right * 2, 2), Vector3::right * 2));
    EXPECT_TRUE(Near(Vector3::Slerp(Vector3::forward, Vector3::right * 2, -1), Vector3::forward));
    // Twice the 90 degree turn from forward to right ends at back.
    EXPECT_TRUE(Near(Vector3::SlerpUnclamped(Vector3::forward, Vector3::right, 2), Vector3::back));
    // Opposite vectors do not fix a plane to turn in, so the test accepts any unit vector at right
    // angles to the start.
    const Vector3 across = Vector3::Slerp(Vector3::forward, Vector3::back, 0.5f);
    EXPECT_NEAR(across.magnitude(), 1, 1e-5f);
    EXPECT_NEAR(Vector3::Dot(across, Vector3::forward), 0, 1e-5f);
}

TEST(VectorInterpolation, SmoothDampSettlesWithoutOvershoot) {
    Vector3 position{0, 0, 0};
    Vector3 velocity;
    const Vector3 target{3, 0, -4};
    // The starting distance, the length of (3, 0, -4).
    float previousDistance = 5;
    // 300 steps of 0.02 make 6 seconds, 24 times the smoothing time of 0.25.
    for (int frame = 0; frame < 300; ++frame) {
        // SmoothDamp reads and updates velocity, so the same variable must be passed on every
        // frame for the motion to stay smooth.
        position = Vector3::SmoothDamp(position, target, velocity, 0.25f, 1000, 0.02f);
        const float distance = Vector3::Distance(position, target);
        ASSERT_LE(distance, previousDistance + 1e-6f) << "frame " << frame;
        // The dot product starts at -25 and rises towards 0; a positive value would mean the
        // position had gone beyond the target.
        ASSERT_LE(Vector3::Dot(position - target, target), 1e-4f) << "overshot at frame " << frame;
        previousDistance = distance;
    }
    EXPECT_TRUE(Near(position, target, 1e-3f));
    EXPECT_LT(velocity.magnitude(), 1e-2f);

    // At 500 units a second, a step of 0.1 would carry the position far past a target 10 away. The
    // result must stop on the target with the velocity cleared, or the next call would shoot past
    // it. The huge maximum speed keeps the speed limit out of the way.
    Vector3 fast{0, 0, 500};
    EXPECT_TRUE(Near(Vector3::SmoothDamp(Vector3::zero, {0, 0, 10}, fast, 0.3f, 1e9f, 0.1f), {0, 0, 10}));
    EXPECT_TRUE(Near(fast, Vector3::zero));
}
