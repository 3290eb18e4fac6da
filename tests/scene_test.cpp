// The physics scene as initPhysics builds it, its static bodies over a run, and cleanUp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "counted_new.h"
#include "debug_drawer.h"
#include "physics.h"
#include "scene_geometry.h"
#include "shown_scene.h"

// Live allocations made through Bullet's allocator, to find what cleanUp leaves behind; those
// through global operator new are counted by counted_new.cpp. Every Bullet class that declares
// aligned allocation goes through btAlignedAlloc, whose underlying allocator
// btAlignedAllocSetCustom replaces.
namespace {
// Signed and compared only against an earlier reading, not against zero: a block handed out before
// the counting functions are installed but freed afterwards lowers the count without ever having
// raised it.
long liveBulletBlocks = 0;

void* countedBulletAlloc(size_t size) {
  ++liveBulletBlocks;
  return std::malloc(size);
}
// Freeing null is legal and does nothing, so it must not lower the count, as no allocation stands
// against it.
void countedBulletFree(void* block) {
  if (block != nullptr) --liveBulletBlocks;
  std::free(block);
}
}  // namespace

namespace {

using Scene = PhysicsScene;

// A static box as written out, and the body the program built for it.
struct ExpectedBox {
  const shown::Box& box;
  // The entry's qualified name, passed to shown::pinned for the failure messages.
  const char* entry;
  // The address of the global pointer, not its value: the table is filled once, while each test
  // builds new bodies. Dereference it only while a scene exists.
  btRigidBody** body;
};

const ExpectedBox kBoxes[] = {
    {shown::kFloor, "shown::kFloor", &floorRigidBody},
    {shown::kFirstPlatform, "shown::kFirstPlatform", &firstPlatformRigidBody},
    {shown::kSecondPlatform, "shown::kSecondPlatform", &secondPlatformRigidBody},
};

// Compares x, y and z against an absolute tolerance and leaves out the fourth float that btVector3
// carries. The checks are non-fatal, so one call can report all three components.
void expectNear(const btVector3& actual, const btVector3& expected, btScalar tolerance,
                const std::string& message) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i << ": " << message;
  }
}

// The quaternions are passed unnormalised; the basis must still be a proper rotation.
void expectRotation(const btMatrix3x3& basis) {
  // For a matrix with orthonormal rows, the product with its transpose is the identity.
  const btMatrix3x3 product = basis * basis.transpose();
  for (int r = 0; r < 3; ++r) {
    expectNear(product[r], btMatrix3x3::getIdentity()[r], 1e-6f, "the basis is orthonormal");
  }
  // A mirror image passes the product check too: diag(1, 1, -1) times its transpose is the
  // identity, but its determinant is -1. Only a determinant of +1 makes it a rotation.
  EXPECT_NEAR(basis.determinant(), 1, 1e-6f);
}

// Reads the globals at the time of the call, so call it after the scene is built. The trigger is
// left out because it is not a btRigidBody.
std::vector<btRigidBody*> fourBodies() {
  return {sphereRigidBody, floorRigidBody, firstPlatformRigidBody, secondPlatformRigidBody};
}

TEST_F(Scene, WorldHoldsTheFiveObjectsInOrderOfAddition) {
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  // Fatal, because the indexing below would read past the end of a shorter array.
  ASSERT_EQ(objects.size(), 5);
  EXPECT_EQ(objects[0], sphereRigidBody);
  EXPECT_EQ(objects[1], floorRigidBody);
  EXPECT_EQ(objects[2], firstPlatformRigidBody);
  EXPECT_EQ(objects[3], secondPlatformRigidBody);
  EXPECT_EQ(objects[4], trigger);
  // upcast gives null for anything but a rigid body, so the trigger is a plain collision object.
  EXPECT_EQ(btRigidBody::upcast(trigger), nullptr);
  EXPECT_EQ(world->getGravity(), vectorOf(shown::kGravity)) << shown::pinned("shown::kGravity");
}

