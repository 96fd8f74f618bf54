#include "libgit2_library.hpp"

#include <dlfcn.h>

OLVEX_BEGIN_NAMESPACE

namespace {

template <typename Function>
bool take(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
    return out != nullptr;
}

// The library stays open and started for the rest of the process: merges on other threads
// may still use it, and starting it again would cost as much as the first time.
const Libgit2* open_libgit2() {
    void* library = ::dlopen(OLVEX_LIBGIT2_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    decltype(&git_libgit2_init) init = nullptr;
    decltype(&git_libgit2_version) version = nullptr;
    static Libgit2 functions;
    if (!take(library, "git_libgit2_init", init) || !take(library, "git_libgit2_version", version) ||
        !take(library, "git_merge_file", functions.merge_file) ||
        !take(library, "git_merge_file_result_free", functions.merge_file_result_free)) {
        return nullptr;
    }
    int major = 0, minor = 0, revision = 0;
    if (version(&major, &minor, &revision) != 0 || major != LIBGIT2_VER_MAJOR || minor != LIBGIT2_VER_MINOR) {
        return nullptr;
    }
    if (init() < 0) return nullptr;
    return &functions;
}

}  // namespace

const Libgit2* libgit2() {
    static const Libgit2* const functions = open_libgit2();
    return functions;
}

OLVEX_END_NAMESPACE
