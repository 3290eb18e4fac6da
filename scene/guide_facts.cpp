// Records the run docs/how-it-works.md tells of and reads and rewrites the guide's marks.
#include "guide_facts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "physics.h"
#include "render.h"
#include "scene_run.h"
#include "shell.h"

namespace {

// Bullet keeps the time it was handed but has not stepped yet in a protected member, which a
// derived class may name; the pointer to it then reads any world's.
struct UnsteppedTime : btDiscreteDynamicsWorld {
  // The member pointer's type names the base class that declares the member, so w need not be an
  // UnsteppedTime and no cast is needed.
  static btScalar of(const btDiscreteDynamicsWorld& w) { return w.*(&UnsteppedTime::m_localTime); }
};

// Matches by address against the scene's current objects, so it has to be called while the scene
// that owns the object is still alive.
std::string objectName(const void* object) {
  if (object == sphereRigidBody) return "sphere";
  if (object == floorRigidBody) return "floor";
  if (object == firstPlatformRigidBody) return "first platform";
  if (object == secondPlatformRigidBody) return "second platform";
  if (object == trigger) return "trigger";
  return "?";
}

// The fixed order gives a pair the same text in every run, which guideFacts relies on when it
// looks for "sphere and floor". A pair without the sphere stays in address order.
std::string pairName(const BodyPair& pair) {
  std::string lower = objectName(pair.lower);
  std::string higher = objectName(pair.higher);
  // The sphere first, whichever address is lower.
  if (higher == "sphere") std::swap(lower, higher);
  return lower + " and " + higher;
}

// Reads the scene's globals as they stand, so it must be called right after the tick it describes,
// before the next one changes them. The loop over the manifolds fills in the counts that start at
// 0.
TickRecord recordTick(int tick, int substeps) {
  TickRecord record{tick,
                    substeps,
                    UnsteppedTime::of(*world),
                    drawnSpherePose().getOrigin(),
                    sphereRigidBody->getWorldTransform().getOrigin(),
                    sphereRigidBody->getLinearVelocity(),
                    outputText,
                    dispatcher->getNumManifolds(),
                    0,
                    0,
                    0};
  // Counts manifolds per pair of bodies, whichever body a manifold names first: one for (A, B) and
  // one for (B, A) make 2 under a single key.
  std::map<std::pair<const void*, const void*>, int> manifoldsOfPair;
  for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
    const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
    // Bullet can keep a manifold for two bodies whose bounding boxes overlap though the shapes
    // have no contact point, so those touching are counted apart from the total.
    if (manifold->getNumContacts() > 0) ++record.touchingManifolds;
    record.mostPoints = std::max(record.mostPoints, manifold->getNumContacts());
    const void* a = manifold->getBody0();
    const void* b = manifold->getBody1();
    // std::less orders pointers to unrelated objects consistently, which the built-in < does not
    // promise.
    const int count =
        ++manifoldsOfPair[std::less<const void*>()(a, b) ? std::pair(a, b) : std::pair(b, a)];
    record.mostManifoldsOfAPair = std::max(record.mostManifoldsOfAPair, count);
  }
  return record;
}

std::string fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string whole(long value) { return std::to_string(value); }

// As short as the value allows: 50, 0.1.
std::string shortest(float value) {
  // %g keeps six significant digits and drops trailing zeros, so the float 0.1 prints as 0.1
  // although its value as a double is slightly larger.
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string seconds(int tick) { return fixed(tick * static_cast<double>(tickSeconds), 3); }

// The ticks that ran no substep.
std::vector<int> idleTicks(const RunRecord& run) {
  std::vector<int> idle;
  for (const TickRecord& record : run.ticks) {
    // Record 0 is the state before the first tick; it has no substeps either but is not an idle
    // tick.
    if (record.tick > 0 && record.substeps == 0) idle.push_back(record.tick);
  }
  return idle;
}

// The table of every change of the tracked pairs, a row per tick, with the overlay after it;
// a changed line in bold, numbered as the run's figure numbers it.
std::string contactTable(const RunRecord& run) {
  const std::vector<int> changes = overlayChanges(run);
  std::string table =
      "| Tick | Time (s) | Pairs that began (+) or ended (−) touching | Overlay after the tick |\n"
      "|---:|---:|---|---|\n";
  // Relies on pairChanges being in tick order, as recordRun appends them. The inner loop takes
  // every change of one tick and at least one, so the outer loop advances without a step of its
  // own.
  for (auto change = run.pairChanges.begin(); change != run.pairChanges.end();) {
    const int tick = change->tick;
    std::string pairs;
    for (; change != run.pairChanges.end() && change->tick == tick; ++change) {
      pairs += pairs.empty() ? "" : ", ";
      pairs += change->began ? "+ " : "− ";
      pairs += change->pair;
    }
    // The tick serves as an index because recordRun stores record 0 first and then one record per
    // tick.
    const std::string& text = run.ticks[tick].text;
    const std::string overlay = text.empty() ? "(empty)" : text;
    // A row is bold only when its tick is among the overlay changes; its place there plus one is
    // the number, so the first change shows (1). Rows come from pair changes alone, so an overlay
    // change without one gets no row.
    const auto number = std::find(changes.begin(), changes.end(), tick);
    for (const std::string& cell : {whole(tick), seconds(tick), pairs}) table += "| " + cell + " ";
    if (number == changes.end()) {
      table += "| " + overlay + " |\n";
    } else {
      table += "| **" + overlay + "** (";
      table += whole(std::distance(changes.begin(), number) + 1) + ") |\n";
    }
  }
  return table;
}

}  // namespace

