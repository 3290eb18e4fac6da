// Tick stepping and the sphere's motion: substeps per tick, rolling, and the inert trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "physics.h"
#include "scene_geometry.h"
#include "shown_scene.h"

namespace {

using Stepping = PhysicsScene;

TEST_F(Stepping, FirstTickRunsNoSubstepAndChangesNothing) {
  // A snapshot: the tick below writes the body's transform through the scene's globals, which
  // the check cannot see.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const btTransform start = sphereRigidBody->getWorldTransform();
  SceneRun run;
  run.tick();

  // Every check below follows from the first.
  const std::string noSubstep =
      shown::predicted("one tick's 0.016 s is less than a substep of 1/60 s, so nothing moves",
                       "shown::kTickSeconds, shown::kSubstepSeconds");
  EXPECT_TRUE(run.substeps().empty()) << noSubstep;
  EXPECT_EQ(sphereRigidBody->getWorldTransform(), start) << noSubstep;
  btTransform shown;
  sphereMotionState->getWorldTransform(shown);
  EXPECT_EQ(shown, start) << noSubstep;
  EXPECT_EQ(sphereRigidBody->getLinearVelocity(), btVector3(0, 0, 0)) << noSubstep;
  EXPECT_EQ(dispatcher->getNumManifolds(), 0) << noSubstep;
  EXPECT_TRUE(pairsLastUpdate.empty()) << noSubstep;
  EXPECT_EQ(outputText, "") << noSubstep;
}

TEST_F(Stepping, LaterTicksRunOneSubstepExceptOneInTwentyFive) {
  const std::string tickEntries = "shown::kTickSeconds, shown::kSubstepSeconds";
  SceneRun run;
  const int kTicks = 625;
  // Indexed by tick number; index 0, the start, stays empty.
  std::vector<int> substepsOfTick(kTicks + 1, 0);
  while (run.ticks() < kTicks) run.tick();
  for (const Substep& substep : run.substeps()) ++substepsOfTick[substep.tick];

  const std::string oneAtMost =
      shown::predicted("a tick's 0.016 s holds at most one substep of 1/60 s", tickEntries);
  EXPECT_EQ(substepsOfTick[1], 0) << oneAtMost;
  EXPECT_EQ(substepsOfTick[2], 1) << oneAtMost;
  const double tickSeconds = shown::kTickSeconds;
  const double substepSeconds = shown::kSubstepSeconds;
  std::vector<int> idleTicks;
  int total = 0;
  for (int tick = 1; tick <= kTicks; ++tick) {
    ASSERT_LE(substepsOfTick[tick], 1) << "tick " << tick << ": " << oneAtMost;
    if (substepsOfTick[tick] == 0) idleTicks.push_back(tick);
    total += substepsOfTick[tick];
    // Whole substeps that fit into the time stepped so far; float accumulation may shift
    // the boundary by one.
    const int fitting = static_cast<int>(std::floor(tick * tickSeconds / substepSeconds));
    ASSERT_NEAR(total, fitting, 1)
        << "after tick " << tick << ": "
        << shown::predicted("the whole substeps that fit into the ticks' time", tickEntries);
  }
  // Each tick falls 1/60 - 0.016 s short of a substep; 25 such shortfalls make one.
  const double idleEvery = substepSeconds / (substepSeconds - tickSeconds);
  const std::string shortfalls = shown::predicted(
      "a tick falls 1/60 - 0.016 s short of a substep, and 25 shortfalls make one", tickEntries);
  for (size_t i = 1; i < idleTicks.size(); ++i) {
    EXPECT_NEAR(idleTicks[i] - idleTicks[i - 1], idleEvery, 1)
        << "idle tick " << idleTicks[i] << ": " << shortfalls;
  }
  EXPECT_NEAR(static_cast<double>(idleTicks.size()), kTicks / idleEvery, 1) << shortfalls;
}

// The written-out start puts the sphere's centre over the platform's top face, 3 mm nearer to
// it than the radius: Bullet pushes that overlap out in the first substeps, and the sphere rests
// on the face. Its half-turn points the platform's local y downwards.
TEST_F(Stepping, SphereStartsRestingOnTheUpperEndOfTheSecondPlatform) {
  const std::string start = "shown::kSphereStart, shown::kSphereRadius, shown::kSecondPlatform";
  const btVector3 designedCentre = vectorOf(shown::kSphereStart);
  const btVector3 designedUp = -basisOf(shown::kSecondPlatform.rotation).getColumn(1);
  const btScalar designedGap =
      (designedCentre - vectorOf(shown::kSecondPlatform.centre)).dot(designedUp) -
      shown::kSecondPlatform.size[1] / 2 - shown::kSphereRadius;
  const btVector3 centre = sphereRigidBody->getWorldTransform().getOrigin();
  EXPECT_NEAR(sphereGap(centre, secondPlatformRigidBody), designedGap, 0.001) << shown::predicted(
      "the start's height over the platform's top face, less the radius", start);
  for (const SceneBox& box : sceneBoxes()) {
    if (box.object != secondPlatformRigidBody) {
      EXPECT_GT(sphereGap(centre, box.object), 0.5)
          << box.name << ": "
          << shown::predicted("the start lies well clear of every other box", start);
    }
  }
  // The platform's long axis falls towards +x and the sphere sits on its -x half.
  const std::string upperEnd =
      shown::predicted("the platform falls towards +x and the start lies over its -x half", start);
  const btTransform& platform = secondPlatformRigidBody->getWorldTransform();
  const btVector3 downhill = platform.getBasis().getColumn(0);
  EXPECT_GT(downhill.x(), 0) << upperEnd;
  EXPECT_LT(downhill.y(), 0) << upperEnd;
  EXPECT_LT((centre - platform.getOrigin()).dot(downhill), -1) << upperEnd;
}

// Rolling without slipping down a slope of angle theta: a = 5/7 g sin(theta) for a solid
// ball. Bullet's contact solver gets this almost exactly (a relative error near 1e-4), so 1%
// is wide; it still fails a frictionless slide (7/5 of it) or a slope a degree off (5%).
TEST_F(Stepping, SphereRollsDownTheSecondPlatformAtFiveSeventhsGSinTheta) {
  const btTransform& platform = secondPlatformRigidBody->getWorldTransform();
  const btVector3 downhill = platform.getBasis().getColumn(0);
  // The half-turn about x points the platform's local y downwards.
  const btVector3 up = -platform.getBasis().getColumn(1);
  const btScalar sinTheta = -downhill.y();
  // A half-turn about an axis at angle a from x in the xy plane turns x by 2a.
  const float* rotation = shown::kSecondPlatform.rotation;
  const double designedDegrees = 2 * std::atan2(-rotation[1], rotation[0]) * SIMD_DEGS_PER_RAD;
  const double degrees = std::asin(sinTheta) * SIMD_DEGS_PER_RAD;
  EXPECT_NEAR(degrees, designedDegrees, 0.01) << shown::pinned("shown::kSecondPlatform");
  const std::string restingStart = "shown::kSphereStart, shown::kSecondPlatform, shown::kFriction";
  const btScalar threshold = contactThreshold(secondPlatformRigidBody);
  const btScalar halfLength = secondPlatformShape->getHalfExtentsWithoutMargin().x();

  SceneRun run;
  while (run.ticks() < 100) run.tick();

  // Least-squares slope of the downhill speed over the substeps that start well inside the
  // platform's length and in contact with it.
  double n = 0, sumT = 0, sumV = 0, sumTT = 0, sumTV = 0;
  for (size_t i = 0; i < run.substeps().size(); ++i) {
    const Substep& substep = run.substeps()[i];
    const btVector3 centre = substep.before.getOrigin();
    const btScalar along = (centre - platform.getOrigin()).dot(downhill);
    if (along > halfLength - 0.3f || sphereGap(centre, secondPlatformRigidBody) > threshold) {
      continue;
    }
    const double t = static_cast<double>(i + 1) * shown::kSubstepSeconds;
    const double v = substep.linearAfter.dot(downhill);
    n += 1;
    sumT += t;
    sumV += v;
    sumTT += t * t;
    sumTV += t * v;
    // No slipping: the sphere's point touching the platform does not slide along it (its
    // normal motion is Bullet pushing the initial overlap out).
    const btVector3 contactVelocity =
        substep.linearAfter + substep.angularAfter.cross(-up * sphereShape->getRadius());
    EXPECT_LT(btFabs(contactVelocity.dot(downhill)), 0.01 * substep.linearAfter.length() + 1e-3)
        << "substep " << i << ": "
        << shown::predicted("set down at rest on the platform, the sphere rolls without slipping",
                            restingStart);
  }
  ASSERT_GE(n, 60) << "the sphere did not stay on the platform for a second: "
                   << shown::predicted(
                          "set down at rest on the platform's upper end, the sphere rolls along it "
                          "for more than a second",
                          restingStart);
  const double acceleration = (n * sumTV - sumT * sumV) / (n * sumTT - sumT * sumT);
  const double rolling = 5.0 / 7.0 * kGravity * sinTheta;
  EXPECT_NEAR(acceleration, rolling, 0.01 * rolling) << shown::predicted(
      "a solid ball rolling without slipping down a slope of angle theta accelerates at "
      "5/7 g sin(theta)",
      "shown::kGravity, shown::kSecondPlatform for theta");
}

// While the sphere overlaps only the trigger, a substep changes its velocity by gravity
// alone (g dt downwards, no damping) and leaves its spin alone; a trigger that pushed would
// change either by far more than the float rounding allowed here.
TEST_F(Stepping, SpherePassesThroughTheTriggerUnpushed) {
  const std::vector<SceneBox> boxes = sceneBoxes();
  std::vector<btScalar> thresholds;
  for (const SceneBox& box : boxes) thresholds.push_back(contactThreshold(box.object));
  const auto insideTriggerOnly = [&](const btVector3& centre) {
    if (sphereGap(centre, trigger) >= 0) return false;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].object != trigger && sphereGap(centre, boxes[i].object) <= thresholds[i]) {
        return false;
      }
    }
    return true;
  };

  const std::string gravityAlone = shown::predicted(
      "a trigger without contact response leaves gravity alone to change the velocity, by g dt "
      "a substep",
      "shown::kGravity, shown::kSubstepSeconds, shown::kTrigger");
  SceneRun run;
  int checked = 0;
  while (run.ticks() < kTenSecondTicks) {
    const size_t first = run.substeps().size();
    run.tick();
    for (size_t i = first; i < run.substeps().size(); ++i) {
      const Substep& substep = run.substeps()[i];
      if (!insideTriggerOnly(substep.before.getOrigin())) continue;
      ++checked;
      // The dispatcher sees the contact: the tracking holds the pair after this tick.
      EXPECT_TRUE(tracksSphereWith(trigger))
          << "tick " << substep.tick << ": "
          << shown::predicted(
                 "a tick runs at most one substep, whose contacts the tracking holds after it",
                 "shown::kTickSeconds, shown::kSubstepSeconds");
      const btVector3 change = substep.linearAfter - substep.linearBefore;
      EXPECT_NEAR(change.x(), 0, 1e-4) << "tick " << substep.tick << ": " << gravityAlone;
      EXPECT_NEAR(change.y(), -kGravity * shown::kSubstepSeconds, 1e-4)
          << "tick " << substep.tick << ": " << gravityAlone;
      EXPECT_NEAR(change.z(), 0, 1e-4) << "tick " << substep.tick << ": " << gravityAlone;
      EXPECT_LT((substep.angularAfter - substep.angularBefore).length(), 1e-4)
          << "tick " << substep.tick << ": " << gravityAlone;
    }
  }
  EXPECT_GE(checked, 10) << "the sphere hardly passed through the trigger: "
                         << shown::predicted(
                                "the sphere falls from the first platform through the trigger box",
                                "shown::kSphereStart, shown::kFirstPlatform, "
                                "shown::kSecondPlatform, shown::kTrigger");
}

