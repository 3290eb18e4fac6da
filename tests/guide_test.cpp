// docs/how-it-works.md against the program: its marked numbers against a run of the scene, and
// the figures, files, functions and tests it names against the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "guide_facts.h"

namespace {

const std::filesystem::path kTree = REVIZA1_SOURCE_DIR;

// A file that cannot be opened gives an empty string and no error, so the tests below must check
// that they found something to compare.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string guide() { return readText(kTree / "docs" / "how-it-works.md"); }

// A final newline adds no empty line: "a\nb" and "a\nb\n" both give two lines, and empty text
// gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The text of the guide's code spans, in order.
std::vector<std::string> codeSpans(const std::string& text) {
  std::vector<std::string> spans;
  // Backticks are paired strictly in order, so the text passed in must begin outside a span. A
  // fenced block keeps the pairing even: of its six backticks the outer pairs give empty spans and
  // the middle pair the block's text.
  for (size_t open = text.find('`'); open != std::string::npos;) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return spans;
}

bool isIdentifier(const std::string& word) {
  // The empty check comes first because word[0] is read next; the casts are needed because the
  // cctype functions are undefined for negative char values.
  return !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) == 0 &&
         std::all_of(word.begin(), word.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
         });
}

bool isCapitalised(const std::string& word) {
  return isIdentifier(word) && std::isupper(static_cast<unsigned char>(word[0])) != 0;
}

// A path into the tree: a folder, a slash, and a file name with an ending.
bool isPath(const std::string& span) {
  const size_t slash = span.find('/');
  // A slash at index 0 is refused, which also keeps span[0] valid. The dot is sought only after
  // the slash: "docs/how-it-works.md" counts, "scripts/pictures" does not.
  return slash != std::string::npos && slash > 0 && span.find(' ') == std::string::npos &&
         span.find('.', slash) != std::string::npos &&
         std::islower(static_cast<unsigned char>(span[0])) != 0;
}

// Whether a line defines the function: after any indentation, a return type and the name.
bool defines(const std::string& line, const std::string& function) {
  const size_t first = line.find_first_not_of(' ');
  const size_t at = line.find(" " + function + "(");
  const size_t pointer = line.find("*" + function + "(");
  // npos is the largest size_t, so the minimum is whichever form was found. In "  static void
  // draw() {" first is 2 and name is 13, the space before "draw".
  const size_t name = std::min(at, pointer);
  // With nothing but indentation before the name there is no return type: in "  draw();" name is 1
  // and first is 2.
  if (first == std::string::npos || name == std::string::npos || name <= first) return false;
  // Only characters that can spell a type may stand before the name, so "x = draw()" fails on its
  // '=' and a "//" comment on its slash.
  return std::all_of(line.begin() + static_cast<std::ptrdiff_t>(first),
                     line.begin() + static_cast<std::ptrdiff_t>(name), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                              std::string("_:<>*& ").find(c) != std::string::npos;
                     });
}

// The text of every file under a folder of the tree with one of the given endings.
std::string filesUnder(const char* folder, const std::vector<std::string>& endings) {
  std::string all;
  // Subfolders are not entered, and the order of the files is unspecified, so callers may only
  // search the result.
  for (const auto& entry : std::filesystem::directory_iterator(kTree / folder)) {
    const std::string ending = entry.path().extension().string();
    if (std::find(endings.begin(), endings.end(), ending) != endings.end()) {
      all += readText(entry.path());
    }
  }
  return all;
}

