// The scene as the tests, the benchmarks and the tools run it: fresh as the program has it at
// start, stepped tick by tick as the program's timer steps it, its substeps recorded, and the
// contact pairs it tracks for the sphere.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "physics.h"
#include "shell.h"

// The scene as the program has it right after start: a new world, no pairs remembered and no
// overlay text. Whatever an earlier scene of this process left is gone first; cleanUp tolerates
// a scene never built.
void resetScene();
// Deletes the scene and forgets its pairs, so that a memory checker finds nothing left behind.
void endScene();
// What main does between opening its window and entering freeglut's loop, in its order: the
// display callback, a fresh scene, main's own first tick (tick 1, stepped without arming the
// timer) and the reshape callback.
void startAsMain();

// The ticks of ten seconds of simulated time, main's own first tick included. Rounded by hand:
// std::lround is no constexpr, and the quotient lies within a float's step of a whole number.
// NOLINTNEXTLINE(bugprone-incorrect-roundings)
inline constexpr int kTenSecondTicks = static_cast<int>(10 / tickSeconds + 0.5f);
// The first ticks of a fresh scene, 8 s of simulated time: the sphere rolls down the upper
// platform onto the lower one, back down through the trigger onto the floor and off its edge,
// so every kind of contact change occurs.
inline constexpr int kSceneTicks = 500;

// The sphere's pose as every frame draws it: its motion state's, not the body's.
btTransform drawnSpherePose();

// Ticks are numbered as the program runs them: tick 1 is the one main runs itself before the
// event loop, tick n the one that follows n - 1 ticks; 0 stands for the start, before any.

// Steps the scene ticks times as the program's timer does, calling observe(tick) at the start
// (tick 0) and after each tick.
template <typename Observe>
void runTicks(int ticks, Observe observe) {
  for (int tick = 0; tick <= ticks; ++tick) {
    if (tick > 0) stepScene();
    observe(tick);
  }
}

// Whether the pairs tracked after the last tick hold the sphere and this object, in either
// order.
bool tracksSphereWith(const btCollisionObject* object);

// The sphere's state around one simulation substep.
struct Substep {
  int tick;            // the tick that ran it, numbered as runTicks numbers them
  btTransform before;  // the pose the substep's collision detection works on
  btVector3 linearBefore, angularBefore;
  btVector3 linearAfter, angularAfter;
};

// Steps the scene tick by tick exactly as the program does and records every substep
// through the world's internal tick callbacks. Lives between resetScene and endScene.
class SceneRun {
 public:
  SceneRun();
  ~SceneRun();
  SceneRun(const SceneRun&) = delete;
  SceneRun& operator=(const SceneRun&) = delete;

  // Runs the next tick; while it runs, and after, ticks() is its number.
  void tick();
  int ticks() const { return ticks_; }
  const std::vector<Substep>& substeps() const { return substeps_; }

 private:
  static void beforeSubstep(btDynamicsWorld* dynamicsWorld, btScalar timeStep);
  static void afterSubstep(btDynamicsWorld* dynamicsWorld, btScalar timeStep);

  int ticks_ = 0;
  std::vector<Substep> substeps_;
};
