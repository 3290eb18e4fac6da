// The build installed with cmake --install into a scratch DESTDIR, under /usr as the package has
// it: every file a desktop and a reader need, and the installed program run and closed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app_process.h"
#include "private_display.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

// A scratch root with this build installed into it, removed with the object; DESTDIR keeps the
// real /usr untouched.
class InstalledRoot {
 public:
  InstalledRoot() {
    std::string path = (fs::temp_directory_path() / "reviza1-install.XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = path;
    ChildSetup setup;
    setup.env = {"DESTDIR=" + root_.string()};
    // CMake's messages go to the test's output only when it fails.
    setup.errors = STDERR_FILENO;
    const pid_t pid =
        spawnChild({REVIZA1_CMAKE, "--install", REVIZA1_BUILD_DIR, "--prefix", "/usr"}, setup);
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    installed_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ~InstalledRoot() { fs::remove_all(root_); }
  InstalledRoot(const InstalledRoot&) = delete;
  InstalledRoot& operator=(const InstalledRoot&) = delete;

  bool installed() const { return installed_; }
  // A path below the root, from the installed system's / on.
  fs::path operator/(const std::string& path) const { return root_ / path; }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
  bool installed_ = false;
};

// The program, its manual page, what a desktop lists and shows it by (menu entry, AppStream
// metainfo, an icon at each of the hicolor theme's usual sizes) and the README with the
// pictures it shows.
TEST(Install, PutsEveryFileInPlace) {
  const InstalledRoot root;
  ASSERT_TRUE(root.installed());
  for (const char* file :
       {"usr/bin/reviza1", "usr/share/man/man1/reviza1.1",
        "usr/share/applications/invalid.reviza1.ReviZA1.desktop",
        "usr/share/metainfo/invalid.reviza1.ReviZA1.metainfo.xml",
        "usr/share/icons/hicolor/16x16/apps/reviza1.png",
        "usr/share/icons/hicolor/22x22/apps/reviza1.png",
        "usr/share/icons/hicolor/24x24/apps/reviza1.png",
        "usr/share/icons/hicolor/32x32/apps/reviza1.png",
        "usr/share/icons/hicolor/48x48/apps/reviza1.png",
        "usr/share/icons/hicolor/64x64/apps/reviza1.png",
        "usr/share/icons/hicolor/128x128/apps/reviza1.png", "usr/share/doc/reviza1/README.md",
        "usr/share/doc/reviza1/LICENSE", "usr/share/doc/reviza1/docs/screenshot.png",
        "usr/share/doc/reviza1/docs/first-seconds.gif", "usr/share/doc/reviza1/docs/height.png"}) {
    EXPECT_TRUE(fs::is_regular_file(root / file)) << "not installed: /" << file;
  }
  EXPECT_EQ(access((root / "usr/bin/reviza1").c_str(), X_OK), 0)
      << "/usr/bin/reviza1 is not executable";
}

// Run from an unrelated directory, so that nothing is found relative to the build or source
// tree, the installed program opens its window and ends with status 0 when it is closed.
TEST(Install, InstalledProgramRunsAndClosesWithStatusZero) {
  const InstalledRoot root;
  ASSERT_TRUE(root.installed());
  ASSERT_EQ(chdir(root.root().c_str()), 0);
  const PrivateDisplay display;
  AppProcess app = AppProcess::ofCommand({(root / "usr/bin/reviza1").string()}, display.name());
  ASSERT_TRUE(app.waitForWindow(kWindowTimeout)) << app.standardError();
  app.requestClose();
  const Exit exit = app.waitForExit(kExitTimeout);
  EXPECT_TRUE(exit.exitedWith(0)) << exit.describe();
}

}  // namespace
