// Builds, steps and records the scene for the tests, the benchmarks and the tools.
#include "scene_run.h"

#include <GL/freeglut.h>

#include <algorithm>

#include "render.h"

void resetScene() {
  cleanUp();
  // The pairs hold addresses of the deleted objects. A new object could be given the same address
  // and would then pass for one already touching.
  pairsLastUpdate.clear();
  outputText.clear();
  initPhysics();
}

void endScene() {
  cleanUp();
  pairsLastUpdate.clear();
}

void startAsMain() {
  glutDisplayFunc(draw);
  resetScene();
  stepScene();
  glutReshapeFunc(resize);
}

btTransform drawnSpherePose() {
  btTransform pose;
  sphereMotionState->getWorldTransform(pose);
  return pose;
}

bool tracksSphereWith(const btCollisionObject* object) {
  return std::any_of(pairsLastUpdate.begin(), pairsLastUpdate.end(), [&](const BodyPair& pair) {
    // Identities only: the trigger is no rigid body.
    const void* lower = pair.lower;
    const void* higher = pair.higher;
    return (lower == sphereRigidBody && higher == object) ||
           (higher == sphereRigidBody && lower == object);
  });
}

// Both calls store this as the world's user info, where the static callbacks find their run; true
// selects the call before a substep, false the one after. A second SceneRun on the same world
// would take over both.
SceneRun::SceneRun() {
  world->setInternalTickCallback(&SceneRun::beforeSubstep, this, true);
  world->setInternalTickCallback(&SceneRun::afterSubstep, this, false);
}

// Needs the world still alive, and leaves it no pointer to this destroyed run.
SceneRun::~SceneRun() {
  world->setInternalTickCallback(nullptr, nullptr, true);
  world->setInternalTickCallback(nullptr, nullptr, false);
}

void SceneRun::tick() {
  // Counted before stepping, so that the substeps recorded during stepScene carry this tick's
  // number.
  ++ticks_;
  stepScene();
}

// Opens the substep's entry with the velocities after it at zero; afterSubstep completes that same
// entry.
void SceneRun::beforeSubstep(btDynamicsWorld* dynamicsWorld, btScalar /*timeStep*/) {
  auto* run = static_cast<SceneRun*>(dynamicsWorld->getWorldUserInfo());
  run->substeps_.push_back(
      {run->ticks_, sphereRigidBody->getWorldTransform(), sphereRigidBody->getLinearVelocity(),
       sphereRigidBody->getAngularVelocity(), btVector3(0, 0, 0), btVector3(0, 0, 0)});
}

void SceneRun::afterSubstep(btDynamicsWorld* dynamicsWorld, btScalar /*timeStep*/) {
  Substep& last = static_cast<SceneRun*>(dynamicsWorld->getWorldUserInfo())->substeps_.back();
  last.linearAfter = sphereRigidBody->getLinearVelocity();
  last.angularAfter = sphereRigidBody->getAngularVelocity();
}
