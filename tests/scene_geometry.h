// The scene fixture and scene geometry of the headless physics tests.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "physics.h"
#include "scene_run.h"
#include "shown_scene.h"

// Builds the scene for one test and deletes it afterwards, so that a memory checker run over
// the test finds nothing left behind.
class PhysicsScene : public testing::Test {
 protected:
  void SetUp() override { resetScene(); }
  void TearDown() override { endScene(); }
};

// One of the four boxes the sphere can touch, with the name used in failure messages.
struct SceneBox {
  const char* name;
  const btCollisionObject* object;
};

// Valid after initPhysics.
inline std::vector<SceneBox> sceneBoxes() {
  return {{"floor", floorRigidBody},
          {"first platform", firstPlatformRigidBody},
          {"second platform", secondPlatformRigidBody},
          {"trigger", trigger}};
}

// Gap between the sphere's surface and a box's surface, negative while they overlap. A
// btBoxShape is its inner box (half extents without margin) grown by the collision margin
// in every direction, so edges and corners are rounded by that margin.
inline btScalar sphereGap(const btVector3& sphereCentre, const btCollisionObject* box) {
  const auto* shape = static_cast<const btBoxShape*>(box->getCollisionShape());
  const btVector3 local = box->getWorldTransform().invXform(sphereCentre);
  const btVector3 inner = shape->getHalfExtentsWithoutMargin();
  btVector3 outside(0, 0, 0);
  btScalar depthInside = BT_LARGE_FLOAT;
  for (int axis = 0; axis < 3; ++axis) {
    const btScalar beyond = btFabs(local[axis]) - inner[axis];
    outside[axis] = std::max(beyond, btScalar(0));
    depthInside = std::min(depthInside, -beyond);
  }
  const btScalar centreToInner = outside.isZero() ? -depthInside : outside.length();
  return centreToInner - shape->getMargin() - sphereShape->getRadius();
}

// The largest gap at which Bullet still gives the sphere and this box a contact point, read
// from a manifold that the real dispatcher makes for the pair.
inline btScalar contactThreshold(const btCollisionObject* box) {
  btPersistentManifold* manifold = dispatcher->getNewManifold(sphereRigidBody, box);
  const btScalar threshold = manifold->getContactBreakingThreshold();
  dispatcher->releaseManifold(manifold);
  return threshold;
}

// g, the designed gravity's magnitude.
constexpr btScalar kGravity = -shown::kGravity[1];

// A written-out point or direction as Bullet's vector.
inline btVector3 vectorOf(const float* v) { return {v[0], v[1], v[2]}; }
// A written-out rotation quaternion (x, y, z, w) as Bullet's basis; Bullet's conversion divides
// by the squared length, so the unnormalised ones are rotations too.
inline btMatrix3x3 basisOf(const float* q) {
  return btMatrix3x3(btQuaternion(q[0], q[1], q[2], q[3]));
}

// Readable gtest messages for Bullet vectors.
inline void PrintTo(const btVector3& v, std::ostream* os) {
  *os << "(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
}
