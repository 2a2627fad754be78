#pragma once
// Finds the configuration file beside the host executable and reads it.

#include <string>

namespace ite {

// Reads "it930.conf" from the executable's directory into ite::settings and
// reports the outcome on standard output.
void loadSettings();

// The configuration file path for an executable path: its directory, with the
// trailing slash, followed by the file name.
std::string configPathBeside(const std::string& exePath);

} // namespace ite
