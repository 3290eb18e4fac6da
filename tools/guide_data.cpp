// guide-data: runs the scene headless, as built and as each of the guide's experiments changes
// it, writes what the figures of docs/how-it-works.md draw into DIR and rewrites the guide's
// marked facts with what the runs give, saying which changed. A mark whose fact no run gives
// any more is named with its line, and the tool then fails: its sentence needs rewriting.
// Usage: guide-data DIR GUIDE
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "guide_facts.h"
#include "run_record.h"
#include "shell.h"

namespace {

// The outline of a box's section through its centre, closed: at z = 0 seen from the side (x-y),
// at y = its centre seen from above (x-z).
std::string outline(const ObjectRecord& box, bool fromAbove) {
  std::ostringstream out;
  out << "# " << box.name << "\n";
  const btVector3& half = box.halfExtents;
  for (const auto& [a, b] :
       {std::pair(-1.0f, -1.0f), {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}}) {
    const btVector3 corner = box.pose * (fromAbove ? btVector3(a * half.x(), 0, b * half.z())
                                                   : btVector3(a * half.x(), b * half.y(), 0));
    out << corner.x() << "," << (fromAbove ? corner.z() : corner.y()) << "\n";
  }
  return out.str() + "\n\n";
}

// The boxes of a run, side and top views, in the order floor, platforms, trigger (gnuplot's
// indexes 0 to 3 and 4 to 7), and a label per object at its centre.
std::string boxes(const RunRecord& run) {
  std::string side;
  std::string above;
  for (const ObjectRecord& object : run.objects) {
    if (!object.isBox) continue;
    side += outline(object, false);
    above += outline(object, true);
  }
  return side + above;
}

// Each object as gnuplot variables: its centre, its name and a line of what Bullet was given
// for it, numbered from 1 in the order the world holds them; objects, their count.
std::string objectVariables(const RunRecord& run) {
  std::ostringstream out;
  int number = 0;
  for (const ObjectRecord& object : run.objects) {
    const std::string n = std::to_string(++number);
    const btVector3& o = object.pose.getOrigin();
    const btVector3& h = object.halfExtents;
    out << "objectX" << n << " = " << o.x() << "\nobjectY" << n << " = " << o.y() << "\nobjectZ"
        << n << " = " << o.z() << "\nobjectName" << n << " = \"" << object.name << "\"\n";
    out << "objectText" << n << " = \"";
    if (object.isBox) {
      out << "btBoxShape, half extents (" << h.x() << ", " << h.y() << ", " << h.z() << ")";
    } else {
      out << "btSphereShape, radius " << h.x();
    }
    out << ", centre (" << o.x() << ", " << o.y() << ", " << o.z() << "), ";
    if (object.isBox && tiltDegrees(object) != 0) {
      char tilt[64];
      std::snprintf(tilt, sizeof tilt, "tilted %.2f° about z, ", tiltDegrees(object));
      out << tilt;
    }
    if (!object.respondsToContact) {
      out << "a collision object without contact response";
    } else {
      out << "mass " << object.mass << (object.mass == 0 ? " (static)" : "") << ", friction "
          << object.friction << ", restitution " << object.restitution;
    }
    out << "\"\n";
  }
  out << "objects = " << number << "\n";
  return out.str();
}

// The run tick by tick; change: the overlay change this tick made, numbered from 1; 0 for none.
std::string ticks(const RunRecord& run) {
  std::string out =
      "# tick,time,substeps,remainder_ms,drawn_x,drawn_y,stepped_x,stepped_y,change,impulse\n";
  const std::vector<int> changes = overlayChanges(run);
  for (const TickRecord& t : run.ticks) {
    char row[256];
    const auto change = std::find(changes.begin(), changes.end(), t.tick);
    std::snprintf(row, sizeof row, "%d,%.3f,%d,%.4f,%.5f,%.5f,%.5f,%.5f,%d,%.4f\n", t.tick,
                  t.tick * static_cast<double>(tickSeconds), t.substeps, 1000 * t.remainder,
                  static_cast<double>(t.drawn.x()), static_cast<double>(t.drawn.y()),
                  static_cast<double>(t.stepped.x()), static_cast<double>(t.stepped.y()),
                  change == changes.end() ? 0 : static_cast<int>(change - changes.begin()) + 1,
                  t.mostImpulse);
    out += row;
  }
  return out;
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
  const std::string guidePath = argv[2];
  const RunRecord run = recordRun();
  std::vector<RunRecord> experimentRuns;
  for (const Experiment& experiment : experiments()) {
    experimentRuns.push_back(recordRun(experiment.change));
  }
  const std::vector<Fact> facts = guideFacts(run, experimentRuns);

  std::ostringstream gnuplot;
  for (const Fact& fact : facts) {
    if (fact.value.find('\n') == std::string::npos)
      gnuplot << fact.name << " = " << fact.value << "\n";
  }
  bool written = writeFile(dir + "/facts.gp", gnuplot.str()) &&
                 writeFile(dir + "/ticks.csv", ticks(run)) &&
                 writeFile(dir + "/boxes.dat", boxes(run)) &&
                 writeFile(dir + "/objects.gp", objectVariables(run));
  for (size_t i = 0; i < experimentRuns.size(); ++i) {
    const std::string name = dir + "/" + experiments()[i].name;
    written = written && writeFile(name + "-ticks.csv", ticks(experimentRuns[i])) &&
              writeFile(name + "-boxes.dat", boxes(experimentRuns[i]));
  }

  std::ifstream in(guidePath, std::ios::binary);
  const std::string guide{std::istreambuf_iterator<char>(in), {}};
  if (!in || !written) {
    std::fprintf(stderr, "guide-data: cannot read %s or write into %s\n", argv[2], argv[1]);
    return 1;
  }
  int unknown = 0;
  for (const Mark& mark : marksIn(guide)) {
    const auto fact = std::find_if(facts.begin(), facts.end(),
                                   [&](const Fact& f) { return f.name == mark.name; });
    if (fact == facts.end()) {
      std::fprintf(stderr,
                   "%s:%d: %s: the runs give no such fact any more (the scene or its run has "
                   "changed); rewrite the sentence around it, then run scripts/pictures again\n",
                   argv[2], mark.line, mark.name.c_str());
      ++unknown;
    } else if (fact->value != mark.value) {
      std::printf("%s:%d: %s was %s\n", argv[2], mark.line, mark.name.c_str(), mark.value.c_str());
    }
  }
  if (!writeFile(guidePath, withFacts(guide, facts))) return 1;
  return unknown == 0 ? 0 : 1;
}
