#pragma once
// The tool's whole command line run in this process over the emulated air:
// receivers and transmitters as the receiver tests have them, on a fast
// clock ten times faster than real time, so that a channel's 2 s of
// listening takes 200 real milliseconds. The clock slows down when the
// machine holds the threads back; a build that runs every step slower (the
// sanitizers) is not seen by it, and at twenty times such a build can still
// miss a reply within the tool's 5 s. Results and messages are collected
// from the console's streams; what the device and return-channel layers print goes
// to the fixture's standard-output capture.

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rc/TxDevice.h"
#include "tests/support/ReceiverFixture.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/ToolCommandLine.h"

namespace ite::test {

class ToolFixture : public ReceiverFixture {
protected:
    ToolFixture()
        : ReceiverFixture(10)
    {
    }

    struct Run {
        int code = -1;
        std::string out;
        std::string err;

        bool is(tool::ExitCode expected) const { return code == tool::toInt(expected); }
    };

    // it930x-tool with these arguments.
    static Run tool(const std::vector<std::string>& args)
    {
        std::vector<const char*> argv { "it930x-tool" };
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        Run run;
        {
            tool::Console console(out, err, false);
            run.code = tool::ToolCommandLine::run(static_cast<int>(argv.size()), argv.data(), console);
        }
        run.out = contents(out);
        run.err = contents(err);
        std::fclose(out);
        std::fclose(err);
        return run;
    }

    // A run that fails: the status it gives and a part of its message.
    struct Failure {
        const char* what;
        std::vector<std::string> args;
        tool::ExitCode code;
        std::string message;
    };
    static void expectFailure(const Failure& failure)
    {
        SCOPED_TRACE(failure.what);
        const Run run = tool(failure.args);
        EXPECT_EQ(run.code, tool::toInt(failure.code));
        EXPECT_NE(run.err.find(failure.message), std::string::npos) << run.err;
    }

    // A receiver whose device node another process holds open.
    void busy(uint16_t id)
    {
        plug(id)->edit([](sim::ReceiverState& state) { state.faults.openError = EBUSY; });
    }

    // A path in the test's own scratch folder.
    static std::string scratch(const std::string& name)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return ::testing::TempDir() + test->test_suite_name() + "." + test->name() + "." + name;
    }

    static std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    }

private:
    static std::string contents(std::FILE* file)
    {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            text.append(chunk, n);
        return text;
    }
};

} // namespace ite::test
