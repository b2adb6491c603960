#pragma once

#include "foundation/maths.h"

// Ballistic questions of jumping characters. y points up and the gravity g is a
// positive acceleration towards -y: a launch (vx, vy) is at height
// vy*t - g*t^2/2 after t seconds. Callers pass a positive gravity.
namespace CollisionTests {

// Whether a launch at an angle (0, pi/2] and a speed from a point reaches the
// target within the tolerance.
bool WillJumpHitTarget(float angle, float speed, Vect2 const& from, Vect2 const& to, float tolerance, float gravity);
// A launch of the given speed on the high arc (between pi/4 and pi/2) that lands
// on the target within the horizontal tolerance. The x component is the
// magnitude of the horizontal speed; turning it towards the target is the caller's.
bool SolveForJumpVelocityFixedSpeed(float speed, Vect2 const& from, Vect2 const& to, float gravity, Vect2& velocity,
                                    float tolerance);
// A launch between the two speeds whose apex comes close to, and stays below,
// the wanted height. False with the velocity untouched when even the maximum
// speed cannot reach; false with the maximum-speed launch written when no
// launch keeps its apex below the height.
bool SolveForJumpVelocityWithApexHeight(float apexHeight, float minSpeed, float maxSpeed, Vect2 const& from,
                                        Vect2 const& to, float gravity, Vect2& velocity, float apexTolerance,
                                        float tolerance);

}  // namespace CollisionTests
