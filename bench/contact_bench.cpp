// Contact tracking as the work grows: the contact check over n manifolds on the real
// dispatcher, against loops that do only one of its parts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "physics.h"
#include "scene_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// n manifolds with one contact point each, made by the program's dispatcher on 2n collision
// objects outside the world, so the world's own objects never add one. The objects are
// paired in shuffled order: the dispatcher's manifold order is not the address order, as in
// a real scene.
class ManifoldField {
 public:
  explicit ManifoldField(int n) : objects_(2 * static_cast<std::size_t>(n)) {
    resetScene();
    // The dispatcher sizes a manifold's breaking threshold from the objects' shapes.
    for (btCollisionObject& object : objects_) object.setCollisionShape(&shape_);
    std::vector<std::size_t> order(objects_.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    for (std::size_t i = 0; i < order.size(); i += 2) {
      btPersistentManifold* manifold =
          dispatcher->getNewManifold(&objects_[order[i]], &objects_[order[i + 1]]);
      addPoint(manifold);
      manifolds_.push_back(manifold);
    }
  }

  ~ManifoldField() {
    // Manifolds beyond the dispatcher's pool are heap blocks that only releaseManifold frees.
    for (btPersistentManifold* manifold : manifolds_) dispatcher->releaseManifold(manifold);
    endScene();
  }

  ManifoldField(const ManifoldField&) = delete;
  ManifoldField& operator=(const ManifoldField&) = delete;

  // Every manifold at an even index loses its point, or gets it back: half the pairs end at
  // one call and begin again at the next (for n = 1 the one pair does).
  void toggleHalf() {
    for (std::size_t i = 0; i < manifolds_.size(); i += 2) {
      if (manifolds_[i]->getNumContacts() > 0) {
        manifolds_[i]->clearManifold();
      } else {
        addPoint(manifolds_[i]);
      }
    }
  }

 private:
  static void addPoint(btPersistentManifold* manifold) {
    manifold->addManifoldPoint(
        btManifoldPoint(btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 1, 0), -0.01f));
  }

  btSphereShape shape_{0.5f};
  std::vector<btCollisionObject> objects_;
  std::vector<btPersistentManifold*> manifolds_;
};

// The pair of a manifold as the contact check forms it.
BodyPair pairOf(const btPersistentManifold* manifold) {
  const auto* body0 = reinterpret_cast<const btRigidBody*>(manifold->getBody0());
  const auto* body1 = reinterpret_cast<const btRigidBody*>(manifold->getBody1());
  return std::less<const btRigidBody*>()(body1, body0) ? BodyPair{body1, body0}
                                                       : BodyPair{body0, body1};
}

// Calls f with the pair of every manifold that has contact points, the way the contact check
// walks the dispatcher.
template <class F>
void forEachTouchingPair(F f) {
  for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    if (manifold->getNumContacts() > 0) f(pairOf(manifold));
  }
}

// The work one iteration times; the program's state is left as the contact check would leave
// it.
using MeasuredWork = void (*)();

// No work: the cost of the two clock reads around every measured call.
void nothing() {}

// DoNotOptimize is always given a non-const lvalue: Google Benchmark 1.9 deprecates its const
// form, and 1.7 has no rvalue form, so this is the one both take.
void readManifolds() {
  forEachTouchingPair([](BodyPair pair) { benchmark::DoNotOptimize(pair); });
}

// One lookup in the previous call's set, its result kept.
void lookUp(const BodyPair& pair) {
  auto found = pairsLastUpdate.find(pair);
  benchmark::DoNotOptimize(found);
}

// The local set of one call, built and destroyed: node allocation, insertion and freeing.
void buildSet() {
  std::set<BodyPair> pairs;
  forEachTouchingPair([&](const BodyPair& pair) { pairs.insert(pair); });
  benchmark::DoNotOptimize(pairs);
}

// The lookups of every pair in the previous call's set.
void lookUpPairs() { forEachTouchingPair(lookUp); }

// The check's own first loop: each pair inserted into a fresh set and looked up in the
// previous one, in turn.
void insertAndLookUp() {
  std::set<BodyPair> pairs;
  forEachTouchingPair([&](const BodyPair& pair) {
    pairs.insert(pair);
    lookUp(pair);
  });
  benchmark::DoNotOptimize(pairs);
}

// The final assignment alone, onto a set that already holds the same pairs, as between two
// calls where every pair persists.
void copySet() {
  static std::set<BodyPair> previous;
  previous = pairsLastUpdate;
  benchmark::DoNotOptimize(previous);
}

// Only the work is timed, not the churn of the field before it. The two clock reads around it
// are in every variant; the clock variant measures them alone.
void contacts(benchmark::State& state, MeasuredWork work, bool churn) {
  const int n = static_cast<int>(state.range(0));
  ManifoldField field(n);
  checkForCollisionEvents();
  for (auto _ : state) {
    if (churn) field.toggleHalf();
    const auto start = Clock::now();
    work();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["manifolds"] = n;
}

void sizes(benchmark::internal::Benchmark* bench) {
  bench->UseManualTime()->RangeMultiplier(10)->Range(1, 10000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(contacts, checkPersisting, checkForCollisionEvents, false)->Apply(sizes);
BENCHMARK_CAPTURE(contacts, checkChurning, checkForCollisionEvents, true)->Apply(sizes);
BENCHMARK_CAPTURE(contacts, readManifolds, readManifolds, false)->Apply(sizes);
BENCHMARK_CAPTURE(contacts, buildSet, buildSet, false)->Apply(sizes);
BENCHMARK_CAPTURE(contacts, lookUpPairs, lookUpPairs, false)->Apply(sizes);
BENCHMARK_CAPTURE(contacts, insertAndLookUp, insertAndLookUp, false)->Apply(sizes);
BENCHMARK_CAPTURE(contacts, copySet, copySet, false)->Apply(sizes);
BENCHMARK_CAPTURE(contacts, clock, nothing, false)->Arg(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
