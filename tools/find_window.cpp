// find-window: prints the id of the first top-level window with the given title (the
// program's own unless given), as xwd -id takes it; status 1 if there is none.
// Usage: find-window [title]
#include <cstdio>

#include "titled_window.h"

int main(int argc, char** argv) {
  return onTitledWindow(argc, argv, "find-window",
                        [](Display* /*display*/, Window window, const char* /*title*/) {
                          if (window == 0) return 1;
                          std::printf("0x%lx\n", window);
                          return 0;
                        });
}