// Plays a fresh scene for ten seconds of ticks, recording the state after each, and finds the pair
// changes by comparing each tick's touching pairs with those of the tick before.
RunRecord recordRun() {
  RunRecord run;
  resetScene();
  {
    // The inner block ends this object's life before endScene is called.
    SceneRun scene;
    run.ticks.push_back(recordTick(0, 0));
    std::set<BodyPair> before;
    while (scene.ticks() < kTenSecondTicks) {
      // The list of substeps grows over the whole run, so the difference in its size is this
      // tick's share: 7 before and 8 after means one substep.
      const size_t substeps = scene.substeps().size();
      scene.tick();
      run.ticks.push_back(
          recordTick(scene.ticks(), static_cast<int>(scene.substeps().size() - substeps)));
      // Pairs present now but not before have begun; the next loop finds those that ended. Within
      // a tick the beginnings therefore come first, an order the contact table keeps.
      for (const BodyPair& pair : pairsLastUpdate) {
        if (before.count(pair) == 0)
          run.pairChanges.push_back({scene.ticks(), pairName(pair), true});
      }
      for (const BodyPair& pair : before) {
        if (pairsLastUpdate.count(pair) == 0) {
          run.pairChanges.push_back({scene.ticks(), pairName(pair), false});
        }
      }
      // The set starts empty, so pairs touching after the first tick are recorded as beginning
      // there.
      before = pairsLastUpdate;
    }
  }
  endScene();
  return run;
}

// Compares each record with the one before, so the text at tick 0 is not itself a change. Texts
// "", "", A, A, B at ticks 0 to 4 give 2 and 4.
std::vector<int> overlayChanges(const RunRecord& run) {
  std::vector<int> changes;
  for (size_t i = 1; i < run.ticks.size(); ++i) {
    if (run.ticks[i].text != run.ticks[i - 1].text) changes.push_back(run.ticks[i].tick);
  }
  return changes;
}

// Builds and ends a scene of its own just to read the trigger's centre, so no other scene may be
// in use when it is called. Returns 0 if the overlay never showed the trigger's text.
int shownTick(const RunRecord& run) {
  resetScene();
  const btVector3 centre = trigger->getWorldTransform().getOrigin();
  endScene();
  int shown = 0;
  for (const TickRecord& record : run.ticks) {
    // Distance is taken from the drawn position, not the stepped one. A tick replaces the choice
    // only when strictly nearer, so the earliest of equals stays.
    if (record.text == triggerCollisionText &&
        (shown == 0 || record.drawn.distance(centre) < run.ticks[shown].drawn.distance(centre))) {
      shown = record.tick;
    }
  }
  return shown;
}

