#pragma once

#include <string>

namespace quorvel {

// The shortest text that reads back as the same double: decimals from 1e-6 up to
// 1e21 ("0.0001", "2000000.0"), whole numbers keeping a ".0", exponents outside
// that range ("1e+21", "1e-7"), and "NaN", "Infinity", "-Infinity".
std::string formatDouble(double value);

}  // namespace quorvel
