// Ten seconds of the program's ticks, run headless: overlay text changes against the geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "physics.h"
#include "scene_geometry.h"
#include "shown_scene.h"

namespace {

const char* const kTriggerText = shown::kTriggerCollisionText.text;
const char* const kSeparation = shown::kSeparationText.text;
const char kTexts[] = "shown::kTriggerCollisionText, shown::kSeparationText";
// The designed run, from the start at rest on the higher platform down to the floor.
const char kDesignedRun[] =
    "shown::kSphereStart, shown::kSecondPlatform, shown::kFirstPlatform, shown::kTrigger, "
    "shown::kFloor, shown::kRestitution";

// One change of the overlay text, and for predicted ones which of the sphere's contacts
// (indices into sceneBoxes) began and ended on that tick.
struct Change {
  int tick;
  std::string text;
  std::vector<size_t> began, ended;
};

void PrintTo(const Change& change, std::ostream* os) {
  *os << "tick " << change.tick << " \"" << change.text << "\"";
}

// The state after one tick, or at the start.
struct Tick {
  std::vector<bool> touching;  // by geometry: sphere and box within contact distance
  std::vector<bool> tracked;   // the pair is in pairsLastUpdate
  std::string text;
  btVector3 velocity;
};

class RunSequence : public PhysicsScene {
 protected:
  static constexpr int kTicks = kTenSecondTicks;
  static constexpr size_t kTrigger = 3;

  void SetUp() override {
    PhysicsScene::SetUp();
    boxes_ = sceneBoxes();
    ASSERT_EQ(boxes_[kTrigger].object, trigger);
    std::vector<btScalar> thresholds;
    for (const SceneBox& box : boxes_) thresholds.push_back(contactThreshold(box.object));

    // After a step the dispatcher holds what the collision detection of its last substep
    // found, which ran on the sphere's pose before that substep moved it. A tick without a
    // substep leaves the contacts as they were.
    std::vector<bool> touching(boxes_.size(), false);
    // Indexed by tick number: the start first.
    ticks_.push_back({touching, trackedPairs(), outputText, sphereRigidBody->getLinearVelocity()});
    SceneRun run;
    while (run.ticks() < kTicks) {
      const size_t substepsBefore = run.substeps().size();
      run.tick();
      if (run.substeps().size() > substepsBefore) {
        const btVector3 centre = run.substeps().back().before.getOrigin();
        for (size_t i = 0; i < boxes_.size(); ++i) {
          touching[i] = sphereGap(centre, boxes_[i].object) <= thresholds[i];
        }
      }
      ticks_.push_back(
          {touching, trackedPairs(), outputText, sphereRigidBody->getLinearVelocity()});
    }
  }

  std::vector<bool> trackedPairs() const {
    std::vector<bool> tracked;
    for (const SceneBox& box : boxes_) tracked.push_back(tracksSphereWith(box.object));
    return tracked;
  }

  // What the text must do from the contacts alone: any contact that ends shows
  // "Separation", even when the sphere enters the trigger on the same tick; otherwise the
  // sphere starting to touch the trigger shows "Collision with trigger".
  std::vector<Change> predictedChanges() const {
    std::vector<Change> changes;
    std::string text;
    std::vector<bool> previous(boxes_.size(), false);
    for (int tick = 1; tick <= kTicks; ++tick) {
      Change change{tick, text, {}, {}};
      for (size_t i = 0; i < boxes_.size(); ++i) {
        if (ticks_[tick].touching[i] && !previous[i]) change.began.push_back(i);
        if (!ticks_[tick].touching[i] && previous[i]) change.ended.push_back(i);
      }
      if (!change.ended.empty()) {
        change.text = kSeparation;
      } else if (ticks_[tick].touching[kTrigger] && !previous[kTrigger]) {
        change.text = kTriggerText;
      }
      if (change.text != text) {
        text = change.text;
        changes.push_back(change);
      }
      previous = ticks_[tick].touching;
    }
    return changes;
  }

  std::vector<Change> actualChanges() const {
    std::vector<Change> changes;
    std::string text;
    for (int tick = 1; tick <= kTicks; ++tick) {
      if (ticks_[tick].text != text) {
        text = ticks_[tick].text;
        changes.push_back({tick, text, {}, {}});
      }
    }
    return changes;
  }

  std::vector<SceneBox> boxes_;
  std::vector<Tick> ticks_;
};

// The geometry can be a tick off Bullet: a manifold keeps a contact point while its
// separation along the normal it was found with stays under the threshold and it drifts
// sideways less than that, so the point found where the sphere entered the trigger through
// its top outlives the overlap by a substep when the sphere drops out through the bottom.
TEST_F(RunSequence, TextChangesOnTheTicksTheGeometryPredicts) {
  const std::vector<Change> predicted = predictedChanges();
  const std::vector<Change> actual = actualChanges();
  ASSERT_EQ(actual.size(), predicted.size())
      << testing::PrintToString(actual) << " vs " << testing::PrintToString(predicted);
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].text, predicted[i].text) << "change " << i << ": " << shown::pinned(kTexts);
    EXPECT_LE(std::abs(actual[i].tick - predicted[i].tick), 1)
        << "change " << i << ": tick " << actual[i].tick << ", geometry says " << predicted[i].tick;
  }
}

