/*
 * Tests 4x4 transforms by comparing them with a second way of getting the same answer: quaternion
 * arithmetic for placements, hand-worked points for products and projections. Matrices act on
 * column vectors, so in a product the right-hand factor applies first. The last test pins the
 * element layout, the index errors and the text form.
 */
#include "engine/math/Matrix4x4.h"

#include "MathExpect.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using Engine::Matrix4x4;
using Engine::Quaternion;
using Engine::Vector3;
using Engine::Vector4;
using MathTest::Near;
using MathTest::SameRotation;

namespace {
struct TrsCase {
    Vector3 position;
    Vector3 euler;
    Vector3 scale;
};

// The last two entries have one negative scale each, so they mirror as well as rotate. No scale is
// zero, since the test needs an inverse.
const TrsCase TRS_CASES[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {0, 90, 0}, {2, 2, 2}},
    {{-4, 0.5f, 9}, {30, -45, 170}, {1, 3, 0.5f}},
    {{100, -20, 3}, {-80, 10, 5}, {0.1f, 0.2f, 4}},
    {{0, 1, 0}, {15, 250, -60}, {-1, 1, 1}},
    {{7, 7, -7}, {45, 45, 45}, {2, 1, -3}},
};

// Checks each element without stopping at a mismatch, so a failure shows the whole pattern of
// wrong cells.
void ExpectNearMatrix(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "row " << r << " column " << c;
}
} // namespace

TEST(Matrix4x4Trs, TimesInverseIsIdentityAndAgreesWithQuaternionRotation) {
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 3}, {-10, 4, 0.25f}};
    for (const TrsCase& c : TRS_CASES) {
        SCOPED_TRACE(c.position.ToString() + " " + c.euler.ToString() + " " + c.scale.ToString());
        const Quaternion q = Quaternion::Euler(c.euler);
        const Matrix4x4 m = Matrix4x4::TRS(c.position, q, c.scale);
        ExpectNearMatrix(m * m.inverse(), Matrix4x4::identity, 2e-5f);
        ExpectNearMatrix(m.inverse() * m, Matrix4x4::identity, 2e-5f);
        // A rotation has determinant 1 and a translation adds nothing, so the scales alone decide
        // it: 1 * 3 * 0.5 = 1.5 for the third case, and a negative value for a mirror.
        EXPECT_NEAR(m.determinant(), c.scale.x * c.scale.y * c.scale.z, 1e-4f);
        for (const Vector3& p : points) {
            // Scale, then rotate, then move, worked out without any matrix.
            const Vector3 expected = c.position + q * Vector3::Scale(c.scale, p);
            EXPECT_TRUE(Near(m.MultiplyPoint(p), expected, 1e-4f));
            EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), expected, 1e-4f));
            // Directions take scale and rotation but not the position.
            EXPECT_TRUE(Near(m.MultiplyVector(p), q * Vector3::Scale(c.scale, p), 1e-4f));
            // The tolerance is wider because undoing a scale of 0.1 multiplies rounding errors by
            // ten.
            EXPECT_TRUE(Near(m.inverse().MultiplyPoint3x4(expected), p, 1e-3f));
        }
        // Decomposing and rebuilding gives the same matrix, mirrors included.
        const Matrix4x4 rebuilt = Matrix4x4::TRS(c.position, m.rotation(), m.lossyScale());
        // The matrices are compared rather than the parts: a mirror's minus sign may land on
        // another axis as long as the rotation makes up for it.
        ExpectNearMatrix(rebuilt, m, 1e-4f);
    }
}

TEST(Matrix4x4Trs, HandComputedPlacementAndProductOrder) {
    const Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // Scale (1,0,0) to (2,0,0), turn right to back, then move.
    EXPECT_TRUE(Near(m.MultiplyPoint({1, 0, 0}), {1, 2, 1}));
    EXPECT_TRUE(Near(m.MultiplyVector({1, 0, 0}), {0, 0, -2}));
    // w = 0 makes this a direction, which the translation leaves alone; w = 1 below makes it a
    // point, which is moved.
    EXPECT_TRUE(Near(m * Vector4(1, 0, 0, 0), Vector4(0, 0, -2, 0)));
    EXPECT_TRUE(Near(m * Vector4(1, 0, 0, 1), Vector4(1, 2, 1, 1)));
    EXPECT_TRUE(SameRotation(m.rotation(), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(Near(m.lossyScale(), {2, 2, 2}));

    const Matrix4x4 t = Matrix4x4::Translate({0, 0, 5});
    const Matrix4x4 r = Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0));
    // Here r turns forward into right and t then adds 5 to z, giving (1, 0, 5). The other order
    // moves the point to (0, 0, 6) first and then turns it to (6, 0, 0).
    EXPECT_TRUE(Near((t * r).MultiplyPoint({0, 0, 1}), {1, 0, 5}));
    EXPECT_TRUE(Near((r * t).MultiplyPoint({0, 0, 1}), {6, 0, 0}));
    EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).determinant(), 24.0f, 1e-5f);
    EXPECT_TRUE(Matrix4x4::identity.isIdentity());
    EXPECT_FALSE(t.isIdentity());

    // Not invertible: the zero matrix.
    EXPECT_TRUE(Matrix4x4::Scale({1, 0, 1}).inverse() == Matrix4x4::zero);

    const Matrix4x4 look = Matrix4x4::LookAt({1, 1, 1}, {1, 1, -9}, Vector3::up);
    // LookAt places an object and is not a view matrix: the local origin lands on the first
    // argument, and local forward points at the second, here along -z.
    EXPECT_TRUE(Near(look.MultiplyPoint3x4(Vector3::zero), {1, 1, 1}));
    EXPECT_TRUE(Near(look.MultiplyVector(Vector3::forward), Vector3::back));
    EXPECT_TRUE(Near(look.MultiplyVector(Vector3::up), Vector3::up));
}