TEST(Guide, EveryMarkedNumberIsWhatTheProgramDoes) {
  const std::vector<Mark> marks = marksIn(guide());
  ASSERT_FALSE(marks.empty()) << "no marked numbers in docs/how-it-works.md";
  std::vector<RunRecord> experimentRuns;
  for (const Experiment& experiment : experiments()) {
    experimentRuns.push_back(recordRun(experiment.change));
  }
  const std::vector<Fact> facts = guideFacts(recordRun(), experimentRuns);
  for (const Mark& mark : marks) {
    const auto fact = std::find_if(facts.begin(), facts.end(),
                                   [&](const Fact& f) { return f.name == mark.name; });
    if (fact == facts.end()) {
      ADD_FAILURE() << "docs/how-it-works.md:" << mark.line << ": no fact named " << mark.name;
      continue;
    }
    // Line by line, so that a block's failure names the line that differs.
    const std::vector<std::string> shown = lines(mark.value);
    const std::vector<std::string> done = lines(fact->value);
    for (size_t i = 0; i < std::max(shown.size(), done.size()); ++i) {
      const std::string inGuide = i < shown.size() ? shown[i] : "";
      const std::string inRun = i < done.size() ? done[i] : "";
      EXPECT_EQ(inGuide, inRun)
          << "docs/how-it-works.md:" << mark.line + static_cast<int>(i) << ": " << mark.name
          << " is not what the program does; scripts/pictures rewrites the marked numbers";
    }
  }
}

TEST(Guide, ShowsFiguresThatExist) {
  const std::string text = guide();
  int figures = 0;
  for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 1)) {
    const size_t end = text.find(')', at);
    const std::string target = text.substr(at + 2, end - at - 2);
    // The size is checked first, as size() - 4 would wrap round for a shorter target. Links to
    // anything but a .png are passed over.
    if (target.size() < 4 || target.compare(target.size() - 4, 4, ".png") != 0) continue;
    ++figures;
    EXPECT_TRUE(std::filesystem::is_regular_file(kTree / "docs" / target)) << target;
  }
  // Guards against a pass in which no figure was looked at, as with an unreadable guide.
  EXPECT_GT(figures, 0);
}

// The paths, the functions of the table of what to change where, and the tests the guide names
// in code spans.
TEST(Guide, NamesFilesFunctionsAndTestsThatExist) {
  const std::string text = guide();
  std::vector<std::string> sourceLines;
  {
    std::istringstream in(filesUnder("src", {".cpp", ".h"}));
    for (std::string line; std::getline(in, line);) sourceLines.push_back(line);
  }
  const std::string tests = filesUnder("tests", {".cpp"});
  // The tests CTest runs that are no GoogleTest, by the name their add_test gives them.
  const std::string registered = readText(kTree / "tests" / "CMakeLists.txt");
  const size_t table = text.find("## What to change where");
  ASSERT_NE(table, std::string::npos);
  int functions = 0;
  int named = 0;
  for (const std::string& span : codeSpans(text)) {
    if (isPath(span)) {
      EXPECT_TRUE(std::filesystem::exists(kTree / span)) << span;
    }
  }
  for (const std::string& span : codeSpans(text.substr(table))) {
    if (span.size() > 2 && span.compare(span.size() - 2, 2, "()") == 0 &&
        isIdentifier(span.substr(0, span.size() - 2))) {
      ++functions;
      const std::string function = span.substr(0, span.size() - 2);
      EXPECT_TRUE(std::any_of(sourceLines.begin(), sourceLines.end(),
                              [&](const std::string& line) { return defines(line, function); }))
          << span << " is not defined in src/";
    }
    const size_t dot = span.find('.');
    if (dot != std::string::npos && isCapitalised(span.substr(0, dot)) &&
        isCapitalised(span.substr(dot + 1))) {
      ++named;
      const std::string arguments = "(" + span.substr(0, dot) + ", " + span.substr(dot + 1) + ")";
      EXPECT_TRUE(tests.find("TEST" + arguments) != std::string::npos ||
                  tests.find("TEST_F" + arguments) != std::string::npos ||
                  tests.find("TEST_P" + arguments) != std::string::npos ||
                  registered.find("NAME " + span + " ") != std::string::npos)
          << span << " is no test in tests/";
    }
  }
  EXPECT_GT(functions, 0);
  EXPECT_GT(named, 0);
}

}  // namespace
