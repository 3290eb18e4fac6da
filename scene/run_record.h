// A run of the scene recorded tick by tick as the program's timer steps it: the sphere, the
// overlay, the dispatcher's manifolds and the changes of the tracked pairs.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <functional>
#include <string>
#include <vector>

// The sphere after one tick; tick 0 is the start, tick 1 the tick main runs itself.
struct TickRecord {
  int tick;
  int substeps;        // the substeps this tick ran
  double remainder;    // simulated time handed to Bullet but not yet stepped, in seconds
  btVector3 drawn;     // the centre every frame draws: the motion state's
  btVector3 stepped;   // the centre at the last substep: the body's transform
  btVector3 velocity;  // the body's, after its last substep
  btVector3 spin;      // its angular velocity, likewise
  std::string text;    // the overlay line
  int manifolds;       // the dispatcher's manifolds, and those of them with a point
  int touchingManifolds;
  int mostPoints;  // the largest point count of a manifold
  int mostManifoldsOfAPair;
  double mostImpulse;  // the largest impulse a contact point applied in the last substep, N s
};

// A pair of objects that began or ended touching on a tick, as the contact check saw it.
struct PairChange {
  int tick;
  std::string pair;  // the objects' names, "sphere and floor"
  bool began;
};

// One object of the world as the run began: what Bullet was given for it.
struct ObjectRecord {
  std::string name;       // "sphere", "floor", "first platform", "second platform", "trigger"
  bool isBox;             // a btBoxShape; else the btSphereShape
  btVector3 halfExtents;  // the box's; the sphere's radius in each
  btTransform pose;
  double mass;        // 0 for a static body and for the trigger, which is no body
  btVector3 inertia;  // the body's local inertia: its resistance to turning, per axis
  double friction;
  double restitution;
  bool respondsToContact;  // false for the trigger: CF_NO_CONTACT_RESPONSE
};

struct RunRecord {
  btVector3 gravity;
  std::vector<ObjectRecord> objects;  // in the order initPhysics adds them to the world
  std::vector<TickRecord> ticks;      // the start and every tick of ten simulated seconds
  std::vector<PairChange> pairChanges;
};

// The object of the run by name; it must be one of the five. A copy: a reference returned from
// a call with a temporary name reads, to GCC 14, as one that may dangle.
ObjectRecord objectOf(const RunRecord& run, const std::string& name);

// Steps a fresh scene as the program's timer does for ten simulated seconds and records it;
// change, when given, alters the fresh world before the first tick. Leaves no scene behind.
RunRecord recordRun(const std::function<void()>& change = {});

// The overlay's changes: the ticks on which the text differs from the tick before.
std::vector<int> overlayChanges(const RunRecord& run);
