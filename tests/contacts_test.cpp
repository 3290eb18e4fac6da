// Contact tracking against Bullet's real dispatcher, fed with manifolds made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "physics.h"
#include "scene_geometry.h"
#include "shown_scene.h"

namespace {

// The order matters in three places: object() uses the value as an array index, trackedPairs()
// lists the values to recognise an address, and pairs are sorted by it. A new enumerator has to be
// added to all of them.
enum Object : std::uint8_t { kSphere, kFloor, kFirstPlatform, kSecondPlatform, kTrigger };

const btCollisionObject* object(Object which) {
  // Filled on every call, so it holds the scene's current pointers; a static array would keep
  // those of the first call.
  const btCollisionObject* objects[] = {sphereRigidBody, floorRigidBody, firstPlatformRigidBody,
                                        secondPlatformRigidBody, trigger};
  return objects[which];
}

// Manifolds held by the scene's own dispatcher, addressed by the order they were opened in.
// The world is never stepped in these tests, so these are the only manifolds it holds.
class Manifolds {
 public:
  Manifolds() = default;
  // A copy would release the same manifolds a second time in its destructor.
  Manifolds(const Manifolds&) = delete;
  Manifolds& operator=(const Manifolds&) = delete;
  ~Manifolds() {
    for (btPersistentManifold* manifold : opened_) {
      if (manifold != nullptr) dispatcher->releaseManifold(manifold);
    }
  }

  // The order of a and b becomes the manifold's body order, which the cases vary on purpose. With
  // points at 0 the manifold exists but holds no contact.
  void open(Object a, Object b, int points = 1) {
    opened_.push_back(dispatcher->getNewManifold(object(a), object(b)));
    for (int i = 0; i < points; ++i) addPoint(static_cast<int>(opened_.size()) - 1);
  }
  void addPoint(int index) {
    const btVector3 at = object(kSphere)->getWorldTransform().getOrigin();
    // A negative distance means penetration in Bullet, so this point counts as touching.
    opened_[index]->addManifoldPoint(btManifoldPoint(at, at, btVector3(0, 1, 0), -0.001f));
  }
  // Drops the points but leaves the manifold with the dispatcher, so the index still works for
  // addPoint().
  void clear(int index) { dispatcher->clearManifold(opened_[index]); }
  void release(int index) {
    dispatcher->releaseManifold(opened_[index]);
    // The slot is nulled, not erased: later indices stay valid and the destructor skips it. A
    // released index must not be used again.
    opened_[index] = nullptr;
  }

