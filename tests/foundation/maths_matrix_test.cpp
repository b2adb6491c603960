#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "foundation/maths.h"
#include "foundation/maths_3d.h"

namespace {

// Reference transform of a column vector (x, y, z, 1) written out by hand.
Vect3 Apply(Mat4 const& m, Vect3 const& p)
{
    return Vect3(m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                 m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                 m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]);
}

Vect2 Apply2(Mat4 const& m, Vect2 const& p)
{
    Vect3 r = Apply(m, Vect3(p, 0.0f));
    return Vect2(r.x, r.y);
}

Mat4 RandomMat4(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    Mat4 m;
    for (float& e : m.m) e = u(rng);
    return m;
}

void ExpectIdentity(Mat4 const& m, float tol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, tol) << r << "," << c;
}

bool SameBits(Mat4 const& a, Mat4 const& b)
{
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

}  // namespace

TEST(Vect, WideningConstructorsFillInOrder)
{
    Vect2 a(1, 2), b(3, 4);
    Vect3 v3(5, 6, 7);
    EXPECT_EQ(Vect3(a), Vect3(1, 2, 0));
    EXPECT_EQ(Vect3(a, 9), Vect3(1, 2, 9));
    EXPECT_EQ(Vect3(9, a), Vect3(9, 1, 2));
    EXPECT_EQ(Vect4(a), Vect4(1, 2, 0, 0));
    EXPECT_EQ(Vect4(a, b), Vect4(1, 2, 3, 4));
    EXPECT_EQ(Vect4(v3), Vect4(5, 6, 7, 0));
    EXPECT_EQ(Vect4(v3, 8), Vect4(5, 6, 7, 8));
    EXPECT_EQ(Vect4(8, v3), Vect4(8, 5, 6, 7));
    EXPECT_EQ(Vect2::Zero, Vect2(0, 0));
    EXPECT_EQ(Vect3::Empty, Vect3(0, 0, 0));
    EXPECT_EQ(Vect4::Zero, Vect4(0, 0, 0, 0));
    Vect2 n(3, 4);
    EXPECT_EQ(&n.Normalize(), &n);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
}

TEST(Mat3x2, ProductAppliesRightOperandFirst)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int i = 0; i < 200; ++i) {
        Mat3x2 a(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
        Mat3x2 b(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
        Vect2 p(u(rng), u(rng));
        Vect2 expected = a.Transform(b.Transform(p));
        Vect2 got = (a * b).Transform(p);
        EXPECT_NEAR(got.x, expected.x, 1e-4f);
        EXPECT_NEAR(got.y, expected.y, 1e-4f);
        Mat3x2 c = a;
        c *= b;
        EXPECT_EQ(std::memcmp(&c, &static_cast<Mat3x2 const&>(a * b), sizeof c), 0);
    }
}

TEST(Mat3x2, GetInverse)
{
    Mat3x2 out(9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(Mat3x2(2, 0, 0, 0, 0, 5).GetInverse(out));
    EXPECT_EQ(out.a, 9);
    EXPECT_EQ(out.ty, 9);

    ASSERT_TRUE(Mat3x2(1, 0, 3, 0, 1, 4).GetInverse(out));
    float expected[6] = {1, 0, -3, 0, 1, -4};
    float got[6] = {out.a, out.b, out.tx, out.c, out.d, out.ty};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;

    // A general matrix: the inverse undoes it.
    Mat3x2 m(2, 1, 5, -1, 3, -2);
    ASSERT_TRUE(m.GetInverse(out));
    Vect2 p = out.Transform(m.Transform(Vect2(0.25f, -7)));
    EXPECT_NEAR(p.x, 0.25f, 1e-5f);
    EXPECT_NEAR(p.y, -7.0f, 1e-5f);
}

TEST(Mat4, ProductAppliesRightOperandFirst)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int i = 0; i < 200; ++i) {
        Mat4 a = RandomMat4(rng), b = RandomMat4(rng);
        // Keep the bottom rows affine so Apply is a faithful reference.
        for (Mat4* m : {&a, &b}) {
            m->m[12] = m->m[13] = m->m[14] = 0;
            m->m[15] = 1;
        }
        Vect3 p(u(rng), u(rng), u(rng));
        Vect3 expected = Apply(a, Apply(b, p));
        Vect3 got = Apply(a * b, p);
        EXPECT_NEAR(got.x, expected.x, 1e-3f);
        EXPECT_NEAR(got.y, expected.y, 1e-3f);
        EXPECT_NEAR(got.z, expected.z, 1e-3f);
    }
}