// The sphere's first bounce on the floor: Bullet combines two bodies' restitutions into their
// product, here 0.7 x 0.7 = 0.49, and its solver sends the sphere back with that fraction of the
// speed it came in with along the contact normal (the floor's y). The substep of the bounce
// starts with the sphere already 9 cm into the floor, deeper than the 4 cm from which Bullet
// corrects penetration with a separate impulse that leaves the velocity alone, so the ratio
// comes out at 0.4900. Within 0.015: the gravity of one substep, g dt = 0.16 m/s against an
// impact at 7 m/s, is the most that could shift it (2.3 %); a restitution of 0.6 on either
// body (0.42) is far outside.
TEST_F(Stepping, FirstFloorBounceReturnsTheProductOfTheRestitutions) {
  const std::string designedRun =
      "shown::kRestitution, shown::kSphereStart, shown::kFirstPlatform, "
      "shown::kSecondPlatform, shown::kFloor";
  const btScalar threshold = contactThreshold(floorRigidBody);
  SceneRun run;
  while (run.ticks() < kTenSecondTicks) run.tick();
  const auto bounce =
      std::find_if(run.substeps().begin(), run.substeps().end(), [&](const Substep& substep) {
        return sphereGap(substep.before.getOrigin(), floorRigidBody) <= threshold &&
               substep.linearBefore.y() < 0 && substep.linearAfter.y() > 0;
      });
  ASSERT_NE(bounce, run.substeps().end())
      << "the sphere never bounced on the floor: "
      << shown::predicted("the sphere rolls off the first platform and falls onto the floor",
                          designedRun);
  // Only the floor touches the sphere then.
  for (const SceneBox& box : sceneBoxes()) {
    if (box.object != floorRigidBody) {
      EXPECT_GT(sphereGap(bounce->before.getOrigin(), box.object), contactThreshold(box.object))
          << box.name << ": "
          << shown::predicted("the sphere meets the floor clear of the other boxes", designedRun);
    }
  }
  const double impact = -bounce->linearBefore.y();
  const double rebound = bounce->linearAfter.y();
  std::printf("first floor bounce at tick %d: %.4f m/s in, %.4f m/s out, ratio %.4f\n",
              bounce->tick, impact, rebound, rebound / impact);
  const double restitution = shown::kRestitution;
  EXPECT_NEAR(rebound / impact, restitution * restitution, 0.015) << shown::predicted(
      "the sphere comes back with the product of its and the floor's restitution; the first "
      "impact, at about 7 m/s and 9 cm deep, is one where Bullet's penetration correction leaves "
      "the velocity alone",
      designedRun);
}

}  // namespace