// Turns the run into named texts that withFacts matches to the guide's marks. Ticks 1 to 3 are
// read by index, so the run needs at least four records.
std::vector<Fact> guideFacts(const RunRecord& run) {
  const double substep = substepSeconds;
  std::vector<Fact> facts{
      {"tickMs", whole(tickMilliseconds)},
      {"tickSeconds", fixed(tickSeconds, 3)},
      {"substepMs", fixed(1000 * substep, 2)},
      {"maxSubsteps", whole(maxSubsteps)},
      {"ticksPerSecond", fixed(1000.0 / tickMilliseconds, 1)},
      {"remainder1Ms", fixed(1000 * run.ticks[1].remainder, 2)},
      {"remainder2Ms", fixed(1000 * run.ticks[2].remainder, 2)},
      {"shortfallMs", fixed(1000 * (run.ticks[2].remainder - run.ticks[3].remainder), 2)},
      {"tenSecondTicks", whole(kTenSecondTicks)},
      {"cameraFov", shortest(camera.fovY)},
  };
  for (int axis = 0; axis < 3; ++axis) {
    const std::string name(1, "XYZ"[axis]);
    facts.push_back({"cameraEye" + name, shortest(camera.eye[axis])});
    facts.push_back({"cameraCentre" + name, shortest(camera.centre[axis])});
  }

  const std::vector<int> idle = idleTicks(run);
  facts.push_back({"idleTicks", whole(static_cast<long>(idle.size()))});
  // Facts are numbered from 1, and a run with fewer than three idle ticks simply has fewer of
  // them.
  for (size_t i = 0; i < 3 && i < idle.size(); ++i) {
    facts.push_back({"idleTick" + whole(static_cast<long>(i) + 1), whole(idle[i])});
  }
  // Taken from the second and third idle ticks: 30 and 55 would give 25. The gap after the first
  // is not used.
  if (idle.size() >= 3) facts.push_back({"idlePeriod", whole(idle[2] - idle[1])});

  double lagMax = 0;
  double lagMin = substep;
  // The lag is what the remainder lacks of a whole substep: a remainder of a quarter substep gives
  // a lag of three quarters. Tick 0 is left out because nothing has been stepped yet.
  for (size_t i = 1; i < run.ticks.size(); ++i) {
    lagMax = std::max(lagMax, substep - run.ticks[i].remainder);
    lagMin = std::min(lagMin, substep - run.ticks[i].remainder);
  }
  facts.push_back({"lagMaxMs", fixed(1000 * lagMax, 2)});
  facts.push_back({"lagMinMs", fixed(1000 * lagMin, 2)});

  const std::vector<int> changes = overlayChanges(run);
  facts.push_back({"overlayChanges", whole(static_cast<long>(changes.size()))});
  // These numbers are the ones the contact table puts in brackets, since both count the same list
  // from 1.
  for (size_t i = 0; i < changes.size(); ++i) {
    const std::string number = whole(static_cast<long>(i) + 1);
    facts.push_back({"overlay" + number + "Tick", whole(changes[i])});
    facts.push_back({"overlay" + number + "Time", seconds(changes[i])});
  }
  facts.push_back({"contactTable", contactTable(run)});

  // The figure of drawn against stepped heights: the idle tick before the sphere first enters
  // the trigger, with six ticks either side.
  const auto firstTrigger = std::find_if(run.ticks.begin(), run.ticks.end(), [](const auto& t) {
    return t.text == triggerCollisionText;
  });
  int interpolationTick = 0;
  for (int tick : idle) {
    // Idle ticks ascend, so the last assignment wins: with idle ticks 25, 50 and 75 and the
    // trigger's text first at 60, the result is 50. It stays 0 if none comes earlier.
    if (firstTrigger != run.ticks.end() && tick < firstTrigger->tick) interpolationTick = tick;
  }
  // The window is cut to the recorded ticks and leaves out tick 0: 50 gives 44 to 56, while 3
  // gives 1 to 9.
  const int first = std::max(1, interpolationTick - 6);
  const int last = std::min(kTenSecondTicks, interpolationTick + 6);
  double gap = 0;
  for (int tick = first; tick <= last; ++tick) {
    gap = std::max(
        gap, static_cast<double>(btFabs(run.ticks[tick].drawn.y() - run.ticks[tick].stepped.y())));
  }
  facts.push_back({"interpolationTick", whole(interpolationTick)});
  facts.push_back({"interpolationFirst", whole(first)});
  facts.push_back({"interpolationLast", whole(last)});
  // Negated so that a falling sphere has a positive speed.
  facts.push_back({"interpolationSpeed", fixed(-run.ticks[interpolationTick].velocity.y(), 2)});
  facts.push_back({"interpolationGapCm", fixed(100 * gap, 1)});

  int mostManifolds = 0;
  int mostPoints = 0;
  int mostManifoldsOfAPair = 0;
  int emptyManifoldTicks = 0;
  for (const TickRecord& record : run.ticks) {
    mostManifolds = std::max(mostManifolds, record.manifolds);
    mostPoints = std::max(mostPoints, record.mostPoints);
    mostManifoldsOfAPair = std::max(mostManifoldsOfAPair, record.mostManifoldsOfAPair);
    // Counts ticks on which at least one manifold held no contact point.
    if (record.touchingManifolds < record.manifolds) ++emptyManifoldTicks;
  }
  facts.push_back({"mostManifolds", whole(mostManifolds)});
  facts.push_back({"mostPoints", whole(mostPoints)});
  facts.push_back({"mostManifoldsOfAPair", whole(mostManifoldsOfAPair)});
  facts.push_back({"emptyManifoldTicks", whole(emptyManifoldTicks)});

  // Must come before the reset below, because shownTick resets and ends the scene itself.
  const int shown = shownTick(run);
  facts.push_back({"shownTick", whole(shown)});
  facts.push_back({"shownTime", seconds(shown)});

  // The scene's sizes as its objects have them, read from a fresh scene.
  resetScene();
  btVector3 low;
  btVector3 high;
  // The box is in world coordinates, so its upper x equals half the width only while the trigger
  // is centred on x = 0; the same holds for the floor below.
  trigger->getCollisionShape()->getAabb(trigger->getWorldTransform(), low, high);
  facts.push_back({"triggerBottom", fixed(low.y(), 2)});
  facts.push_back({"triggerTop", fixed(high.y(), 2)});
  facts.push_back({"triggerHalfWidth", fixed(high.x(), 2)});
  floorShape->getAabb(floorRigidBody->getWorldTransform(), low, high);
  // The height of the sphere's centre when it rests on the floor: the floor's top plus the radius.
  facts.push_back({"restHeight", fixed(high.y() + sphereShape->getRadius(), 2)});
  facts.push_back({"floorHalfWidth", fixed(high.x(), 2)});
  facts.push_back({"sphereRadius", fixed(sphereShape->getRadius(), 2)});
  endScene();
  // Searches backwards for the last time the sphere left the floor, passing over earlier bounces.
  // Without one the two facts are not added, and withFacts leaves their marks as they are.
  const auto leftFloor = std::find_if(
      run.pairChanges.rbegin(), run.pairChanges.rend(),
      [](const PairChange& change) { return !change.began && change.pair == "sphere and floor"; });
  if (leftFloor != run.pairChanges.rend()) {
    facts.push_back({"leftFloorTick", whole(leftFloor->tick)});
    facts.push_back({"leftFloorTime", seconds(leftFloor->tick)});
  }
  return facts;
}

