// docs/how-it-works.md against the program: its marked numbers against a run of the scene, and
// the figures, files, functions and tests it names against the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "guide_facts.h"

namespace {

const std::filesystem::path kTree = REVIZA1_SOURCE_DIR;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string guide() { return readText(kTree / "docs" / "how-it-works.md"); }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Every match of the pattern's first group in the text.
std::vector<std::string> captures(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), re); m != std::sregex_iterator();
       ++m) {
    found.push_back(m->str(1));
  }
  return found;
}

// The text of every file under a folder of the tree with one of the given endings.
std::string filesUnder(const char* folder, const std::vector<std::string>& endings) {
  std::string all;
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
  const std::vector<Fact> facts = guideFacts(recordRun());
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
  const std::vector<std::string> figures = captures(guide(), R"(!\[[^\]]*\]\(([^)]+)\))");
  ASSERT_FALSE(figures.empty());
  for (const std::string& figure : figures) {
    EXPECT_TRUE(std::filesystem::is_regular_file(kTree / "docs" / figure)) << figure;
  }
}

// The paths, functions and tests the guide names in code spans.
TEST(Guide, NamesFilesFunctionsAndTestsThatExist) {
  const std::string text = guide();
  for (const std::string& path : captures(text, R"(`([a-z_]+/[A-Za-z0-9_./-]+\.[a-z]+)`)")) {
    EXPECT_TRUE(std::filesystem::exists(kTree / path)) << path;
  }
  // The table of what to change where names the program's own functions.
  const std::string table = text.substr(text.find("## What to change where"));
  const std::string sources = filesUnder("src", {".cpp", ".h"});
  const std::vector<std::string> functions = captures(table, R"(`([A-Za-z_][A-Za-z0-9_]*)\(\)`)");
  ASSERT_FALSE(functions.empty());
  for (const std::string& function : functions) {
    // A definition: the name after a return type at a line's start.
    const std::regex definition("\n *[A-Za-z_][A-Za-z0-9_:<>*& ]* \\**" + function + "\\(");
    EXPECT_TRUE(std::regex_search(sources, definition)) << function << "() is not defined in src/";
  }
  const std::string tests = filesUnder("tests", {".cpp"});
  const std::vector<std::string> named =
      captures(text, R"(`([A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9]*)`)");
  ASSERT_FALSE(named.empty());
  for (const std::string& test : named) {
    const size_t dot = test.find('.');
    const std::regex defined("TEST(_F|_P)?\\(" + test.substr(0, dot) + ", " + test.substr(dot + 1) +
                             "\\)");
    EXPECT_TRUE(std::regex_search(tests, defined)) << test << " is no test in tests/";
  }
}

}  // namespace
