// Small movies that try to take all of a player's memory or time, written for the tests
// of the player's budgets and for measuring the tools against them.
#pragma once

#include <cstdint>
#include <vector>

namespace vexel::testing {

// A frame script that builds a string of two million units and then pushes `s + i` into
// an array without end.
std::vector<uint8_t> stringFloodMovie();
// A frame script that pushes numbers into an array without end.
std::vector<uint8_t> pushFloodMovie();

}  // namespace vexel::testing
