#pragma once
// The checks both commands make before they touch a camera; each prints its
// error and gives the exit code of ExitCode.h (kExitOk when all is well).

#include <memory>
#include <optional>
#include <string>

#include "host/base/FolderLock.h"
#include "host/session/PluginLibrary.h"
#include "host/session/StateStore.h"

namespace qvhost {

int loadState(StateStore& state);
// Creates the folder when needed, holds it for this process alone (lock)
// and makes sure a file can be written there.
int prepareOutputFolder(const std::string& folder, std::optional<FolderLock>& lock);
// The same for the state file's folder when it is not the output folder
// (then lock stays empty).
int prepareStateFolder(const std::string& stateFile, const std::string& outDir, std::optional<FolderLock>& lock);
// Loads the library; one that drives real receivers must find some.
int openPlugin(const std::string& path, std::unique_ptr<PluginLibrary>& library);

} // namespace qvhost
