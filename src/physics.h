// Physics scene: the Bullet world, its five objects, and the per-tick contact tracking.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <set>
#include <string>
#include <utility>

// The overlay's texts for the two kinds of contact change.
inline constexpr char triggerCollisionText[] = "Collision with trigger";
inline constexpr char separationText[] = "Separation";

// Scene globals: sizes, poses and mass the objects are built from, and the pointers through
// which the rest of the program reaches them (null until initPhysics).
extern btDiscreteDynamicsWorld* world;
extern btDefaultCollisionConfiguration* collisionConfiguration;
extern btCollisionDispatcher* dispatcher;
extern btBroadphaseInterface* overlappingPairCache;
extern btSequentialImpulseConstraintSolver* solver;

extern float spherePosX, spherePosY, spherePosZ;
extern float sphereRadius;
extern float sphereMass;
extern btSphereShape* sphereShape;
extern btDefaultMotionState* sphereMotionState;
extern btRigidBody* sphereRigidBody;

extern float floorPosX, floorPosY, floorPosZ;
extern float floorWidth, floorHeight, floorDepth;
extern btBoxShape* floorShape;
extern btDefaultMotionState* floorMotionState;
extern btRigidBody* floorRigidBody;

extern float firstPlatformPosX, firstPlatformPosY, firstPlatformPosZ;
extern float firstPlatformWidth, firstPlatformHeight, firstPlatformDepth;
extern btBoxShape* firstPlatformShape;
extern btDefaultMotionState* firstPlatformMotionState;
extern btRigidBody* firstPlatformRigidBody;

extern float secondPlatformPosX, secondPlatformPosY, secondPlatformPosZ;
extern float secondPlatformWidth, secondPlatformHeight, secondPlatformDepth;
extern btBoxShape* secondPlatformShape;
extern btDefaultMotionState* secondPlatformMotionState;
extern btRigidBody* secondPlatformRigidBody;

extern btCollisionObject* trigger;

// The two objects of a contact manifold, lower address first. The pointers are identities
// only: one of them may be the trigger, which is a plain collision object, so they are never
// dereferenced or converted through the class hierarchy.
struct BodyPair {
  const btRigidBody* lower;
  const btRigidBody* higher;
};
bool operator<(const BodyPair& a, const BodyPair& b);

// Pairs that were touching after the previous tick's step.
extern std::set<BodyPair> pairsLastUpdate;

// The overlay line, set by the contact events and drawn by every frame.
extern std::string outputText;

void initPhysics();
void cleanUp();

void checkForCollisionEvents();
void collisionEvent(const btRigidBody* body0, const btRigidBody* body1);
void separationEvent(const btRigidBody* body0, const btRigidBody* body1);
