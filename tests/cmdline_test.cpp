// The toolkit's command line: every argument vector ends in a window that closes with status 0
// or in the toolkit's own error, status 1 with its message; never in a signal or a hang.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app_process.h"
#include "private_display.h"

namespace {

enum class Outcome : std::uint8_t { closed, toolkitError, other };

const char* name(Outcome outcome) {
  switch (outcome) {
    case Outcome::closed:
      return "window closed, status 0";
    case Outcome::toolkitError:
      return "toolkit error, status 1";
    case Outcome::other:
      return "other";
  }
  return "";
}

struct Ending {
  Outcome outcome;
  std::string detail;
};

// Runs the program with args, closes its window if one appears and classifies the end.
Ending runWith(const std::string& displayName, const std::vector<std::string>& args) {
  AppProcess app = AppProcess::ofThisBuild(displayName, args);
  const bool windowed = app.waitForWindow(kWindowTimeout);
  if (windowed) app.requestClose();
  const Exit exit = app.waitForExit(kExitTimeout);
  const std::string errors = app.standardError();
  if (windowed && exit.exitedWith(0)) return {Outcome::closed, ""};
  // freeglut prefixes its messages with "freeglut (program name): "; X protocol errors it
  // leaves to Xlib's default handler, which reports them and exits with status 1.
  if (exit.exitedWith(1) && (errors.find("freeglut (") != std::string::npos ||
                             errors.find("X Error of failed request") != std::string::npos)) {
    return {Outcome::toolkitError, errors};
  }
  return {Outcome::other, exit.describe() + (windowed ? ", window seen" : ", no window") +
                              "; stderr: " + errors.substr(0, 300)};
}

struct Case {
  const char* label;
  std::vector<std::string> args;
  Outcome expected;
  // A stable part of the toolkit's message, for the error cases.
  const char* message;
};

// Named by its label: the arguments hold bytes that are no text, and the default printer's
// dump of the object would put addresses into the test's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

// Placeholder for the private display's name, known only once the server runs.
const std::string kOwnDisplay = "<own display>";

std::vector<Case> cases() {
  const std::string longArgument(size_t{100} * 1024, 'x');
  return {
      {"no arguments", {}, Outcome::closed, ""},
      {"display with value", {"-display", kOwnDisplay}, Outcome::closed, ""},
      // An empty name makes Xlib fall back on DISPLAY.
      {"display with empty value", {"-display", ""}, Outcome::closed, ""},
      {"display without value",
       {"-display"},
       Outcome::toolkitError,
       "-display parameter must be followed by display name"},
      {"display unreachable",
       {"-display", ":987654"},
       Outcome::toolkitError,
       "failed to open display ':987654'"},
      {"display very long",
       {"-display", longArgument},
       Outcome::toolkitError,
       "failed to open display"},
      {"geometry with value", {"-geometry", "200x200+10+10"}, Outcome::closed, ""},
      {"geometry with garbage", {"-geometry", "\xff\xfe-+x"}, Outcome::closed, ""},
      {"geometry without value",
       {"-geometry"},
       Outcome::toolkitError,
       "-geometry parameter must be followed by window geometry settings"},
      {"direct", {"-direct"}, Outcome::closed, ""},
      // Xvfb offers no indirect GLX unless started with +iglx, so no context can be made.
      {"indirect", {"-indirect"}, Outcome::toolkitError, "Unable to create OpenGL"},
      // Without a window manager an iconic window is mapped like any other.
      {"iconic", {"-iconic"}, Outcome::closed, ""},
      {"gldebug", {"-gldebug"}, Outcome::closed, ""},
      {"sync", {"-sync"}, Outcome::closed, ""},
      {"all flags",
       {"-sync", "-iconic", "-gldebug", "-direct", "-geometry", "1x1"},
       Outcome::closed,
       ""},
      {"unknown options", {"--help", "-foo", "bar", "-", "--"}, Outcome::closed, ""},
      {"empty strings", {"", "", ""}, Outcome::closed, ""},
      {"very long argument", {longArgument}, Outcome::closed, ""},
      {"non-UTF-8 bytes", {"\xff\xfe\x80", "\xc3\x28", "\xed\xa0\x80"}, Outcome::closed, ""},
      {"value-taking option as value", {"-geometry", "-display"}, Outcome::closed, ""},
  };
}

class ToolkitOptions : public testing::TestWithParam<Case> {};

TEST_P(ToolkitOptions, EndAsTheToolkitDecides) {
  const Case& c = GetParam();
  PrivateDisplay display;
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == kOwnDisplay) arg = display.name();
  }
  const Ending run = runWith(display.name(), args);
  EXPECT_EQ(run.outcome, c.expected) << name(run.outcome) << ": " << run.detail;
  EXPECT_NE(run.detail.find(c.message), std::string::npos) << run.detail;
}

