/*
 * A default-constructed Rotation takes its starting next_ value from one std::random_device draw.
 */
#include "runtime/select.h"

#include <random>

namespace qm::runtime {

Rotation::Rotation() : next_(std::random_device{}()) {}

}  // namespace qm::runtime
