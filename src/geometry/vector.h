// The one vector vocabulary of the program: plan vectors of any precision and the 3-D arithmetic of
// every point type with x, y and z members (TAcadPoint in long double, the host's CadPoint in double).
//
// Each operation evaluates its terms in the written order, so results do not depend on which point
// type carries them (a.x * k equals k * a.x in IEEE arithmetic).
#pragma once

#include <cmath>

namespace umbrant {

// Any type with plan coordinates x and y, and with a height z.
template <class P>
concept PlanCoordinates = requires(P p) {
    p.x;
    p.y;
};
template <class P>
concept SpaceCoordinates = PlanCoordinates<P> && requires(P p) {
    p.z;
};

// A plan vector or point.
template <class T>
struct Vec2 {
    T x = 0;
    T y = 0;
    bool operator==(const Vec2&) const = default;
};
using PlanVec = Vec2<double>;
using PlanVecL = Vec2<long double>;

// A point or vector in space, for code that has no point type of its own (the DXF writer's
// literals); the 3-D arithmetic below takes it as it takes TAcadPoint and CadPoint.
template <class T>
struct Vec3 {
    T x = 0;
    T y = 0;
    T z = 0;
    bool operator==(const Vec3&) const = default;
};
using SpaceVec = Vec3<double>;

template <class T>
constexpr Vec2<T> operator+(Vec2<T> a, Vec2<T> b) {
    return {a.x + b.x, a.y + b.y};
}
template <class T>
constexpr Vec2<T> operator-(Vec2<T> a, Vec2<T> b) {
    return {a.x - b.x, a.y - b.y};
}
template <class T>
constexpr Vec2<T> operator*(Vec2<T> a, T k) {
    return {a.x * k, a.y * k};
}
template <class T>
constexpr T Dot(Vec2<T> a, Vec2<T> b) {
    return a.x * b.x + a.y * b.y;
}
// The z of the cross product: positive when b turns counter-clockwise from a.
template <class T>
constexpr T Cross(Vec2<T> a, Vec2<T> b) {
    return a.x * b.y - a.y * b.x;
}
template <class T>
T Length(Vec2<T> a) {
    return std::sqrt(Dot(a, a));
}
// The plan part of any point, in the precision asked for.
template <class T, PlanCoordinates P>
constexpr Vec2<T> PlanOf(const P& p) {
    return {static_cast<T>(p.x), static_cast<T>(p.y)};
}

// 3-D arithmetic on any point type with x, y and z.
template <SpaceCoordinates P>
constexpr P Add(const P& a, const P& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <SpaceCoordinates P>
constexpr P Sub(const P& a, const P& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <SpaceCoordinates P, class K>
constexpr P Scale(const P& a, K k) {
    return {a.x * k, a.y * k, a.z * k};
}
template <SpaceCoordinates P>
constexpr auto Dot(const P& a, const P& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <SpaceCoordinates P>
constexpr P Cross(const P& a, const P& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <SpaceCoordinates P>
auto Length(const P& a) {
    return std::sqrt(Dot(a, a));
}

}  // namespace umbrant
