// ScratchDir: a new private directory (mode 0700) under the system's temporary directory,
// removed with everything in it when the object goes out of scope. Several may exist at once,
// on several threads. ScratchReuse lets one thread's successive uses (ScratchFiles) share one
// such directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

/// While it lives, the ScratchFiles of the thread that made it share one ScratchDir, made at
/// the first use and removed with this object: a worker that runs many source merges makes
/// and removes one directory instead of one per merge. Made and destroyed on one thread.
class ScratchReuse {
public:
    ScratchReuse() noexcept;
    ~ScratchReuse();
    ScratchReuse(const ScratchReuse&) = delete;
    ScratchReuse& operator=(const ScratchReuse&) = delete;

private:
    friend class ScratchFiles;
    std::optional<ScratchDir> dir_;
    ScratchReuse* outer_;
};

/// The files of one use of a scratch directory: the calling thread's shared one where a
/// ScratchReuse is in force, else a new ScratchDir of its own. Every file named through file()
/// is removed when the object goes out of scope (and its own directory with it). One use at a
/// time per thread.
class ScratchFiles {
public:
    /// Throws olvex::SystemError when the directory cannot be created.
    ScratchFiles();
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    /// The path of `name` inside the directory; removed with this object.
    std::string file(const std::string& name);

private:
    std::optional<ScratchDir> own_;
    const ScratchDir* dir_;
    std::vector<std::string> files_;
};

OLVEX_END_NAMESPACE