TEST_F(Scene, SphereIsAUnitMassBallOfRadiusHalfAboveTheSecondPlatform) {
  // Ties the global shape to the body, so that the radius read below is the one the body collides
  // with.
  ASSERT_EQ(sphereRigidBody->getCollisionShape(), sphereShape);
  EXPECT_EQ(sphereShape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
  EXPECT_FLOAT_EQ(sphereShape->getRadius(), shown::kSphereRadius)
      << shown::pinned("shown::kSphereRadius");
  EXPECT_FLOAT_EQ(sphereRigidBody->getInvMass(), 1 / shown::kSphereMass)
      << shown::pinned("shown::kSphereMass");
  // A solid ball: I = 2/5 m r^2 about every axis.
  const btScalar inertia =
      2.0f / 5 * shown::kSphereMass * shown::kSphereRadius * shown::kSphereRadius;
  // Bullet stores the inverse inertia and inverts it again here, hence a tolerance. A ball of mass
  // 1 and radius 0.5 gives 2/5 * 1 * 0.25 = 0.1 on each axis.
  expectNear(sphereRigidBody->getLocalInertia(), btVector3(inertia, inertia, inertia), 1e-6f,
             shown::predicted("a solid ball's moment of inertia, 2/5 m r^2 about every axis",
                              "shown::kSphereMass, shown::kSphereRadius"));

  const btTransform& start = sphereRigidBody->getWorldTransform();
  EXPECT_EQ(start.getOrigin(), vectorOf(shown::kSphereStart))
      << shown::pinned("shown::kSphereStart");
  const btMatrix3x3 rotation = basisOf(shown::kSphereRotation);
  for (int r = 0; r < 3; ++r) {
    // Comparing matrix rows rather than quaternions avoids a false mismatch, since q and -q are
    // the same rotation.
    expectNear(start.getBasis()[r], rotation[r], 1e-6f, shown::pinned("shown::kSphereRotation"));
  }
}

TEST_F(Scene, BoxesHaveTheirSizesPosesAndNoMass) {
  for (const ExpectedBox& expected : kBoxes) {
    SCOPED_TRACE(expected.box.name);
    const std::string designed = shown::pinned(expected.entry);
    const btRigidBody* body = *expected.body;
    // Fatal, because the static_cast below is only valid for a box shape.
    ASSERT_EQ(body->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    const auto* shape = static_cast<const btBoxShape*>(body->getCollisionShape());
    // btBoxShape keeps the half extents less its margin; with the margin they are the
    // box's own.
    const btVector3 halfExtents = vectorOf(expected.box.size) / 2;
    expectNear(shape->getHalfExtentsWithMargin(), halfExtents, 1e-6f, designed);
    expectNear(shape->getHalfExtentsWithoutMargin() + btVector3(1, 1, 1) * shape->getMargin(),
               halfExtents, 1e-6f, designed);
    // With a margin of zero the two size checks above would be one and the same.
    EXPECT_GT(shape->getMargin(), 0);

    EXPECT_EQ(body->getWorldTransform().getOrigin(), vectorOf(expected.box.centre)) << designed;
    const btMatrix3x3& basis = body->getWorldTransform().getBasis();
    const btMatrix3x3 rotation = basisOf(expected.box.rotation);
    for (int r = 0; r < 3; ++r) expectNear(basis[r], rotation[r], 1e-6f, designed);
    // The expected basis comes from Bullet's own quaternion conversion, so agreeing with it does
    // not yet show that the result is a rotation.
    expectRotation(basis);

    // Bullet represents an immovable body by an inverse mass of zero, and a zero inverse inertia
    // reads back as zero.
    EXPECT_EQ(body->getInvMass(), 0);
    EXPECT_EQ(body->getLocalInertia(), btVector3(0, 0, 0));
    EXPECT_TRUE(body->isStaticObject());
  }
}

TEST_F(Scene, BodiesShareMaterialAndNeverSleep) {
  for (const btRigidBody* body : fourBodies()) {
    EXPECT_FLOAT_EQ(body->getFriction(), shown::kFriction) << shown::pinned("shown::kFriction");
    EXPECT_FLOAT_EQ(body->getRestitution(), shown::kRestitution)
        << shown::pinned("shown::kRestitution");
    // In this state Bullet never puts a body to sleep, however long it rests.
    EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);
  }
}

TEST_F(Scene, TriggerIsAnUnrotatedBoxWithoutContactResponse) {
  const std::string designed = shown::pinned("shown::kTrigger");
  const btCollisionShape* shape = trigger->getCollisionShape();
  ASSERT_EQ(shape->getShapeType(), BOX_SHAPE_PROXYTYPE);
  expectNear(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(),
             vectorOf(shown::kTrigger.size) / 2, 1e-6f, designed);
  EXPECT_EQ(trigger->getWorldTransform().getOrigin(), vectorOf(shown::kTrigger.centre)) << designed;
  const btMatrix3x3 rotation = basisOf(shown::kTrigger.rotation);
  for (int r = 0; r < 3; ++r) {
    // Exact, unlike the tilted boxes: an identity quaternion converts without rounding.
    EXPECT_EQ(trigger->getWorldTransform().getBasis()[r], rotation[r]) << designed;
  }
  // Exactly no-contact-response: the static flag of a new collision object is gone.
  EXPECT_EQ(trigger->getCollisionFlags(), btCollisionObject::CF_NO_CONTACT_RESPONSE);
  const btBroadphaseProxy* proxy = trigger->getBroadphaseHandle();
  // The proxy exists only once the object has been added to the world; stop here rather than
  // dereference null.
  ASSERT_NE(proxy, nullptr);
  // Group 1 is Bullet's default filter group and a mask of -1 has every bit set, so the trigger
  // accepts objects of any group, provided their own mask includes group 1.
  EXPECT_EQ(proxy->m_collisionFilterGroup, 1);
  EXPECT_EQ(proxy->m_collisionFilterMask, -1);
}

TEST_F(Scene, StaticObjectsKeepTheirStartPosesOverTenSeconds) {
  const std::vector<SceneBox> boxes = sceneBoxes();
  std::vector<btTransform> starts;
  // Stored by value, since a reference would follow the object and the comparison could never
  // fail.
  for (const SceneBox& box : boxes) starts.push_back(box.object->getWorldTransform());

  SceneRun run;
  while (run.ticks() < kTenSecondTicks) {
    run.tick();
    for (size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(boxes[i].name);
      // Fatal, so that a drifting box is reported once and not again on every later tick.
      ASSERT_EQ(boxes[i].object->getWorldTransform(), starts[i]) << "tick " << run.ticks();
      // Rigid bodies also hand out their pose through a motion state, which must agree; the
      // trigger upcasts to null and has none to check.
      if (const btRigidBody* body = btRigidBody::upcast(boxes[i].object)) {
        btTransform shown;
        body->getMotionState()->getWorldTransform(shown);
        ASSERT_EQ(shown, starts[i]) << "tick " << run.ticks();
      }
    }
  }
  // The sphere did move meanwhile, so the run was not a frozen world.
  EXPECT_GT(
      sphereRigidBody->getWorldTransform().getOrigin().distance(vectorOf(shown::kSphereStart)), 1)
      << shown::predicted("the sphere rolls off its platform within ten seconds",
                          "shown::kSphereStart, shown::kSecondPlatform");
}

TEST(SceneTeardown, CleanUpDeletesEverythingInitPhysicsCreated) {
  // Must come before initPhysics, or the scene's blocks go uncounted. The test uses no fixture,
  // because a fixture would already have built a scene by now.
  btAlignedAllocSetCustom(countedBulletAlloc, countedBulletFree);
  const long newBefore = liveNewBlocks();
  const long bulletBefore = liveBulletBlocks;
  initPhysics();
  const long newAfterInit = liveNewBlocks();
  // Without this check, a count that never moved would pass the comparison after cleanUp.
  EXPECT_GT(liveBulletBlocks, bulletBefore) << "Bullet's allocations went uncounted";
  cleanUp();
  EXPECT_EQ(liveBulletBlocks, bulletBefore);
  // A memory checker that replaces operator new itself bypasses the count; it then reports
  // leaks on its own.
  if (newAfterInit == newBefore) GTEST_SKIP() << "operator new is not counted here";
  EXPECT_EQ(liveNewBlocks(), newBefore);
}

TEST(SceneTeardown, CleanUpLeavesEveryPointerNullAndASecondCallDoesNothing) {
  initPhysics();
  cleanUp();
  // The array copies the pointers' values, so it has to be filled after cleanUp.
  const void* const pointers[] = {world,
                                  collisionConfiguration,
                                  dispatcher,
                                  overlappingPairCache,
                                  solver,
                                  sphereShape,
                                  sphereMotionState,
                                  sphereRigidBody,
                                  floorShape,
                                  floorMotionState,
                                  floorRigidBody,
                                  firstPlatformShape,
                                  firstPlatformMotionState,
                                  firstPlatformRigidBody,
                                  secondPlatformShape,
                                  secondPlatformMotionState,
                                  secondPlatformRigidBody,
                                  trigger,
                                  debugDrawer};
  for (std::size_t i = 0; i < std::size(pointers); ++i) {
    EXPECT_EQ(pointers[i], nullptr) << "pointer " << i << " of the list";
  }
  // Under memcheck or AddressSanitizer, a double delete here fails the test.
  cleanUp();
}

TEST(SceneTeardown, CleanUpWithoutInitPhysicsDoesNothing) {
  // This needs a process that never built a scene; ctest gives every test one.
  if (world != nullptr) GTEST_SKIP() << "a scene was built earlier in this process";
  cleanUp();
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(sphereRigidBody, nullptr);
  EXPECT_EQ(trigger, nullptr);
}

}  // namespace