 private:
  std::vector<btPersistentManifold*> opened_;
};

// Stands in outputText before each check, so a check that writes nothing shows.
const char kUnwritten[] = "(not written)";
const char* const kTriggerText = shown::kTriggerCollisionText.text;
const char* const kSeparation = shown::kSeparationText.text;

using Pairs = std::vector<std::pair<Object, Object>>;

// One check: what changes in the dispatcher before it, the text afterwards and the pairs
// pairsLastUpdate must then hold (in any order within a pair and among pairs).
struct Step {
  // Runs before the check, on manifolds carried over from the case's earlier steps.
  std::function<void(Manifolds&)> change;
  const char* text;
  Pairs pairs;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const auto kNoChange = [](Manifolds&) {};

// Indices count every open() of the case, released ones included: after open, release, open, the
// new manifold is 1.
const Case kCases[] = {
    {"NoManifolds", {{kNoChange, kUnwritten, {}}}},
    {"ManifoldWithoutPoints",
     {{[](Manifolds& m) { m.open(kSphere, kTrigger, 0); }, kUnwritten, {}}}},
    {"SphereThenTriggerBegins",
     {{[](Manifolds& m) { m.open(kSphere, kTrigger); }, kTriggerText, {{kSphere, kTrigger}}}}},
    {"TriggerThenSphereBegins",
     {{[](Manifolds& m) { m.open(kTrigger, kSphere); }, kTriggerText, {{kSphere, kTrigger}}}}},
    {"SphereBeginsOnFloorAndPlatforms",
     {{[](Manifolds& m) {
         // Contacts with the floor and platforms are tracked but write no text, whichever body
         // comes first.
         m.open(kSphere, kFloor);
         m.open(kFirstPlatform, kSphere);
         m.open(kSphere, kSecondPlatform);
       },
       kUnwritten,
       {{kSphere, kFloor}, {kSphere, kFirstPlatform}, {kSphere, kSecondPlatform}}}}},
    {"PairThatStaysReportsOnce",
     {{[](Manifolds& m) { m.open(kSphere, kTrigger); }, kTriggerText, {{kSphere, kTrigger}}},
      {kNoChange, kUnwritten, {{kSphere, kTrigger}}}}},
    {"PairThatEnds",
     {{[](Manifolds& m) { m.open(kSphere, kFloor); }, kUnwritten, {{kSphere, kFloor}}},
      {[](Manifolds& m) { m.release(0); }, kSeparation, {}}}},
    {"ManifoldLosesItsPointsAndRegainsThem",
     {{[](Manifolds& m) { m.open(kSphere, kTrigger); }, kTriggerText, {{kSphere, kTrigger}}},
      {[](Manifolds& m) { m.clear(0); }, kSeparation, {}},
      {[](Manifolds& m) { m.addPoint(0); }, kTriggerText, {{kSphere, kTrigger}}}}},
    {"SamePairInTheOtherOrderIsNotNew",
     {{[](Manifolds& m) { m.open(kTrigger, kSphere); }, kTriggerText, {{kSphere, kTrigger}}},
      {[](Manifolds& m) {
         // Both happen between two checks, so the pair is present at each and neither text is due,
         // although the manifold is a new one with its bodies swapped.
         m.release(0);
         m.open(kSphere, kTrigger);
       },
       kUnwritten,
       {{kSphere, kTrigger}}}}},
    {"TwoManifoldsForOneNewPair",
     {{[](Manifolds& m) {
         // Two manifolds of one pair make one entry. Releasing manifold 0 changes nothing while 1
         // still has points; the pair ends only with the second release.
         m.open(kSphere, kTrigger);
         m.open(kTrigger, kSphere, 2);
       },
       kTriggerText,
       {{kSphere, kTrigger}}},
      {[](Manifolds& m) { m.release(0); }, kUnwritten, {{kSphere, kTrigger}}},
      {[](Manifolds& m) { m.release(1); }, kSeparation, {}}}},
    {"SeparationWinsOverTriggerEntryInOneCheck",
     {{[](Manifolds& m) { m.open(kSphere, kFloor); }, kUnwritten, {{kSphere, kFloor}}},
      {[](Manifolds& m) {
         // One pair ends as another begins, and the separation text is the one left. The trigger
         // pair is tracked all the same, so the next check does not report its entry late.
         m.release(0);
         m.open(kSphere, kTrigger);
       },
       kSeparation,
       {{kSphere, kTrigger}}},
      {kNoChange, kUnwritten, {{kSphere, kTrigger}}}}},
    {"ContactBetweenTwoChecks",
     {{[](Manifolds& m) {
         // At the check manifold 0 is gone and 1 is empty, so neither contact leaves a trace.
         m.open(kSphere, kTrigger);
         m.release(0);
         m.open(kSphere, kFloor);
         m.clear(1);
       },
       kUnwritten,
       {}}}},
    {"SeveralPairsEndAtOnce",
     {{[](Manifolds& m) {
         m.open(kSphere, kFloor);
         m.open(kSphere, kTrigger);
       },
       kTriggerText,
       {{kSphere, kFloor}, {kSphere, kTrigger}}},
      {[](Manifolds& m) {
         // One pair ends by release, the other by losing its points; both count as ended.
         m.release(0);
         m.clear(1);
       },
       kSeparation,
       {}}}},
    {"PairWithoutTheSphere",
     {{[](Manifolds& m) { m.open(kTrigger, kFloor); }, kUnwritten, {{kFloor, kTrigger}}},
      {[](Manifolds& m) { m.release(0); }, kSeparation, {}}}},
};

// pairsLastUpdate by object, each pair and the whole list sorted by Object, after checking
// that every pair keeps the lower address first.
Pairs trackedPairs() {
  const auto which = [](const btRigidBody* pointer) {
    for (Object o : {kSphere, kFloor, kFirstPlatform, kSecondPlatform, kTrigger}) {
      if (static_cast<const void*>(pointer) == object(o)) return o;
    }
    ADD_FAILURE() << "pairsLastUpdate holds an unknown object";
    // ADD_FAILURE does not return, so this is only a filler value in a test that has already
    // failed.
    return kSphere;
  };
  Pairs pairs;
  for (const BodyPair& pair : pairsLastUpdate) {
    // std::less orders pointers to unrelated objects consistently, which the built-in < does not
    // guarantee.
    EXPECT_FALSE(std::less<const btRigidBody*>()(pair.higher, pair.lower));
    const Object a = which(pair.lower);
    const Object b = which(pair.higher);
    // Addresses vary between runs, so the pair is reordered by enumerator to be comparable with
    // the table.
    pairs.emplace_back(std::min(a, b), std::max(a, b));
  }
  // Duplicates are kept, so a pair tracked twice fails the comparison.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Brings the expected pairs into the form trackedPairs() returns: {kTrigger, kSphere}, values 4
// and 0, becomes {kSphere, kTrigger}.
Pairs sorted(Pairs pairs) {
  for (auto& pair : pairs)
    pair = {std::min(pair.first, pair.second), std::max(pair.first, pair.second)};
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

class ContactTracking : public PhysicsScene, public testing::WithParamInterface<Case> {};

TEST_P(ContactTracking, TextAndTrackedPairsFollowTheManifolds) {
  // A manifold left over here would add pairs that no case expects.
  ASSERT_EQ(dispatcher->getNumManifolds(), 0);
  // Local to the test body, so its manifolds are released before the fixture is torn down.
  Manifolds manifolds;
  int stepNumber = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("check " + std::to_string(++stepNumber));
    step.change(manifolds);
    outputText = kUnwritten;
    // Compares against the pairs left by the previous check, so the steps of a case depend on
    // their order.
    checkForCollisionEvents();
    // The hint is chosen by address: steps that expect no text point at kUnwritten itself, and for
    // them no pinned text is named.
    EXPECT_EQ(outputText, step.text)
        << (step.text == kUnwritten
                ? std::string()
                : shown::pinned("shown::kTriggerCollisionText, shown::kSeparationText"));
    EXPECT_EQ(trackedPairs(), sorted(step.pairs));
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, ContactTracking, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
