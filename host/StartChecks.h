#pragma once
// The checks both commands make before they touch a camera; each prints its
// error and gives the exit code of ExitCode.h (kExitOk when all is well).

#include <memory>
#include <string>

#include "host/PluginLibrary.h"
#include "host/StateStore.h"

namespace qvhost {

int loadState(StateStore& state);
// Creates the folder when needed and makes sure a file can be written there.
int prepareOutputFolder(const std::string& folder);
// Loads the library; one that drives real receivers must find some.
int openPlugin(const std::string& path, std::unique_ptr<PluginLibrary>& library);

} // namespace qvhost
