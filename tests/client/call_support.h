#pragma once

// Runs the built quorvi-call executable with its output captured.

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"   // ScratchDir and Environment, for the runs' folders and variables
#include "test_env.h"  // read_file, for the files the runs write

namespace quorvi::test {

struct CallRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs to the end in `work_dir`, which keeps its stdout.txt and stderr.txt; status -1 when
// it had not ended within kPatience.
CallRun run_quorvi_call(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
                        const Environment& env = {});

}  // namespace quorvi::test