// Collects numbers and blocks in two passes, then sorts them by position. Each mark's offset and
// value cover only the replaceable text, not the comments around it.
std::vector<Mark> marksIn(const std::string& text) {
  const auto lineAt = [&](size_t offset) {
    return static_cast<int>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) +
           1;
  };
  std::vector<Mark> marks;
  // Numbers: <!--name--> and digits, perhaps signed, perhaps with a fraction.
  const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  // The casts are needed because text may hold bytes beyond ASCII, such as the table's minus
  // signs, and the cctype functions are undefined for negative char values.
  const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = text.find("<!--"); at != std::string::npos; at = text.find("<!--", at + 1)) {
    size_t nameEnd = at + 4;
    while (nameEnd < text.size() && isName(text[nameEnd])) ++nameEnd;
    // Also passes over block marks: in <!--begin name--> the name would end at the space, where no
    // --> follows.
    if (nameEnd == at + 4 || text.compare(nameEnd, 3, "-->") != 0) continue;
    const size_t offset = nameEnd + 3;
    size_t end = offset;
    if (end < text.size() && text[end] == '-') ++end;
    const size_t digits = end;
    while (end < text.size() && isDigit(text[end])) ++end;
    if (end == digits) continue;
    // A point belongs to the number only if a digit follows, so 3.25 is read whole but a 3 that
    // ends a sentence leaves its full stop alone.
    if (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1])) {
      for (++end; end < text.size() && isDigit(text[end]);) ++end;
    }
    marks.push_back({text.substr(at + 4, nameEnd - at - 4), text.substr(offset, end - offset),
                     lineAt(offset), offset});
  }
  // Blocks: <!--begin name-->, its lines, <!--end name-->.
  const std::string begin = "<!--begin ";
  for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
    const size_t nameEnd = text.find("-->\n", at);
    if (nameEnd == std::string::npos) break;
    const std::string name = text.substr(at + begin.size(), nameEnd - at - begin.size());
    const size_t offset = nameEnd + 4;
    // The value runs up to the end mark and so includes the last line break; contactTable ends
    // with one too, which keeps the end mark on a line of its own.
    const size_t end = text.find("<!--end " + name + "-->", offset);
    if (end == std::string::npos) continue;
    marks.push_back({name, text.substr(offset, end - offset), lineAt(offset), offset});
  }
  // withFacts depends on this order when it replaces from the end.
  std::sort(marks.begin(), marks.end(),
            [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
  return marks;
}

std::string withFacts(const std::string& text, const std::vector<Fact>& facts) {
  std::string result = text;
  const std::vector<Mark> marks = marksIn(text);
  // From the end, so that each offset still holds when its value is replaced.
  for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
    const auto fact = std::find_if(facts.begin(), facts.end(),
                                   [&](const Fact& f) { return f.name == mark->name; });
    // A mark without a fact of its name keeps its old value. The new text may differ in length:
    // putting 12 for 7 shifts only what comes after it, which is already done.
    if (fact != facts.end()) result.replace(mark->offset, mark->value.size(), fact->value);
  }
  return result;
}
