#pragma once

#include <string>

namespace quorvel {

// The shortest text that reads back as the same double; whole numbers keep a
// ".0" ("96.0"), and the special values read "NaN", "Infinity", "-Infinity".
std::string formatDouble(double value);

}  // namespace quorvel
