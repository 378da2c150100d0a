#include <iostream>

#include "version.h"

int main() {
  std::cout << "Quillmoor " << qm::kVersion << '\n';
  return 0;
}
