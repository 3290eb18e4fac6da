// Physics scene: builds and tears down the world, and turns contact changes into overlay text.
#include "physics.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "debug_drawer.h"

// Scene globals. The numbers are never written after start; the pointers only by initPhysics
// and cleanUp; the contact state and the overlay line by the contact check.
btDiscreteDynamicsWorld* world = nullptr;
btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
btCollisionDispatcher* dispatcher = nullptr;
btBroadphaseInterface* overlappingPairCache = nullptr;
btSequentialImpulseConstraintSolver* solver = nullptr;

float spherePosX = -2, spherePosY = 5, spherePosZ = 0;
float sphereRadius = 0.5f;
float sphereMass = 1;
btSphereShape* sphereShape = nullptr;
btDefaultMotionState* sphereMotionState = nullptr;
btRigidBody* sphereRigidBody = nullptr;

float floorPosX = 0, floorPosY = 0, floorPosZ = 0;
float floorWidth = 10, floorHeight = 0.2f, floorDepth = 10;
btBoxShape* floorShape = nullptr;
btDefaultMotionState* floorMotionState = nullptr;
btRigidBody* floorRigidBody = nullptr;

float firstPlatformPosX = 3, firstPlatformPosY = 3, firstPlatformPosZ = 0;
float firstPlatformWidth = 3, firstPlatformHeight = 0.2f, firstPlatformDepth = 0.5f;
btBoxShape* firstPlatformShape = nullptr;
btDefaultMotionState* firstPlatformMotionState = nullptr;
btRigidBody* firstPlatformRigidBody = nullptr;

float secondPlatformPosX = -1, secondPlatformPosY = 4, secondPlatformPosZ = 0;
float secondPlatformWidth = 3, secondPlatformHeight = 0.2f, secondPlatformDepth = 0.5f;
btBoxShape* secondPlatformShape = nullptr;
btDefaultMotionState* secondPlatformMotionState = nullptr;
btRigidBody* secondPlatformRigidBody = nullptr;

btCollisionObject* trigger = nullptr;

std::set<BodyPair> pairsLastUpdate;

std::string outputText;

DebugDrawer* debugDrawer = nullptr;

namespace {

// One rigid body, built and added to the world. The quaternions of the scene are half-turns
// given in Bullet's (x, y, z, w) order; the platform ones are not normalised, which Bullet's
// basis conversion tolerates because it divides by the squared length.
void addBody(btCollisionShape* shape, float x, float y, float z, const btQuaternion& rotation,
             float mass, btDefaultMotionState*& motionState, btRigidBody*& body) {
  btTransform start;
  start.setIdentity();
  start.setOrigin(btVector3(x, y, z));
  start.setRotation(rotation);

  btVector3 localInertia(0, 0, 0);
  if (mass != 0) shape->calculateLocalInertia(mass, localInertia);

  motionState = new btDefaultMotionState(start, btTransform::getIdentity());
  btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, localInertia);
  body = new btRigidBody(info);
  // A resting sphere must stay simulated, so no body is ever put to sleep.
  body->setActivationState(DISABLE_DEACTIVATION);
  body->setFriction(0.9f);
  body->setRestitution(0.7f);
  world->addRigidBody(body);
}

// The manifold holds const collision objects; the contact tracking keeps their addresses as
// rigid-body pointers without any conversion that looks at the object, since the trigger is
// no rigid body.
const btRigidBody* asBodyIdentity(const btCollisionObject* object) {
  return reinterpret_cast<const btRigidBody*>(object);
}

// Compared as plain addresses, so the trigger never passes through a rigid-body conversion.
bool isObject(const btRigidBody* body, const void* object) {
  return static_cast<const void*>(body) == object;
}

}  // namespace

bool operator<(const BodyPair& a, const BodyPair& b) {
  // std::less gives a total order on pointers even where a raw < on unrelated objects is
  // unspecified.
  const std::less<const btRigidBody*> before;
  if (before(a.lower, b.lower)) return true;
  if (before(b.lower, a.lower)) return false;
  return before(a.higher, b.higher);
}