// Silent while rolling down the higher platform, "Separation" when it rolls off, then
// "Collision with trigger" as it falls into the trigger box and "Separation" as it leaves it.
TEST_F(RunSequence, TellsTheSphereRollingOffThePlatformIntoTheTrigger) {
  const std::string sequence = shown::predicted(
      "set down at rest on the higher platform, the sphere rolls off it, falls into the trigger "
      "box and out of it, the overlay showing those texts in turn",
      std::string(kDesignedRun) + ", " + kTexts);
  const std::vector<Change> predicted = predictedChanges();
  ASSERT_GE(predicted.size(), 3u) << sequence;
  const size_t secondPlatform = 2;
  ASSERT_EQ(boxes_[secondPlatform].object, secondPlatformRigidBody);

  const Change& offPlatform = predicted[0];
  EXPECT_EQ(offPlatform.text, kSeparation) << sequence;
  EXPECT_EQ(offPlatform.ended, std::vector<size_t>{secondPlatform}) << sequence;
  // From the first tick that runs a substep (tick 1 runs none).
  for (int tick = 2; tick < offPlatform.tick; ++tick) {
    ASSERT_EQ(ticks_[tick].touching, (std::vector<bool>{false, false, true, false}))
        << "tick " << tick << ", touching only the higher platform: " << sequence;
    // Within the timing tolerance of the first change.
    if (tick < offPlatform.tick - 1) {
      ASSERT_EQ(ticks_[tick].text, "") << "tick " << tick << ": " << sequence;
    }
  }
  // At least a second on the platform, counted from the first substep.
  EXPECT_GT(offPlatform.tick, 61) << sequence;

  const Change& intoTrigger = predicted[1];
  EXPECT_EQ(intoTrigger.text, kTriggerText) << sequence;
  EXPECT_NE(std::find(intoTrigger.began.begin(), intoTrigger.began.end(), kTrigger),
            intoTrigger.began.end())
      << sequence;
  EXPECT_LT(ticks_[intoTrigger.tick].velocity.y(), 0)
      << "not falling into the trigger: " << sequence;

  const Change& outOfTrigger = predicted[2];
  EXPECT_EQ(outOfTrigger.text, kSeparation) << sequence;
  EXPECT_NE(std::find(outOfTrigger.ended.begin(), outOfTrigger.ended.end(), kTrigger),
            outOfTrigger.ended.end())
      << sequence;

  EXPECT_EQ(predicted.back().text, kSeparation) << sequence;
  for (const Change& change : actualChanges()) {
    EXPECT_TRUE(change.text == kSeparation || change.text == kTriggerText)
        << change.text << ": " << shown::pinned(kTexts);
  }
}

// Alone: no other contact begins or ends within a tick of it, the tolerance of the timing.
TEST_F(RunSequence, SphereStartingToTouchFloorOrPlatformAloneChangesNoText) {
  const auto changed = [&](int tick, size_t box) {
    return tick > 0 && tick < kTicks &&
           ticks_[tick].touching[box] != ticks_[tick - 1].touching[box];
  };
  int seen = 0;
  for (int tick = 1; tick < kTicks; ++tick) {
    for (size_t i = 0; i < boxes_.size(); ++i) {
      if (i == kTrigger || !changed(tick, i) || !ticks_[tick].touching[i]) continue;
      bool alone = true;
      for (size_t j = 0; j < boxes_.size(); ++j) {
        for (int near = tick - 1; near <= tick + 1; ++near) {
          if ((j != i || near != tick) && changed(near, j)) alone = false;
        }
      }
      if (!alone) continue;
      ++seen;
      EXPECT_EQ(ticks_[tick].text, ticks_[tick - 1].text)
          << "tick " << tick << ", " << boxes_[i].name;
    }
  }
  EXPECT_GE(seen, 3)
      << "the run hardly landed on anything: "
      << shown::predicted(
             "the sphere comes to touch a box with no other contact change within a tick at "
             "least three times: the higher platform at the start, the lower one "
             "as it settles there, the floor as it settles there",
             kDesignedRun);
}

// The tracked pairs themselves follow the geometry, but for a tick either side of a change.
TEST_F(RunSequence, TrackedPairsFollowTheGeometry) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    SCOPED_TRACE(boxes_[i].name);
    for (int tick = 0; tick < kTicks; ++tick) {
      if (ticks_[tick].tracked[i] == ticks_[tick].touching[i]) continue;
      const bool nearChange =
          (tick > 0 && ticks_[tick - 1].touching[i] != ticks_[tick].touching[i]) ||
          (tick + 1 < kTicks && ticks_[tick + 1].touching[i] != ticks_[tick].touching[i]);
      EXPECT_TRUE(nearChange) << "tick " << tick << ": tracked " << ticks_[tick].tracked[i];
    }
  }
}

}  // namespace
