// ScratchDir: a new private directory (mode 0700) under the system's temporary directory,
// removed with everything in it when the object goes out of scope. Several may exist at once,
// on several threads.
#pragma once

#include <string>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

class ScratchDir {
public:
    /// Throws olvex::SystemError when the directory cannot be created.
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const noexcept { return path_; }
    /// The path of `name` inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    /// What the path of every such directory begins with.
    static std::string prefix();

private:
    std::string path_;
};

OLVEX_END_NAMESPACE
