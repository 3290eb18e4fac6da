// Where a frame's matrices put points and boxes of the world in its window, as GLU computes it.
#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <LinearMath/btVector3.h>

#include <array>

// A frame's matrices and viewport, as GL's glGet calls give them.
struct View {
  std::array<double, 16> modelview;
  std::array<double, 16> projection;
  std::array<int, 4> viewport;
};

// Where a point of the world lands, as gluProject gives it: GL window coordinates, fractional,
// from the lower-left corner.
struct WindowPoint {
  double x;
  double y;
};
WindowPoint projectPoint(const View& view, const btVector3& point);

// The smallest window rectangle that holds an object's bounding box (Bullet's, in its world
// transform) as the view projects it: the extremes of its eight corners. A box's projection
// lies inside its corners' as long as the box lies in front of the camera.
struct WindowBounds {
  double left;
  double bottom;
  double right;
  double top;
};
WindowBounds projectedBounds(const View& view, const btCollisionObject& object);