INSTANTIATE_TEST_SUITE_P(Table, ToolkitOptions, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string label = info.param.label;
                           for (char& ch : label) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return label;
                         });

// A random argument vector: known options, with or without a value, among random bytes.
// Random bytes never include ':', so no value names a real display other than the private
// one; NUL cannot be passed in an argument at all.
std::vector<std::string> randomArguments(std::mt19937& random, const std::string& displayName) {
  static const std::array<const char*, 7> kOptions = {
      "-display", "-geometry", "-direct", "-indirect", "-iconic", "-gldebug", "-sync"};
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const auto bytes = [&](size_t length) {
    std::string s;
    while (s.size() < length) {
      const char c = static_cast<char>(1 + pick(255));
      if (c != ':') s += c;
    }
    return s;
  };
  std::vector<std::string> args;
  const int count = pick(7);
  for (int i = 0; i < count; ++i) {
    switch (pick(6)) {
      case 0:
      case 1:
        args.push_back(kOptions[pick(kOptions.size())]);
        break;
      case 2:
        args.push_back(kOptions[pick(2)]);
        args.push_back(pick(2) == 0 ? displayName : bytes(pick(12)));
        break;
      case 3:
        args.push_back("-geometry");
        args.push_back(std::to_string(pick(2000)) + "x" + std::to_string(pick(2000)) + "+" +
                       std::to_string(pick(2000)) + "-" + std::to_string(pick(2000)));
        break;
      case 4:
        args.push_back(bytes(pick(30)));
        break;
      default:
        args.push_back(bytes(pick(2) == 0 ? 0 : 4096 + pick(8192)));
        break;
    }
  }
  return args;
}

// Many random vectors from a fixed seed, a few at a time, each worker with its own server
// so that windows of parallel runs never meet.
TEST(ToolkitOptionsRandom, EveryVectorClosesOrFailsCleanly) {
  constexpr int kRuns = 300;
  constexpr int kWorkers = 6;
  std::vector<std::unique_ptr<PrivateDisplay>> displays;
  for (int w = 0; w < kWorkers; ++w) displays.push_back(std::make_unique<PrivateDisplay>());

  // Drawn up front in one sequence, so the vectors do not depend on thread timing.
  std::vector<std::vector<std::string>> vectors(kRuns);
  std::vector<Ending> runs(kRuns);
  std::mt19937 random(20240601);
  for (int i = 0; i < kRuns; ++i) {
    vectors[i] = randomArguments(random, displays[i % kWorkers]->name());
  }
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = w; i < kRuns; i += kWorkers) runs[i] = runWith(displays[w]->name(), vectors[i]);
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::map<Outcome, int> counts;
  // The toolkit's errors by the first line of their report, up to any quoted value.
  std::map<std::string, int> messages;
  for (int i = 0; i < kRuns; ++i) {
    ++counts[runs[i].outcome];
    if (runs[i].outcome == Outcome::toolkitError) {
      const std::string& text = runs[i].detail;
      const size_t from = text.find("): ") == std::string::npos ? 0 : text.find("): ") + 3;
      ++messages[text.substr(from, text.find_first_of("'\n", from) - from)];
    }
    EXPECT_NE(runs[i].outcome, Outcome::other) << "vector " << i << ": " << runs[i].detail;
  }
  for (const auto& [outcome, count] : counts) std::printf("%s: %d\n", name(outcome), count);
  for (const auto& [message, count] : messages) std::printf("  %s: %d\n", message.c_str(), count);
}

}  // namespace
