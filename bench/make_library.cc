// Writes a generated library for benchmarks: lumicrate-make-library BASE PROMPTS PICTURE_KB,
// where BASE is used as $XDG_DATA_HOME.
#include <cstdio>
#include <cstdlib>

#include "library_fixture.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lumicrate-make-library BASE PROMPTS PICTURE_KB\n");
    return 2;
  }
  lumicrate::bench::make_library(argv[1], std::strtoull(argv[2], nullptr, 10),
                                 std::strtoull(argv[3], nullptr, 10) * 1024);
  return 0;
}
