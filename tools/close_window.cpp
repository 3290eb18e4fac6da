// close-window: asks a top-level window to close the way a window manager's close button
// does. Usage: close-window [title], the program's own title unless given.
#include <cstdio>

#include "titled_window.h"

int main(int argc, char** argv) {
  return onTitledWindow(argc, argv, "close-window",
                        [](Display* display, Window window, const char* title) {
                          if (window == 0) {
                            std::fprintf(stderr, "close-window: no window named \"%s\"\n", title);
                            return 1;
                          }
                          requestWindowClose(display, window);
                          return 0;
                        });
}
