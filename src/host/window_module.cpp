/*
 * Looks for the control window's library in two places, loads it and resolves its entry; each
 * failure returns a problem text with run left null.
 */
#include "host/window_module.h"

#include <dlfcn.h>

namespace quorvi::host {

WindowModule load_window_module(const std::filesystem::path& executable_dir) {
    WindowModule m;
    for (const auto& file : {executable_dir / kWindowModuleFile,
                             executable_dir / ".." / "lib" / "quorvi" / kWindowModuleFile}) {
        if (!std::filesystem::exists(file)) continue;
        // RTLD_NOW resolves every symbol here, so a missing one becomes a problem text instead of
        // ending the process later.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            m.problem = std::string("the control window cannot be loaded: ") + dlerror();
            // The first file that exists decides; the second place is not tried after a failed
            // load.
            return m;
        }
        m.run = reinterpret_cast<RunControlWindow>(dlsym(handle, kRunControlWindowSymbol));
        if (m.run == nullptr) m.problem = file.string() + " is not the control window module";
        return m;
    }
    m.problem = std::string("the control window module (") + kWindowModuleFile +
                ") is not installed beside the server";
    return m;
}

}  // namespace quorvi::host
