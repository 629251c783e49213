#include "call_support.h"

namespace quorvi::test {

CallRun run_quorvi_call(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
                        const Environment& env) {
    const auto out = work_dir / "stdout.txt";
    const auto err = work_dir / "stderr.txt";
    CallRun r;
    {
        // One that runs on past kPatience is killed as the process goes out of scope.
        ChildProcess call(bin_dir() / "quorvi-call", args, out, err, env);
        r.status = call.wait_exit(kPatience);
    }
    r.out = read_file(out);
    r.err = read_file(err);
    if (r.status == -1) r.err += "\n(quorvi-call had not ended after a minute and was killed)";
    return r;
}

}  // namespace quorvi::test
