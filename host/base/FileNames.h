#pragma once
// Names of the files the host writes for a camera.

#include <string>

namespace qvhost {

// A camera id as one safe file-name part: letters, digits, '.', '_' and '-'
// are kept, every other byte becomes '_', and a name of dots only (or an
// empty one) is prefixed with '_', so that no id reaches outside the folder.
std::string safeFileID(const std::string& id);

// dir/<id>-<encoder><extension>
std::string streamFile(const std::string& dir, const std::string& fileID, int encoder, const char* extension);

// streamFile(), or when that exists dir/<id>-<encoder>-<n><extension> with
// the first free n: a run never writes over an earlier run's file.
std::string freshStreamFile(const std::string& dir, const std::string& fileID, int encoder, const char* extension);

} // namespace qvhost
