// Small fixed-size point and vector types used by all geometry code.
#pragma once

#include <cmath>
#include <iostream>

namespace quor2d::detail {

namespace mathtool {

// Declared ahead because Point's operators name Vector in their signatures; their bodies come
// after Vector is defined, where its members can be used.
template <class T, int D>
class Vector;

// A position, kept apart from Vector so that the types carry the geometry: point minus point gives
// a Vector, point plus or minus Vector gives a Point, and two points cannot be added.
template <class T, int D>
class Point {
public:
    Point() {
        for (int i = 0; i < D; ++i) v[i] = T(0);
    }
    Point(T x, T y) {
        // Checked only where this constructor is used, so other dimensions still compile with the
        // default constructor.
        static_assert(D == 2, "2d constructor");
        v[0] = x;
        v[1] = y;
    }
    // The index is not checked; it must lie in 0 to D-1.
    T& operator[](int i) { return v[i]; }
    const T& operator[](int i) const { return v[i]; }
    const T* get() const { return v; }
    void set(T x, T y) {
        v[0] = x;
        v[1] = y;
    }

    // Gives the displacement from o to this point, so q - p leads from p to q.
    Vector<T, D> operator-(const Point& o) const;
    Point operator+(const Vector<T, D>& w) const;
    Point operator-(const Vector<T, D>& w) const;
    // Exact comparison without a tolerance: coordinates that differ in the last bit are unequal,
    // and a point holding NaN differs even from itself.
    bool operator==(const Point& o) const {
        for (int i = 0; i < D; ++i)
            if (v[i] != o.v[i]) return false;
        return true;
    }
    bool operator!=(const Point& o) const { return !(*this == o); }

private:
    T v[D];
};

template <class T, int D>
class Vector {
public:
    Vector() {
        for (int i = 0; i < D; ++i) v[i] = T(0);
    }
    Vector(T x, T y) {
        static_assert(D == 2, "2d constructor");
        v[0] = x;
        v[1] = y;
    }
    T& operator[](int i) { return v[i]; }
    const T& operator[](int i) const { return v[i]; }
    const T* get() const { return v; }
    void set(T x, T y) {
        v[0] = x;
        v[1] = y;
    }

    Vector operator+(const Vector& o) const {
        Vector r;
        for (int i = 0; i < D; ++i) r.v[i] = v[i] + o.v[i];
        return r;
    }
    Vector operator-(const Vector& o) const {
        Vector r;
        for (int i = 0; i < D; ++i) r.v[i] = v[i] - o.v[i];
        return r;
    }
    Vector operator-() const {
        Vector r;
        for (int i = 0; i < D; ++i) r.v[i] = -v[i];
        return r;
    }
    Vector operator*(T s) const {
        Vector r;
        for (int i = 0; i < D; ++i) r.v[i] = v[i] * s;
        return r;
    }
    // No check for s == 0: with floating-point T the components become infinite or NaN.
    Vector operator/(T s) const {
        Vector r;
        for (int i = 0; i < D; ++i) r.v[i] = v[i] / s;
        return r;
    }
    Vector& operator+=(const Vector& o) {
        for (int i = 0; i < D; ++i) v[i] += o.v[i];
        return *this;
    }
    // dot product
    T operator*(const Vector& o) const {
        T s = T(0);
        for (int i = 0; i < D; ++i) s += v[i] * o.v[i];
        return s;
    }
    // 2d cross product (z component)
    T operator%(const Vector& o) const { return v[0] * o.v[1] - v[1] * o.v[0]; }

    // Summed from the last component down, so that 2d gives y*y + (x*x + 0).
    T normsqr() const {
        T s = T(0);
        for (int i = 0; i < D; ++i) s += v[i] * v[i];
        return s;
    }
    // The squares limit the range: for double, components near 1e200 give infinity and components
    // near 1e-200 give 0, though the true length is representable. (3, 4) gives sqrt(25) = 5.
    T norm() const { return std::sqrt(normsqr()); }

    // Returns v / |v|. Writes a warning when a nonzero component is lost
    // because its square underflowed (the norm is then 0).
    Vector normalize() const {
        T n = norm();
        Vector r;
        for (int i = 0; i < D; ++i) {
            r.v[i] = v[i] / n;
            // A component cannot normally exceed the norm by more than rounding, so this holds
            // only when the squares underflowed. An exact zero vector does not meet it: 0 / 0
            // leaves NaN components and no message.
            if (std::fabs(v[i]) > n * T(1e10)) {
                std::cerr << "! taking the norm of a zero" << D << " vector" << std::endl;
                // Fills all the components before the early return; those after i would otherwise
                // still be 0 from the constructor.
                for (int j = 0; j < D; ++j) r.v[j] = v[j] / n;
                return r;
            }
        }
        return r;
    }

private:
    T v[D];
};

template <class T, int D>
Vector<T, D> Point<T, D>::operator-(const Point& o) const {
    Vector<T, D> r;
    for (int i = 0; i < D; ++i) r[i] = v[i] - o.v[i];
    return r;
}
template <class T, int D>
Point<T, D> Point<T, D>::operator+(const Vector<T, D>& w) const {
    Point r;
    for (int i = 0; i < D; ++i) r.v[i] = v[i] + w[i];
    return r;
}
template <class T, int D>
Point<T, D> Point<T, D>::operator-(const Vector<T, D>& w) const {
    Point r;
    for (int i = 0; i < D; ++i) r.v[i] = v[i] - w[i];
    return r;
}

template <class T, int D>
std::ostream& operator<<(std::ostream& out, const Point<T, D>& p) {
    // Components are separated by single spaces, with none at the end; digits follow the stream's
    // own precision.
    for (int i = 0; i < D; ++i) out << (i ? " " : "") << p[i];
    return out;
}
template <class T, int D>
std::ostream& operator<<(std::ostream& out, const Vector<T, D>& p) {
    for (int i = 0; i < D; ++i) out << (i ? " " : "") << p[i];
    return out;
}

typedef Point<double, 2> Point2d;
typedef Vector<double, 2> Vector2d;

// Distance of p from the infinite line through a and b (0 when a == b).
// The line length is rounded to float on purpose: later thresholds depend on it.
inline double distToSeg(const Point2d& a, const Point2d& b, const Point2d& p) {
    float L = (float)(a - b).norm();
    if (L == 0) return 0;
    // The cross product of a - b and p - b is the parallelogram's area, and dividing by its base
    // leaves the height. For a = (0, 0), b = (4, 0), p = (1, 3): |0 * (-3) - (-4) * 3| / 4 = 3.
    return std::fabs((a[1] - b[1]) * (p[0] - b[0]) - (a[0] - b[0]) * (p[1] - b[1])) / (double)L;
}

}  // namespace mathtool

using mathtool::Point2d;
using mathtool::Vector2d;

}  // namespace quor2d::detail
