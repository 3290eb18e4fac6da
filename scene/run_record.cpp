// Records a run of the scene tick by tick, as the tests and the guide's tools read it.
#include "run_record.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "physics.h"
#include "scene_run.h"

namespace {

// Bullet keeps the time it was handed but has not stepped yet in a protected member, which a
// derived class may name; the pointer to it then reads any world's.
struct UnsteppedTime : btDiscreteDynamicsWorld {
  // The pointer's type is member of btDiscreteDynamicsWorld, since m_localTime is declared there,
  // so it applies to w without a cast and no UnsteppedTime is ever created.
  static btScalar of(const btDiscreteDynamicsWorld& w) { return w.*(&UnsteppedTime::m_localTime); }
};

// Matches by address against the scene's current globals, so a pointer must be named while the
// scene it came from still exists. An object that is none of the five gives "?".
std::string objectName(const void* object) {
  if (object == sphereRigidBody) return "sphere";
  if (object == floorRigidBody) return "floor";
  if (object == firstPlatformRigidBody) return "first platform";
  if (object == secondPlatformRigidBody) return "second platform";
  if (object == trigger) return "trigger";
  return "?";
}

// With the floor at the lower address and the sphere at the higher, the swap gives "sphere and
// floor". A pair without the sphere keeps its address order, so its wording can differ between
// runs.
std::string pairName(const BodyPair& pair) {
  std::string lower = objectName(pair.lower);
  std::string higher = objectName(pair.higher);
  // The sphere first, whichever address is lower.
  if (higher == "sphere") std::swap(lower, higher);
  return lower + " and " + higher;
}

// The last five fields start at 0; the loop below fills them, and they stay 0 when the dispatcher
// has no manifold.
TickRecord recordTick(int tick, int substeps) {
  TickRecord record{tick,
                    substeps,
                    UnsteppedTime::of(*world),
                    drawnSpherePose().getOrigin(),
                    sphereRigidBody->getWorldTransform().getOrigin(),
                    sphereRigidBody->getLinearVelocity(),
                    sphereRigidBody->getAngularVelocity(),
                    outputText,
                    dispatcher->getNumManifolds(),
                    0,
                    0,
                    0,
                    0};
  // Manifolds counted per pair of objects, whichever of the two Bullet calls body 0.
  std::map<std::pair<const void*, const void*>, int> manifoldsOfPair;
  for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    // A manifold may exist without a point, while two objects are near but not touching, so this
    // count can be below the total.
    if (manifold->getNumContacts() > 0) ++record.touchingManifolds;
    record.mostPoints = std::max(record.mostPoints, manifold->getNumContacts());
    for (int point = 0; point < manifold->getNumContacts(); ++point) {
      record.mostImpulse =
          std::max(record.mostImpulse,
                   static_cast<double>(manifold->getContactPoint(point).getAppliedImpulse()));
    }
    const void* a = manifold->getBody0();
    const void* b = manifold->getBody1();
    // The smaller address goes first in the key, so manifolds for (a, b) and (b, a) share one
    // entry and the second brings count to 2. std::less orders unrelated pointers, for which a
    // bare < promises no consistent order.
    const int count =
        ++manifoldsOfPair[std::less<const void*>()(a, b) ? std::pair(a, b) : std::pair(b, a)];
    record.mostManifoldsOfAPair = std::max(record.mostManifoldsOfAPair, count);
  }
  return record;
}

ObjectRecord recordObject(const btCollisionObject* object) {
  const btCollisionShape* shape = object->getCollisionShape();
  // Whatever is no box is cast to a sphere below, so a third kind of shape in the scene needs a
  // case of its own here.
  const bool isBox = shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
  const btScalar radius = isBox ? 0 : static_cast<const btSphereShape*>(shape)->getRadius();
  const btRigidBody* body = btRigidBody::upcast(object);
  // Bullet stores the inverse mass, 0 for a static body. The record turns it back, 0.5 into 2, and
  // keeps 0 as 0 instead of dividing by it.
  const double inverseMass = body != nullptr ? body->getInvMass() : 0;
  return {objectName(object),
          isBox,
          isBox ? static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin()
                : btVector3(radius, radius, radius),
          object->getWorldTransform(),
          inverseMass == 0 ? 0 : 1 / inverseMass,
          body != nullptr ? body->getLocalInertia() : btVector3(0, 0, 0),
          object->getFriction(),
          object->getRestitution(),
          object->hasContactResponse()};
}

}  // namespace

ObjectRecord objectOf(const RunRecord& run, const std::string& name) {
  return *std::find_if(run.objects.begin(), run.objects.end(),
                       [&](const ObjectRecord& object) { return object.name == name; });
}

RunRecord recordRun(const std::function<void()>& change) {
  RunRecord run;
  resetScene();
  if (change) change();
  // Gravity and objects are read after change has run, so the record describes the altered world
  // that is then stepped.
  run.gravity = world->getGravity();
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) run.objects.push_back(recordObject(objects[i]));
  {
    // The inner block ends scene's life before endScene: its destructor still calls into the world
    // that endScene deletes.
    SceneRun scene;
    run.ticks.push_back(recordTick(0, 0));
    // Empty at the start, so a pair already touching on tick 1 is recorded as begun on that tick.
    std::set<BodyPair> before;
    while (scene.ticks() < kTenSecondTicks) {
      // scene.substeps() grows over the whole run; the difference in size is this tick's share, 5
      // after 3 giving 2.
      const size_t substeps = scene.substeps().size();
      scene.tick();
      run.ticks.push_back(
          recordTick(scene.ticks(), static_cast<int>(scene.substeps().size() - substeps)));
      // Pairs in both sets are no change. With {A, B} before and {B, C} now, this loop records C
      // as begun and the next one A as ended.
      for (const BodyPair& pair : pairsLastUpdate) {
        if (before.count(pair) == 0)
          run.pairChanges.push_back({scene.ticks(), pairName(pair), true});
      }
      for (const BodyPair& pair : before) {
        if (pairsLastUpdate.count(pair) == 0) {
          run.pairChanges.push_back({scene.ticks(), pairName(pair), false});
        }
      }
      before = pairsLastUpdate;
    }
  }
  endScene();
  return run;
}

std::vector<int> overlayChanges(const RunRecord& run) {
  std::vector<int> changes;
  // Starts at 1 because the first record has no predecessor. Texts a, a, b, b, a on ticks 0 to 4
  // give 2 and 4; an empty run gives nothing.
  for (size_t i = 1; i < run.ticks.size(); ++i) {
    if (run.ticks[i].text != run.ticks[i - 1].text) changes.push_back(run.ticks[i].tick);
  }
  return changes;
}