TEST(Mat4, EmbeddingsOf2DTransforms)
{
    Mat3x2 t(1, 2, 3, 4, 5, 6);
    Mat4 m;
    m.m[2] = 42;  // must be overwritten: assignment starts from the identity
    m = t;
    float expected[16] = {1, 2, 0, 3, 4, 5, 0, 6, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected[i]) << i;

    Mat3 m3;
    for (int i = 0; i < 9; ++i) m3.m[i] = float(i + 1);
    Mat4 from3(m3);
    float expected3[16] = {1, 2, 0, 3, 4, 5, 0, 6, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(from3.m[i], expected3[i]) << i;

    // Mat3x2 conversion keeps the first two rows of a Mat3.
    Mat3x2 fromMat3(m3);
    EXPECT_EQ(fromMat3.a, 1);
    EXPECT_EQ(fromMat3.tx, 3);
    EXPECT_EQ(fromMat3.c, 4);
    EXPECT_EQ(fromMat3.ty, 6);

    // *= Mat3x2 applies the 2D transform first.
    Mat4 base = Mat4::Transformation2D(nullptr, 0, nullptr, nullptr, 0.5f, nullptr);
    Mat4 combined = base;
    combined *= t;
    Vect2 p(0.5f, -1.5f);
    Vect2 expectedP = Apply2(base, t.Transform(p));
    Vect2 gotP = Apply2(combined, p);
    EXPECT_NEAR(gotP.x, expectedP.x, 1e-5f);
    EXPECT_NEAR(gotP.y, expectedP.y, 1e-5f);
}

TEST(Mat4, InvertRandomMatrices)
{
    std::mt19937 rng(3);
    int inverted = 0;
    for (int i = 0; i < 500; ++i) {
        Mat4 m = RandomMat4(rng);
        Mat4 inv = m;
        if (!inv.Invert()) continue;
        ++inverted;
        // Only well-conditioned cases make a tight tolerance meaningful.
        float maxAbs = 0;
        for (float e : inv.m) maxAbs = std::fmax(maxAbs, std::fabs(e));
        if (maxAbs > 20) continue;
        ExpectIdentity(m * inv, 2e-4f);
        ExpectIdentity(inv * m, 2e-4f);
    }
    EXPECT_GT(inverted, 490);
}

TEST(Mat4, InvertAcceptsMirrorsAndRefusesSingularWithoutChange)
{
    // A mirror has a negative determinant and is invertible.
    Mat4 mirror;
    mirror.m[0] = -1;
    mirror.m[3] = 5;
    Mat4 inv = mirror;
    ASSERT_TRUE(inv.Invert());
    ExpectIdentity(mirror * inv, 1e-6f);

    // Singular and nearly singular matrices are refused and left as they were.
    Mat4 singular;
    singular.m[5] = 0;
    singular.m[6] = 3;
    Mat4 tiny;
    for (int i = 0; i < 4; ++i) tiny.m[5 * i] = 1e-3f;  // det 1e-12
    Mat4 tinyMirror = tiny;
    tinyMirror.m[0] = -1e-3f;
    for (Mat4 const& m : {singular, tiny, tinyMirror}) {
        Mat4 copy = m;
        EXPECT_FALSE(copy.Invert());
        EXPECT_TRUE(SameBits(copy, m));
    }
}

TEST(Mat4, AxisRotationsTurnRightHandedAndPointsTakeTheTranslation)
{
    struct Case {
        int axis;
        Vect3 in, out;  // a quarter turn
    };
    // A quarter turn about each axis takes the next axis to the one after it.
    const Case cases[] = {{0, Vect3(0, 3, 0), Vect3(0, 0, 3)}, {0, Vect3(0, 0, 3), Vect3(0, -3, 0)},
                          {1, Vect3(0, 0, 3), Vect3(3, 0, 0)}, {1, Vect3(3, 0, 0), Vect3(0, 0, -3)},
                          {2, Vect3(3, 0, 0), Vect3(0, 3, 0)}, {2, Vect3(0, 3, 0), Vect3(-3, 0, 0)}};
    const float quarter = 1.5707964f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        const Vect3 got = TransformPoint(AxisRotation(c.axis, quarter), c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-5f);
        EXPECT_NEAR(got.y, c.out.y, 1e-5f);
        EXPECT_NEAR(got.z, c.out.z, 1e-5f);
        // The axis itself stays.
        const Vect3 axis(c.axis == 0 ? 2.0f : 0.0f, c.axis == 1 ? 2.0f : 0.0f, c.axis == 2 ? 2.0f : 0.0f);
        const Vect3 kept = TransformPoint(AxisRotation(c.axis, 0.7f), axis);
        EXPECT_NEAR(kept.x, axis.x, 1e-6f);
        EXPECT_NEAR(kept.y, axis.y, 1e-6f);
        EXPECT_NEAR(kept.z, axis.z, 1e-6f);
    }
    // A point takes the translation; zero turns are the identity.
    Mat4 m = AxisRotation(2, 0.0f);
    m(0, 3) = 10, m(1, 3) = -4, m(2, 3) = 0.5f;
    const Vect3 p = TransformPoint(m, Vect3(1, 2, 3));
    EXPECT_FLOAT_EQ(p.x, 11);
    EXPECT_FLOAT_EQ(p.y, -2);
    EXPECT_FLOAT_EQ(p.z, 3.5f);
}

