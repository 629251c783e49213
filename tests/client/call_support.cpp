/*
 * Runs quorvi-call as a child process writing to two files, and reads them only after it has
 * exited, so that the output is complete.
 */
#include "call_support.h"

namespace quorvi::test {

CallRun run_quorvi_call(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
                        const Environment& env) {
    const auto out = work_dir / "stdout.txt";
    const auto err = work_dir / "stderr.txt";
    CallRun r;
    r.status = ChildProcess(bin_dir() / "quorvi-call", args, out, err, env).wait_exit();
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

}  // namespace quorvi::test