TEST(Matrix4x4Projection, MapsTheViewVolumeOntoTheClipCube) {
    struct Case {
        const char* name;
        Matrix4x4 projection;
        Vector3 viewPoint;
        Vector3 ndc;
    };
    const Matrix4x4 persp = Matrix4x4::Perspective(90, 2, 1, 11);
    const Matrix4x4 ortho = Matrix4x4::Ortho(-2, 2, -1, 1, 0.5f, 10.5f);
    // View space looks down -z, and depth runs from -1 at the near plane to 1 at the far one. A 90
    // degree field of view makes the half height equal to the distance: 1 at the near plane and 11
    // at the far one, with aspect 2 doubling the width to 2 and 22.
    const Case cases[] = {
        {"near centre", persp, {0, 0, -1}, {0, 0, -1}},
        {"far centre", persp, {0, 0, -11}, {0, 0, 1}},
        {"near top right", persp, {2, 1, -1}, {1, 1, -1}},
        {"far bottom left", persp, {-22, -11, -11}, {-1, -1, 1}},
        {"ortho near top right", ortho, {2, 1, -0.5f}, {1, 1, -1}},
        {"ortho far bottom left", ortho, {-2, -1, -10.5f}, {-1, -1, 1}},
        {"ortho middle", ortho, {0, 0, -5.5f}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The perspective cases rely on MultiplyPoint dividing by w, which is 11 at the far plane.
        EXPECT_TRUE(Near(c.projection.MultiplyPoint(c.viewPoint), c.ndc, 1e-5f));
    }
    // Each call has a volume that cannot be mapped: zero aspect, near equal to far, a 180 degree
    // angle whose half has no finite tangent, and left equal to right.
    EXPECT_THROW(Matrix4x4::Perspective(60, 0, 0.1f, 100), std::invalid_argument);
    EXPECT_THROW(Matrix4x4::Perspective(60, 1, 5, 5), std::invalid_argument);
    EXPECT_THROW(Matrix4x4::Perspective(180, 1, 0.1f, 100), std::invalid_argument);
    EXPECT_THROW(Matrix4x4::Ortho(1, 1, 0, 1, 0, 1), std::invalid_argument);
}

TEST(Matrix4x4Access, RowColumnLayoutAndIndexErrors) {
    Matrix4x4 m;
    // The row and the column overlap at m13, so the order of these two writes decides its value.
    m.SetRow(1, {1, 2, 3, 4});
    m.SetColumn(3, {9, 8, 7, 6});
    EXPECT_EQ(m.m10, 1);
    EXPECT_EQ(m.m12, 3);
    EXPECT_EQ(m(1, 2), 3);
    EXPECT_EQ(m.m03, 9);
    EXPECT_EQ(m.m13, 8);    // the column write replaced the row's last value
    EXPECT_EQ(m[1], m.m10); // flat index runs down the columns
    // Column 3, row 1: 3 * 4 + 1 = 13.
    EXPECT_EQ(m[13], m.m13);
    EXPECT_TRUE(Near(m.GetRow(1), {1, 2, 3, 8}));
    EXPECT_TRUE(Near(m.GetColumn(3), {9, 8, 7, 6}));
    EXPECT_TRUE(Near(m.transpose().GetColumn(1), m.GetRow(1)));
    m(2, 0) = 5;
    EXPECT_EQ(m.m20, 5);

    struct Bad {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*call)();
        const char* mentions;
    };
    const Bad bad[] = {
        {"row", [] { (void)Matrix4x4::identity(4, 0); }, "row 4"},
        {"column", [] { (void)Matrix4x4::identity(0, -1); }, "column -1"},
        {"flat", [] { (void)Matrix4x4::identity[16]; }, "index 16"},
        {"get row", [] { (void)Matrix4x4::identity.GetRow(7); }, "row 7"},
        {"set column", [] { Matrix4x4().SetColumn(5, Vector4::zero); }, "column 5"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // Caught by hand, not with EXPECT_THROW, because the message must name the bad index.
        try {
            b.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Matrix4x4::identity.ToString(),
              "1.00000\t0.00000\t0.00000\t0.00000\n0.00000\t1.00000\t0.00000\t0.00000\n"
              "0.00000\t0.00000\t1.00000\t0.00000\n0.00000\t0.00000\t0.00000\t1.00000\n");
}