TEST(Mat4, Transformation2D)
{
    Mat4 id = Mat4::Transformation2D(nullptr, 0, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(SameBits(id, Mat4()));

    Vect2 move(5, 7);
    Mat4 t = Mat4::Transformation2D(nullptr, 0, nullptr, nullptr, 0, &move);
    Mat4 expectedT;
    expectedT.m[3] = 5;
    expectedT.m[7] = 7;
    EXPECT_TRUE(SameBits(t, expectedT));

    struct Case {
        char const* name;
        Vect2 const* scalingCentre;
        float scalingRotation;
        Vect2 scaling;
        bool hasScaling;
        Vect2 const* rotationCentre;
        float rotation;
        Vect2 const* translation;
        Vect2 in, out;
    };
    Vect2 one0(1, 0), one1(1, 1), t23(2, 3);
    const float halfPi = 1.5707964f;
    Case cases[] = {
        {"rotate a quarter turn about (1,0)", nullptr, 0, {}, false, &one0, halfPi, nullptr, {2, 0}, {1, 1}},
        {"scale about a centre", &one1, 0, {2, 3}, true, nullptr, 0, nullptr, {2, 2}, {3, 4}},
        {"scale along turned axes", nullptr, halfPi, {2, 1}, true, nullptr, 0, nullptr, {0, 1}, {0, 2}},
        {"turned axes leave the other axis", nullptr, halfPi, {2, 1}, true, nullptr, 0, nullptr, {1, 0}, {1, 0}},
        {"scale, rotate, translate in order", nullptr, 0, {2, 2}, true, nullptr, halfPi, &t23, {1, 0}, {2, 5}},
    };
    for (Case const& c : cases) {
        Mat4 m = Mat4::Transformation2D(c.scalingCentre, c.scalingRotation, c.hasScaling ? &c.scaling : nullptr,
                                        c.rotationCentre, c.rotation, c.translation);
        Vect2 got = Apply2(m, c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-5f) << c.name;
        EXPECT_NEAR(got.y, c.out.y, 1e-5f) << c.name;
    }
}

TEST(Mat3, SetFromString)
{
    struct Case {
        char const* text;
        bool ok;
        float expected[9];
    };
    // The matrix starts as all 7s in each case.
    Case cases[] = {
        {"1 2 3 4\t5 6 7 8 9", true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"  1\t\t2   3 ", false, {1, 2, 3, 7, 7, 7, 7, 7, 7}},
        {"1 2 3 4 5 6 7 8 9 10", false, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1e1 -2.5 x 4abc 0x10 6 7 8 9", true, {10, -2.5f, 0, 4, 16, 6, 7, 8, 9}},
        {"1,2 3", false, {1, 3, 7, 7, 7, 7, 7, 7, 7}},
        {"", false, {7, 7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (Case const& c : cases) {
        Mat3 m;
        for (float& e : m.m) e = 7;
        EXPECT_EQ(m.SetFromString(c.text), c.ok) << c.text;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], c.expected[i]) << c.text << " element " << i;
    }

    Mat3x2 t;
    EXPECT_TRUE(t.SetFromString("1 2 3 4 5 6"));
    EXPECT_EQ(t.a, 1);
    EXPECT_EQ(t.tx, 3);
    EXPECT_EQ(t.ty, 6);
    EXPECT_FALSE(t.SetFromString("9 8"));
    EXPECT_EQ(t.a, 9);
    EXPECT_EQ(t.b, 8);
    EXPECT_EQ(t.tx, 3);
    EXPECT_FALSE(t.SetFromString("0 0 0 0 0 0 0"));
    EXPECT_EQ(t.ty, 0);
}

TEST(Mat3, ProductAppliesRightOperandFirst)
{
    Mat3 a, b;
    for (int i = 0; i < 9; ++i) {
        a.m[i] = float(i + 1);
        b.m[i] = float((i * 5) % 7) - 3;
    }
    Mat3 p = a * b;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float sum = 0;
            for (int k = 0; k < 3; ++k) sum += a(r, k) * b(k, c);
            EXPECT_EQ(p(r, c), sum);
        }
    a *= b;
    EXPECT_EQ(std::memcmp(&a, &p, sizeof a), 0);
}
