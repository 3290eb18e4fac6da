// What docs/how-it-works.md quotes from runs of the scene: the guide's facts, the experiments of
// its "What if" section, and the guide's marks for the facts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run_record.h"

// The angle from the horizontal of a box's long (local x) axis, in degrees, rising towards +x.
double tiltDegrees(const ObjectRecord& box);

// The tick of the frame the guide's strip and the screenshot show: the sphere nearest the
// trigger's centre while the overlay reads the trigger's text.
int shownTick(const RunRecord& run);

// One change of the scene the guide invites a reader to try: made on the fresh world, before the
// first tick, as the one edit of src/ the guide names for it would make it.
struct Experiment {
  std::string name;  // the prefix of its facts and its figure's name
  std::function<void()> change;
};
const std::vector<Experiment>& experiments();

// One fact the guide quotes, by name, as the guide writes it: a number, or a block of lines.
struct Fact {
  std::string name;
  std::string value;
};
// The facts of the scene as built, of its run, and of each experiment's run beside it
// (experimentRuns in the order of experiments()).
std::vector<Fact> guideFacts(const RunRecord& run, const std::vector<RunRecord>& experimentRuns);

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
