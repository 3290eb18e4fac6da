// guide-data: runs the scene headless, writes what the figures of docs/how-it-works.md draw into
// DIR and rewrites the guide's marked numbers with what the run gives, saying which changed.
// Usage: guide-data DIR GUIDE
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "guide_facts.h"
#include "physics.h"
#include "scene_run.h"
#include "shell.h"

namespace {

// The outline of a box's section at z = 0, closed, in the scene's x-y plane where everything
// moves; its name at its centre goes into centres.
void writeOutline(std::ofstream& out, std::ofstream& centres, const char* name,
                  const btCollisionObject* box) {
  const btVector3& centre = box->getWorldTransform().getOrigin();
  centres << centre.x() << "," << centre.y() << "," << name << "\n";
  const auto* shape = static_cast<const btBoxShape*>(box->getCollisionShape());
  const btVector3 half = shape->getHalfExtentsWithMargin();
  out << "# " << name << "\n";
  for (const auto& [x, y] :
       {std::pair(-1.0f, -1.0f), {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}}) {
    const btVector3 corner = box->getWorldTransform() * btVector3(x * half.x(), y * half.y(), 0);
    out << corner.x() << "," << corner.y() << "\n";
  }
  out << "\n\n";
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR GUIDE\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const RunRecord run = recordRun();
  const std::vector<Fact> facts = guideFacts(run);

  std::ostringstream gnuplot;
  for (const Fact& fact : facts) {
    if (fact.value.find('\n') == std::string::npos)
      gnuplot << fact.name << " = " << fact.value << "\n";
  }

  std::ostringstream ticks;
  // change: the overlay change this tick made, numbered from 1; 0 for none.
  ticks << "# tick,time,substeps,remainder_ms,drawn_x,drawn_y,stepped_x,stepped_y,change\n";
  const std::vector<int> changes = overlayChanges(run);
  for (const TickRecord& t : run.ticks) {
    char row[256];
    std::snprintf(row, sizeof row, "%d,%.3f,%d,%.4f,%.5f,%.5f,%.5f,%.5f,", t.tick,
                  t.tick * static_cast<double>(tickSeconds), t.substeps, 1000 * t.remainder,
                  static_cast<double>(t.drawn.x()), static_cast<double>(t.drawn.y()),
                  static_cast<double>(t.stepped.x()), static_cast<double>(t.stepped.y()));
    const auto change = std::find(changes.begin(), changes.end(), t.tick);
    ticks << row << (change == changes.end() ? 0 : change - changes.begin() + 1) << "\n";
  }

  resetScene();
  {
    std::ofstream boxes(dir + "/boxes.dat");
    std::ofstream centres(dir + "/centres.csv");
    writeOutline(boxes, centres, "floor", floorRigidBody);
    writeOutline(boxes, centres, "first platform", firstPlatformRigidBody);
    writeOutline(boxes, centres, "second platform", secondPlatformRigidBody);
    writeOutline(boxes, centres, "trigger", trigger);
  }
  endScene();

  std::ifstream in(argv[2], std::ios::binary);
  const std::string guide{std::istreambuf_iterator<char>(in), {}};
  if (!in || !writeFile(dir + "/facts.gp", gnuplot.str()) ||
      !writeFile(dir + "/ticks.csv", ticks.str())) {
    std::fprintf(stderr, "guide-data: cannot read %s or write into %s\n", argv[2], argv[1]);
    return 1;
  }
  for (const Mark& mark : marksIn(guide)) {
    for (const Fact& fact : facts) {
      if (fact.name == mark.name && fact.value != mark.value) {
        std::printf("%s:%d: %s was %s\n", argv[2], mark.line, mark.name.c_str(),
                    mark.value.c_str());
      }
    }
  }
  return writeFile(argv[2], withFacts(guide, facts)) ? 0 : 1;
}
