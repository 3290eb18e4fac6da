// The facts docs/how-it-works.md quotes from runs of the scene, and its marks for them.
#include "guide_facts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "physics.h"
#include "render.h"
#include "scene_run.h"
#include "shell.h"

namespace {

std::string fixed(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string whole(long value) { return std::to_string(value); }

// As short as the value allows: 50, 0.1.
std::string shortest(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string seconds(int tick) { return fixed(tick * static_cast<double>(tickSeconds), 3); }

// The ticks that ran no substep.
std::vector<int> idleTicks(const RunRecord& run) {
  std::vector<int> idle;
  for (const TickRecord& record : run.ticks) {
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
  for (auto change = run.pairChanges.begin(); change != run.pairChanges.end();) {
    const int tick = change->tick;
    std::string pairs;
    for (; change != run.pairChanges.end() && change->tick == tick; ++change) {
      pairs += pairs.empty() ? "" : ", ";
      pairs += change->began ? "+ " : "− ";
      pairs += change->pair;
    }
    const std::string& text = run.ticks[tick].text;
    const std::string overlay = text.empty() ? "(empty)" : text;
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

// The ticks on which a pair began or ended, in order, with the pairs of each.
struct Contact {
  std::string box;  // what the sphere touched: "floor", "trigger", ...
  int began;
  int ended;  // 0 while it lasts at the end of the run
};

std::vector<Contact> contactsOf(const RunRecord& run) {
  std::vector<Contact> contacts;
  for (size_t i = 0; i < run.pairChanges.size(); ++i) {
    const PairChange& change = run.pairChanges[i];
    if (!change.began) continue;
    const auto end = std::find_if(
        run.pairChanges.begin() + static_cast<std::ptrdiff_t>(i) + 1, run.pairChanges.end(),
        [&](const PairChange& later) { return !later.began && later.pair == change.pair; });
    contacts.push_back({change.pair.substr(std::string("sphere and ").size()), change.tick,
                        end == run.pairChanges.end() ? 0 : end->tick});
  }
  return contacts;
}

// A touch this short is a bounce: the sphere is in contact for at most this many ticks.
constexpr int kBounceTicks = 3;

bool isBounce(const Contact& contact) {
  return contact.ended != 0 && contact.ended - contact.began <= kBounceTicks;
}

// Whether the sphere rolls at the tick: its surface at the contact moves with it, so its
// speed is its spin times its radius, within a tenth.
bool rolls(const TickRecord& tick, double radius) {
  const double speed = tick.velocity.length();
  return speed > 0 && std::fabs(tick.spin.length() * radius - speed) < 0.1 * speed;
}

// What a person watching the window sees the sphere do, one line a tick on which a contact
// began or ended: a touch of a box that ends within kBounceTicks is told as a bounce, a longer
// one as a landing and a leaving; the overlay's changes are told where they happen.
std::string story(const RunRecord& run) {
  const std::vector<Contact> contacts = contactsOf(run);
  const std::vector<int> changes = overlayChanges(run);
  const double radius = objectOf(run, "sphere").halfExtents.x();
  const ObjectRecord floor = objectOf(run, "floor");
  const double floorTop = floor.pose.getOrigin().y() + floor.halfExtents.y();
  std::map<int, std::vector<std::string>> told;
  for (const Contact& contact : contacts) {
    const std::string the = "the " + contact.box;
    if (contact.box == "trigger") {
      told[contact.began].push_back("enters the trigger box");
      if (contact.ended != 0) told[contact.ended].push_back("leaves the trigger box");
    } else if (isBounce(contact)) {
      told[contact.began].push_back("bounces off " + the + " (touching it until tick " +
                                    whole(contact.ended) + ")");
      // Its end is told apart only where it changes the overlay.
      if (std::find(changes.begin(), changes.end(), contact.ended) != changes.end()) {
        told[contact.ended].push_back("comes off " + the);
      }
    } else {
      told[contact.began].push_back(contact.began <= 2 ? "rests on " + the + ", where it starts"
                                                       : "lands on " + the);
      if (contact.ended == 0) continue;
      const TickRecord& end = run.ticks[static_cast<size_t>(contact.ended)];
      const TickRecord& midway = run.ticks[static_cast<size_t>(contact.began + contact.ended) / 2];
      const bool down = end.drawn.y() < run.ticks[static_cast<size_t>(contact.began)].drawn.y();
      const bool fallsOff = contact.box == "floor" && run.ticks.back().drawn.y() < floorTop;
      told[contact.ended].push_back(std::string(rolls(midway, radius) ? "rolls" : "slides") +
                                    (fallsOff
                                         ? " off the floor's edge and falls for ever"
                                         : (down ? " down " : " along ") + the + " and leaves it"));
    }
  }
  std::string text;
  if (contacts.empty() || contacts.front().began > 2) {
    text += "- At the start it touches nothing, and falls.\n";
  }
  for (const auto& [tick, events] : told) {
    std::string line = "- Tick " + whole(tick) + " (" + seconds(tick) + " s): it ";
    for (size_t i = 0; i < events.size(); ++i) {
      line += (i == 0 ? "" : " and, on the same tick, ") + events[i];
    }
    const auto change = std::find(changes.begin(), changes.end(), tick);
    if (change != changes.end()) {
      line += "; the overlay reads \"" + run.ticks[static_cast<size_t>(tick)].text + "\" (change " +
              whole(std::distance(changes.begin(), change) + 1) + ")";
    }
    text += line + ".\n";
  }
  const std::string& last = run.ticks.back().text;
  text += "- In all the overlay changes " + whole(static_cast<long>(changes.size())) +
          (changes.size() == 1 ? " time" : " times") +
          (last.empty() ? " and stays empty" : " and keeps its last text, \"" + last + "\"") +
          ".\n";
  return text;
}

// The first bounce on the floor: the sphere's downward speed as the substep that finds the
// contact begins (the tick before's, plus one substep of gravity) and its fastest rise while it
// touches the floor and just after.
struct Bounce {
  double in;
  double out;
};
std::optional<Bounce> firstFloorBounce(const RunRecord& run) {
  const std::vector<Contact> contacts = contactsOf(run);
  const auto floor = std::find_if(contacts.begin(), contacts.end(),
                                  [](const Contact& contact) { return contact.box == "floor"; });
  if (floor == contacts.end()) return std::nullopt;
  const size_t tick = static_cast<size_t>(floor->began);
  const double in = -(run.ticks[tick - 1].velocity.y() + run.gravity.y() * substepSeconds);
  double out = 0;
  for (size_t later = tick; later < std::min(run.ticks.size(), tick + kBounceTicks + 2); ++later) {
    out = std::max(out, static_cast<double>(run.ticks[later].velocity.y()));
  }
  return Bounce{in, out};
}

// The facts of the scene's objects as the run began, named by the object in lower camel case.
void addObjectFacts(const RunRecord& run, std::vector<Fact>& facts) {
  for (const ObjectRecord& object : run.objects) {
    std::string name;
    bool capital = false;
    for (const char c : object.name) {
      if (c == ' ') {
        capital = true;
        continue;
      }
      name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      capital = false;
    }
    const btVector3& origin = object.pose.getOrigin();
    for (int axis = 0; axis < 3; ++axis) {
      const auto named = [&](const char* quantity) { return name + quantity + "XYZ"[axis]; };
      facts.push_back({named("Pos"), shortest(static_cast<float>(origin[axis]))});
      facts.push_back({named("Half"), shortest(static_cast<float>(object.halfExtents[axis]))});
      facts.push_back({named("Size"), shortest(2 * static_cast<float>(object.halfExtents[axis]))});
    }
    facts.push_back({name + "Mass", shortest(static_cast<float>(object.mass))});
    facts.push_back({name + "Friction", shortest(static_cast<float>(object.friction))});
    facts.push_back({name + "Restitution", shortest(static_cast<float>(object.restitution))});
    if (object.isBox) {
      facts.push_back({name + "Tilt", fixed(std::fabs(tiltDegrees(object)), 2)});
      const btQuaternion rotation = object.pose.getRotation();
      facts.push_back({name + "AxisAngle",
                       fixed(std::fabs(std::atan2(rotation.y(), rotation.x())) * 180 / M_PI, 2)});
    }
  }
  const ObjectRecord sphere = objectOf(run, "sphere");
  facts.push_back({"sphereInertia", shortest(static_cast<float>(sphere.inertia.x()))});
  facts.push_back({"gravity", shortest(static_cast<float>(-run.gravity.y()))});
}

// Facts of a run that the guide quotes for the scene and for each experiment, prefixed.
void addRunFacts(const std::string& prefix, const RunRecord& run, const RunRecord& described,
                 std::vector<Fact>& facts) {
  const std::vector<int> changes = overlayChanges(run);
  facts.push_back({prefix + "OverlayChanges", whole(static_cast<long>(changes.size()))});
  facts.push_back({prefix + "Story", story(run)});
  if (const auto bounce = firstFloorBounce(run)) {
    facts.push_back({prefix + "BounceIn", fixed(bounce->in, 2)});
    facts.push_back({prefix + "BounceOut", fixed(bounce->out, 2)});
    facts.push_back({prefix + "BounceRatio", fixed(bounce->out / bounce->in, 2)});
  }
  const ObjectRecord sphere = objectOf(run, "sphere");
  const ObjectRecord floor = objectOf(run, "floor");
  facts.push_back(
      {prefix + "RestitutionProduct", fixed(sphere.restitution * floor.restitution, 2)});
  double impulse = 0;
  double gap = 0;
  for (size_t i = 0; i < run.ticks.size(); ++i) {
    impulse = std::max(impulse, run.ticks[i].mostImpulse);
    gap = std::max(gap, static_cast<double>(run.ticks[i].drawn.distance(described.ticks[i].drawn)));
  }
  facts.push_back({prefix + "MostImpulse", fixed(impulse, 1)});
  facts.push_back({prefix + "GapMm", fixed(1000 * gap, 1)});
}

}  // namespace

double tiltDegrees(const ObjectRecord& box) {
  const btVector3 axis = box.pose.getBasis().getColumn(0);
  return std::atan2(axis.y(), axis.x()) * 180 / M_PI;
}

int shownTick(const RunRecord& run) {
  const btVector3 centre = objectOf(run, "trigger").pose.getOrigin();
  int shown = 0;
  for (const TickRecord& record : run.ticks) {
    if (record.text == triggerCollisionText &&
        (shown == 0 || record.drawn.distance(centre) < run.ticks[shown].drawn.distance(centre))) {
      shown = record.tick;
    }
  }
  return shown;
}

namespace {

// Moves a body of the fresh world as a changed start pose in initPhysics would have placed it:
// its transform, the one its motion state hands the frames, and its box in the broadphase.
void place(btRigidBody* body, const btTransform& pose) {
  body->setWorldTransform(pose);
  body->setInterpolationWorldTransform(pose);
  body->getMotionState()->setWorldTransform(pose);
  world->updateSingleAabb(body);
}

// addBody gives every body the same restitution.
void setRestitutions(btScalar restitution) {
  for (btRigidBody* body :
       {sphereRigidBody, floorRigidBody, firstPlatformRigidBody, secondPlatformRigidBody}) {
    body->setRestitution(restitution);
  }
}

}  // namespace

const std::vector<Experiment>& experiments() {
  static const std::vector<Experiment> all{
      {"bouncier", [] { setRestitutions(0.9f); }},
      {"deader", [] { setRestitutions(0.2f); }},
      {"higher",
       [] {
         btTransform pose = sphereRigidBody->getWorldTransform();
         pose.setOrigin(btVector3(-2, 6, 0));
         place(sphereRigidBody, pose);
       }},
      {"tilted",
       [] {
         btTransform pose = firstPlatformRigidBody->getWorldTransform();
         pose.setRotation(btQuaternion(0.966f, 0.259f, 0, 0));
         place(firstPlatformRigidBody, pose);
       }},
      {"heavier",
       [] {
         // As the construction info does for a mass: inertia for it, and gravity as a force
         // on it, which the world set when the body was added.
         btVector3 inertia(0, 0, 0);
         sphereShape->calculateLocalInertia(10, inertia);
         sphereRigidBody->setMassProps(10, inertia);
         sphereRigidBody->updateInertiaTensor();
         sphereRigidBody->setGravity(world->getGravity());
       }},
  };
  return all;
}

std::vector<Fact> guideFacts(const RunRecord& run, const std::vector<RunRecord>& experimentRuns) {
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
  for (size_t i = 0; i < 3 && i < idle.size(); ++i) {
    facts.push_back({"idleTick" + whole(static_cast<long>(i) + 1), whole(idle[i])});
  }
  if (idle.size() >= 3) facts.push_back({"idlePeriod", whole(idle[2] - idle[1])});

  double lagMax = 0;
  double lagMin = substep;
  for (size_t i = 1; i < run.ticks.size(); ++i) {
    lagMax = std::max(lagMax, substep - run.ticks[i].remainder);
    lagMin = std::min(lagMin, substep - run.ticks[i].remainder);
  }
  facts.push_back({"lagMaxMs", fixed(1000 * lagMax, 2)});
  facts.push_back({"lagMinMs", fixed(1000 * lagMin, 2)});

  const std::vector<int> changes = overlayChanges(run);
  for (size_t i = 0; i < changes.size(); ++i) {
    const std::string number = whole(static_cast<long>(i) + 1);
    facts.push_back({"overlay" + number + "Tick", whole(changes[i])});
    facts.push_back({"overlay" + number + "Time", seconds(changes[i])});
  }
  facts.push_back({"contactTable", contactTable(run)});

  // Ticks on which the sphere entered the trigger while another pair ended, where the order of
  // the contact check's two loops decides the text.
  int enterAndEnd = 0;
  for (const PairChange& change : run.pairChanges) {
    if (!change.began || change.pair != "sphere and trigger") continue;
    enterAndEnd += static_cast<int>(std::any_of(
        run.pairChanges.begin(), run.pairChanges.end(),
        [&](const PairChange& other) { return other.tick == change.tick && !other.began; }));
  }
  facts.push_back({"enterAndEndTicks", whole(enterAndEnd)});

  // The figure of drawn against stepped heights: the idle tick before the sphere first enters
  // the trigger, with six ticks either side.
  const auto firstTrigger = std::find_if(run.ticks.begin(), run.ticks.end(), [](const auto& t) {
    return t.text == triggerCollisionText;
  });
  int interpolationTick = 0;
  for (int tick : idle) {
    if (firstTrigger != run.ticks.end() && tick < firstTrigger->tick) interpolationTick = tick;
  }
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
    if (record.touchingManifolds < record.manifolds) ++emptyManifoldTicks;
  }
  facts.push_back({"mostManifolds", whole(mostManifolds)});
  facts.push_back({"mostPoints", whole(mostPoints)});
  facts.push_back({"mostManifoldsOfAPair", whole(mostManifoldsOfAPair)});
  facts.push_back({"emptyManifoldTicks", whole(emptyManifoldTicks)});

  const int shown = shownTick(run);
  facts.push_back({"shownTick", whole(shown)});
  facts.push_back({"shownTime", seconds(shown)});

  const ObjectRecord box = objectOf(run, "trigger");
  const ObjectRecord floor = objectOf(run, "floor");
  const double radius = objectOf(run, "sphere").halfExtents.x();
  const double triggerBottom = box.pose.getOrigin().y() - box.halfExtents.y();
  facts.push_back({"triggerBottom", fixed(triggerBottom, 2)});
  facts.push_back({"triggerTop", fixed(box.pose.getOrigin().y() + box.halfExtents.y(), 2)});
  facts.push_back({"triggerHalfWidth", fixed(box.halfExtents.x(), 2)});
  facts.push_back(
      {"restHeight", fixed(floor.pose.getOrigin().y() + floor.halfExtents.y() + radius, 2)});
  facts.push_back({"sphereRadius", fixed(radius, 2)});
  // How far below the trigger box the sphere's top was, at its last substep that still found
  // the pair touching, when it first left the box.
  const auto leftTrigger =
      std::find_if(run.pairChanges.begin(), run.pairChanges.end(), [](const PairChange& change) {
        return !change.began && change.pair == "sphere and trigger";
      });
  if (leftTrigger != run.pairChanges.end()) {
    const TickRecord& last = run.ticks[static_cast<size_t>(leftTrigger->tick) - 1];
    facts.push_back(
        {"triggerLeaveGapCm", fixed(100 * (triggerBottom - last.stepped.y() - radius), 0)});
  }
  addObjectFacts(run, facts);
  const auto leftFloor = std::find_if(
      run.pairChanges.rbegin(), run.pairChanges.rend(),
      [](const PairChange& change) { return !change.began && change.pair == "sphere and floor"; });
  if (leftFloor != run.pairChanges.rend()) {
    facts.push_back({"leftFloorTick", whole(leftFloor->tick)});
    facts.push_back({"leftFloorTime", seconds(leftFloor->tick)});
  }

  addRunFacts("run", run, run, facts);
  for (size_t i = 0; i < experimentRuns.size(); ++i) {
    addRunFacts(experiments()[i].name, experimentRuns[i], run, facts);
  }
  return facts;
}

std::vector<Mark> marksIn(const std::string& text) {
  const auto lineAt = [&](size_t offset) {
    return static_cast<int>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) +
           1;
  };
  std::vector<Mark> marks;
  // Numbers: <!--name--> and digits, perhaps signed, perhaps with a fraction.
  const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = text.find("<!--"); at != std::string::npos; at = text.find("<!--", at + 1)) {
    size_t nameEnd = at + 4;
    while (nameEnd < text.size() && isName(text[nameEnd])) ++nameEnd;
    if (nameEnd == at + 4 || text.compare(nameEnd, 3, "-->") != 0) continue;
    const size_t offset = nameEnd + 3;
    size_t end = offset;
    if (end < text.size() && text[end] == '-') ++end;
    const size_t digits = end;
    while (end < text.size() && isDigit(text[end])) ++end;
    if (end == digits) continue;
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
    const size_t end = text.find("<!--end " + name + "-->", offset);
    if (end == std::string::npos) continue;
    marks.push_back({name, text.substr(offset, end - offset), lineAt(offset), offset});
  }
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
    if (fact != facts.end()) result.replace(mark->offset, mark->value.size(), fact->value);
  }
  return result;
}
