// Projects the world's points and boxes with GLU, which needs no GL context for it.
#include "window_projection.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <GL/glu.h>

#include <algorithm>
#include <limits>

// GLU also yields a window depth, but z only fills the parameter it requires and is dropped.
WindowPoint projectPoint(const View& view, const btVector3& point) {
  double x = 0, y = 0, z = 0;
  gluProject(point.x(), point.y(), point.z(), view.modelview.data(), view.projection.data(),
             view.viewport.data(), &x, &y, &z);
  return {x, y};
}

// Bullet's box is aligned to the world's axes, so for a rotated object the rectangle can be looser
// than the object's own outline.
WindowBounds projectedBounds(const View& view, const btCollisionObject& object) {
  btVector3 low, high;
  object.getCollisionShape()->getAabb(object.getWorldTransform(), low, high);
  constexpr double kFar = std::numeric_limits<double>::infinity();
  // Starts inside out, so the first corner replaces all four sides.
  WindowBounds bounds{kFar, kFar, -kFar, -kFar};
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of the index picks one axis's end: corner 5 (binary 101) takes high x, low y and
    // high z.
    const WindowPoint p = projectPoint(view, btVector3((corner & 1) != 0 ? high.x() : low.x(),
                                                       (corner & 2) != 0 ? high.y() : low.y(),
                                                       (corner & 4) != 0 ? high.z() : low.z()));
    bounds = {std::min(bounds.left, p.x), std::min(bounds.bottom, p.y), std::max(bounds.right, p.x),
              std::max(bounds.top, p.y)};
  }
  return bounds;
}
