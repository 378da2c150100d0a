/*
 * Prints the program name and the build version from `build_config` on one line, then exits with
 * status 0.
 */
#include <iostream>

#include "build_config.h"

int main() {
  std::cout << "Quillmoor " << qm::client::kVersion << '\n';
  return 0;
}
