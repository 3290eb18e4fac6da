// Sanitizer settings compiled into every program of the sanitize build, so that a report
// fails the run whoever starts the program: ctest, a test's child process or a shell.
// Options given in the environment are read after these and override them.

extern "C" {

// NOLINTNEXTLINE(bugprone-reserved-identifier, readability-identifier-naming)
const char* __asan_default_options() {
  // Exit status 23 for any report, a value no path of the program or its tools uses (freeglut
  // ends with 1 on its own errors). The frame probe is preloaded ahead of the runtime; it
  // defines no allocation function, so the runtime's check that it comes first is switched off.
  // The runtimes of GCC up to 13 and LLVM up to 16 take a dynamic TLS block that happens to
  // start 16 bytes into a page (Mesa's, now and then) for one of glibc before 2.25, read a bogus
  // range from the words in front of it and crash the leak check ("Tracer caught signal 11");
  // without the __tls_get_addr interceptor no such range is read.
  return "detect_leaks=1:abort_on_error=0:exitcode=23:verify_asan_link_order=0:"
         "intercept_tls_get_addr=0";
}

// UndefinedBehaviorSanitizer resets the exit status to 1 unless told again.
// NOLINTNEXTLINE(bugprone-reserved-identifier, readability-identifier-naming)
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1:exitcode=23"; }

// NOLINTNEXTLINE(bugprone-reserved-identifier, readability-identifier-naming)
const char* __lsan_default_options() {
  return "suppressions=" REVIZA1_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
}
