// A fresh scene for each benchmark repetition, shared by the tick benchmark and its driver.
#pragma once

#include "physics.h"

// The scene as the program has it right after start: a new world and no pairs remembered.
// cleanUp tolerates the null pointers of a scene never built.
inline void resetScene() {
  cleanUp();
  initPhysics();
  pairsLastUpdate.clear();
}

// The first ticks of a fresh scene, 8 s of simulated time: the sphere rolls down the upper
// platform onto the lower one, back down through the trigger onto the floor and off its edge,
// so every kind of contact change occurs.
constexpr int kSceneTicks = 500;