void initPhysics() {
  collisionConfiguration =
      new btDefaultCollisionConfiguration(btDefaultCollisionConstructionInfo());
  dispatcher = new btCollisionDispatcher(collisionConfiguration);
  overlappingPairCache = new btDbvtBroadphase(nullptr);
  solver = new btSequentialImpulseConstraintSolver();
  world =
      new btDiscreteDynamicsWorld(dispatcher, overlappingPairCache, solver, collisionConfiguration);
  world->setGravity(btVector3(0, -9.8f, 0));

  debugDrawer = new DebugDrawer();
  debugDrawer->setDebugMode(0);
  debugDrawer->toggleDebugFlag(btIDebugDraw::DBG_DrawWireframe | btIDebugDraw::DBG_DrawFrames);
  world->setDebugDrawer(debugDrawer);

  sphereShape = new btSphereShape(sphereRadius);
  addBody(sphereShape, spherePosX, spherePosY, spherePosZ, btQuaternion(1, 0, 0, 0), sphereMass,
          sphereMotionState, sphereRigidBody);

  floorShape = new btBoxShape(btVector3(floorWidth / 2, floorHeight / 2, floorDepth / 2));
  addBody(floorShape, floorPosX, floorPosY, floorPosZ, btQuaternion(1, 0, 0, 0), 0,
          floorMotionState, floorRigidBody);

  firstPlatformShape = new btBoxShape(
      btVector3(firstPlatformWidth / 2, firstPlatformHeight / 2, firstPlatformDepth / 2));
  addBody(firstPlatformShape, firstPlatformPosX, firstPlatformPosY, firstPlatformPosZ,
          btQuaternion(0.985f, 0.174f, 0, 0), 0, firstPlatformMotionState, firstPlatformRigidBody);

  secondPlatformShape = new btBoxShape(
      btVector3(secondPlatformWidth / 2, secondPlatformHeight / 2, secondPlatformDepth / 2));
  addBody(secondPlatformShape, secondPlatformPosX, secondPlatformPosY, secondPlatformPosZ,
          btQuaternion(0.985f, -0.174f, 0, 0), 0, secondPlatformMotionState,
          secondPlatformRigidBody);

  trigger = new btCollisionObject();
  trigger->setCollisionShape(new btBoxShape(btVector3(1, 0.25f, 1)));
  btTransform triggerTransform;
  triggerTransform.setIdentity();
  triggerTransform.setOrigin(btVector3(0, 1.5f, 0));
  trigger->setWorldTransform(triggerTransform);
  // Replaces the flags outright: the trigger reports contacts but never pushes, and loses
  // the static flag a new collision object carries.
  trigger->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  world->addCollisionObject(trigger, btBroadphaseProxy::DefaultFilter,
                            btBroadphaseProxy::AllFilter);
}

void cleanUp() {
  // Each pointer is cleared as soon as its object is gone, so a second call, or one without a
  // scene, deletes nothing twice. The world goes first, while the broadphase and dispatcher it
  // detaches its objects from still exist.
  delete world;
  world = nullptr;
  delete solver;
  solver = nullptr;
  delete overlappingPairCache;
  overlappingPairCache = nullptr;
  delete dispatcher;
  dispatcher = nullptr;
  delete collisionConfiguration;
  collisionConfiguration = nullptr;
  delete sphereRigidBody;
  sphereRigidBody = nullptr;
  delete sphereMotionState;
  sphereMotionState = nullptr;
  delete sphereShape;
  sphereShape = nullptr;
  delete floorRigidBody;
  floorRigidBody = nullptr;
  delete floorMotionState;
  floorMotionState = nullptr;
  delete floorShape;
  floorShape = nullptr;
  delete firstPlatformRigidBody;
  firstPlatformRigidBody = nullptr;
  delete firstPlatformMotionState;
  firstPlatformMotionState = nullptr;
  delete firstPlatformShape;
  firstPlatformShape = nullptr;
  delete secondPlatformRigidBody;
  secondPlatformRigidBody = nullptr;
  delete secondPlatformMotionState;
  secondPlatformMotionState = nullptr;
  delete secondPlatformShape;
  secondPlatformShape = nullptr;
  delete debugDrawer;
  debugDrawer = nullptr;
  if (trigger != nullptr) {
    // No global holds the trigger's shape, so it is only reachable through the trigger.
    btCollisionShape* triggerShape = trigger->getCollisionShape();
    delete trigger;
    trigger = nullptr;
    delete triggerShape;
  }
}

// From manifolds to the overlay's text, and why each step: docs/how-it-works.md, "Contact events".
void checkForCollisionEvents() {
  std::set<BodyPair> pairsThisUpdate;

  // The count is asked before every pass, as the dispatcher owns the manifold array.
  for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    if (manifold->getNumContacts() <= 0) continue;

    const btRigidBody* body0 = asBodyIdentity(manifold->getBody0());
    const btRigidBody* body1 = asBodyIdentity(manifold->getBody1());
    const BodyPair pair = std::less<const btRigidBody*>()(body1, body0) ? BodyPair{body1, body0}
                                                                        : BodyPair{body0, body1};
    pairsThisUpdate.insert(pair);

    // Looked up in the previous tick's set, which stays unchanged during the loop: every
    // manifold of a new pair reports it.
    if (pairsLastUpdate.find(pair) == pairsLastUpdate.end()) collisionEvent(body0, body1);
  }

  std::set<BodyPair> removedPairs;
  std::set_difference(pairsLastUpdate.begin(), pairsLastUpdate.end(), pairsThisUpdate.begin(),
                      pairsThisUpdate.end(), std::inserter(removedPairs, removedPairs.begin()));
  for (const BodyPair& pair : removedPairs) separationEvent(pair.lower, pair.higher);

  pairsLastUpdate = pairsThisUpdate;
}

void collisionEvent(const btRigidBody* body0, const btRigidBody* body1) {
  if ((isObject(body0, sphereRigidBody) && isObject(body1, trigger)) ||
      (isObject(body1, sphereRigidBody) && isObject(body0, trigger))) {
    outputText = triggerCollisionText;
  }
}

void separationEvent(const btRigidBody* /*body0*/, const btRigidBody* /*body1*/) {
  outputText = separationText;
}
