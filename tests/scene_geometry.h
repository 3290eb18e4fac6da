// Scene geometry and substep recording for the headless physics tests.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "physics.h"
#include "shell.h"

// Builds the scene for one test and deletes it afterwards, so that a memory checker run over
// the test finds nothing left behind.
class PhysicsScene : public testing::Test {
 protected:
  // The contact state outlives a scene; clearing it lets one process run many tests.
  void SetUp() override {
    pairsLastUpdate.clear();
    outputText.clear();
    initPhysics();
  }
  void TearDown() override { cleanUp(); }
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

// The sphere's state around one simulation substep.
struct Substep {
  int tick;            // the tick that ran it; 0 is the tick main runs before the loop
  btTransform before;  // the pose the substep's collision detection works on
  btVector3 linearBefore, angularBefore;
  btVector3 linearAfter, angularAfter;
};

// Steps the scene tick by tick exactly as the program does and records every substep
// through the world's internal tick callbacks. Lives between initPhysics and cleanUp.
class SceneRun {
 public:
  SceneRun() {
    world->setInternalTickCallback(&SceneRun::beforeSubstep, this, true);
    world->setInternalTickCallback(&SceneRun::afterSubstep, this, false);
  }
  ~SceneRun() {
    world->setInternalTickCallback(nullptr, nullptr, true);
    world->setInternalTickCallback(nullptr, nullptr, false);
  }
  SceneRun(const SceneRun&) = delete;
  SceneRun& operator=(const SceneRun&) = delete;

  void tick() {
    stepScene();
    ++ticks_;
  }
  int ticks() const { return ticks_; }
  const std::vector<Substep>& substeps() const { return substeps_; }

 private:
  static void beforeSubstep(btDynamicsWorld* dynamicsWorld, btScalar /*timeStep*/) {
    auto* run = static_cast<SceneRun*>(dynamicsWorld->getWorldUserInfo());
    run->substeps_.push_back(
        {run->ticks_, sphereRigidBody->getWorldTransform(), sphereRigidBody->getLinearVelocity(),
         sphereRigidBody->getAngularVelocity(), btVector3(0, 0, 0), btVector3(0, 0, 0)});
  }
  static void afterSubstep(btDynamicsWorld* dynamicsWorld, btScalar /*timeStep*/) {
    Substep& last = static_cast<SceneRun*>(dynamicsWorld->getWorldUserInfo())->substeps_.back();
    last.linearAfter = sphereRigidBody->getLinearVelocity();
    last.angularAfter = sphereRigidBody->getAngularVelocity();
  }

  int ticks_ = 0;
  std::vector<Substep> substeps_;
};

constexpr btScalar kGravity = 9.8f;

// Readable gtest messages for Bullet vectors.
inline void PrintTo(const btVector3& v, std::ostream* os) {
  *os << "(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
}
