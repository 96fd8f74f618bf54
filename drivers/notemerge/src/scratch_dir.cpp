#include "scratch_dir.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "olvex/errors.hpp"
#include "cleanup.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

std::filesystem::path temp_base() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    return base;
}

}  // namespace

std::string ScratchDir::prefix() { return (temp_base() / "olvexmerge-").string(); }

ScratchDir::ScratchDir() {
    const std::filesystem::path base = temp_base();
    std::string pattern = (base / "olvexmerge-XXXXXX").string();
    // Between mkdtemp and remember the directory is known to no one: the signal handlers wait
    // for such windows to close before they remove what is remembered.
    const cleanup::Creating creating;
    if (!creating.allowed()) throw SystemError("cannot create a temporary directory: the merge is being stopped");
    // mkdtemp makes the directory with mode 0700 under a name no other call gets.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw SystemError("cannot create a temporary directory in " + base.string() + ": " + std::strerror(errno));
    }
    path_ = std::move(pattern);
    cleanup::remember(path_);  // removed by the command's signal handlers if a signal stops the merge
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    cleanup::forget(path_);
}

namespace {

thread_local ScratchReuse* reuse_here = nullptr;

}  // namespace

ScratchReuse::ScratchReuse() noexcept : outer_(reuse_here) { reuse_here = this; }

ScratchReuse::~ScratchReuse() { reuse_here = outer_; }

ScratchFiles::ScratchFiles() {
    if (ScratchReuse* reuse = reuse_here) {
        if (!reuse->dir_) reuse->dir_.emplace();
        dir_ = &*reuse->dir_;
    } else {
        own_.emplace();
        dir_ = &*own_;
    }
}

ScratchFiles::~ScratchFiles() {
    // A directory of its own goes with everything in it; in a shared one, this use's files.
    if (own_) return;
    for (const std::string& path : files_) ::unlink(path.c_str());
}

std::string ScratchFiles::file(const std::string& name) {
    std::string path = dir_->file(name);
    if (!own_) files_.push_back(path);
    return path;
}

OLVEX_END_NAMESPACE
