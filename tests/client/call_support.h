#pragma once

// Runs the built quorvi-call executable with its output captured.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_env.h"  // read_file, for the files the runs write

namespace quorvi::test {

struct CallRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// `env` entries replace or add variables of this process's environment.
CallRun run_quorvi_call(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
                        const std::map<std::string, std::string>& env = {});

// A fresh folder under the system's temporary folder, removed by the destructor.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& content) const;

  private:
    std::filesystem::path path_;
};

}  // namespace quorvi::test
