// What docs/how-it-works.md quotes from a run of the scene: the run recorded tick by tick
// through the scene helpers, the guide's facts taken from it, and the guide's marks for them.
#pragma once

#include <btBulletDynamicsCommon.h>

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
  std::string text;    // the overlay line
  int manifolds;       // the dispatcher's manifolds, and those of them with a point
  int touchingManifolds;
  int mostPoints;  // the largest point count of a manifold
  int mostManifoldsOfAPair;
};

// A pair of objects that began or ended touching on a tick, as the contact check saw it.
struct PairChange {
  int tick;
  std::string pair;  // the objects' names, "sphere and floor"
  bool began;
};

struct RunRecord {
  std::vector<TickRecord> ticks;  // the start and every tick of ten simulated seconds
  std::vector<PairChange> pairChanges;
};

// Steps a fresh scene as the program's timer does and records it; leaves no scene behind.
RunRecord recordRun();

// The overlay's changes: the ticks on which the text differs from the tick before.
std::vector<int> overlayChanges(const RunRecord& run);

// The tick of the frame the guide's strip and the screenshot show: the sphere nearest the
// trigger's centre while the overlay reads the trigger's text.
int shownTick(const RunRecord& run);

// One fact the guide quotes, by name, as the guide writes it: a number, or a block of lines.
struct Fact {
  std::string name;
  std::string value;
};
std::vector<Fact> guideFacts(const RunRecord& run);

// A quoted fact in the guide's text: a number right after <!--name-->, or the lines between
// <!--begin name--> and <!--end name-->. line counts from 1.
struct Mark {
  std::string name;
  std::string value;
  int line;
  size_t offset;  // of the value in the text
};
std::vector<Mark> marksIn(const std::string& text);

// The text with every mark's value replaced by its fact's; marks of unknown names stay.
std::string withFacts(const std::string& text, const std::vector<Fact>& facts);
