#pragma once

template <class T>
struct GPoint {
    T x = 0, y = 0;
    GPoint() = default;
    GPoint(T px, T py) : x(px), y(py) {}
};

template <class T>
struct GRect {
    T Left = 0, Top = 0, Right = 0, Bottom = 0;
    GRect() = default;
    GRect(T l, T t, T r, T b) : Left(l), Top(t), Right(r), Bottom(b) {}
};

// 2D affine transform, two rows of three floats; A x B applies B first.
class GMatrix2D {
public:
    float M[2][3];

    static const GMatrix2D Identity;

    GMatrix2D() { SetIdentity(); }
    GMatrix2D(float m00, float m01, float m02, float m10, float m11, float m12) : M{{m00, m01, m02}, {m10, m11, m12}} {}

    void SetIdentity();
    bool IsValid() const;
    void Prepend(const GMatrix2D& m);
    void Append(const GMatrix2D& m);
    void SetLerp(const GMatrix2D& a, const GMatrix2D& b, float t);
    void Transform(GPoint<float>* result, const GPoint<float>& p) const;
    void TransformVector(GPoint<float>* result, const GPoint<float>& v) const;
    void SetInverse(const GMatrix2D& m);
    void TransformByInverse(GPoint<float>* result, const GPoint<float>& p) const;
    bool DoesFlip() const;
    float GetDeterminant() const;
    float GetX() const { return M[0][2]; }
    float GetY() const { return M[1][2]; }
    void EncloseTransform(GRect<float>* result, const GRect<float>& r) const;
    // The same with each transformed corner rounded to the nearest whole
    // unit: the bounds that a character reports, in twips.
    void EncloseTransformTwips(GRect<float>* result, const GRect<float>& r) const;
    void SetParlToParl(const float* src, const float* dst);
    void SetRectToParl(float x1, float y1, float x2, float y2, const float* dst);
    void SetParlToRect(const float* src, float x1, float y1, float x2, float y2);
    float GetRotation() const;
    float GetXScale() const;
    float GetYScale() const;
    float GetMaxScale() const;
    // Whether the linear part maps the x axis off both axes (by more than epsilon).
    bool IsFreeRotation(float epsilon) const
    {
        return (M[0][0] > epsilon || M[0][0] < -epsilon) && (M[1][0] > epsilon || M[1][0] < -epsilon);
    }
    // Writes the rows, translation in pixels; buffer holds at least 512 bytes.
    unsigned Format(char* buffer) const;
};
