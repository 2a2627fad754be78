#pragma once
// Everything qvhost run refuses in its options before it starts anything,
// found in one pass: options that need one another, the files they name
// (present, readable, with a safe mode) and what the servers asked for need
// of GStreamer. qvhost check-config and qvhost run both go through this, so
// a file that passes the one starts the other.

#include <string>
#include <vector>

#include "host/app/RunCommand.h"

namespace qvhost {

class RunCheck {
public:
    struct Problem {
        // A line for the user, after "qvhost: "; an option read from a
        // configuration file is named by its key, after "FILE:LINE: ".
        std::string text;
        int exitCode; // ExitCode.h
    };

    // Every problem of the options, configuration first.
    static std::vector<Problem> check(const RunCommand::Options& options);
};

} // namespace qvhost
