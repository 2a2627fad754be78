#pragma once
// Where the hosts find the sim library when none is named.

#include <string>

namespace qvhost {

// The sim library beside the running executable: <bin>/../lib/libit930x_sim.so.
std::string simLibraryBesideExecutable();

} // namespace qvhost
