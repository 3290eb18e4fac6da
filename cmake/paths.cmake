# The paths file: where this build put the program and its helpers, as shell assignments that
# the scripts source (load_build) instead of guessing paths inside the build tree. Each helper
# is listed if this build has it, as reviza1_ and its target's name in snake case.
string(CONCAT paths "# Written by CMake for scripts/: this build's program and helpers.\n"
                    "reviza1_program='$<TARGET_FILE:reviza1>'\n")
foreach(target close-window find-window first-frame reviza1_frame_probe height-trace guide-data
               frame-stages reference-frame reviza1_soak platform_test wine_test arm64_test
               page_calls_test recording_test)
  if(TARGET ${target})
    string(REGEX REPLACE "^reviza1_" "" name ${target})
    string(REPLACE "-" "_" name ${name})
    string(APPEND paths "reviza1_${name}='$<TARGET_FILE:${target}>'\n")
  endif()
endforeach()
if(TARGET reviza1_pace)
  string(APPEND paths "reviza1_bench_dir='$<TARGET_FILE_DIR:reviza1_pace>'\n")
endif()
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/reviza1-paths.sh" CONTENT "${paths}")
