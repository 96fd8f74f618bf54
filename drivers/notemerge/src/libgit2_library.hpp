// The libgit2 functions that the in-process source merge calls, taken from the shared library
// when a merge first needs them (see CMakeLists.txt for why it is not linked).
#pragma once

#include <git2.h>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

struct Libgit2 {
    decltype(&git_merge_file) merge_file = nullptr;
    decltype(&git_merge_file_result_free) merge_file_result_free = nullptr;
};

/// The library of the headers this was built with, opened and started once per process (the
/// first call does it, later calls and other threads wait for it and share the result);
/// nullptr when it cannot be opened, is another version, or does not start.
const Libgit2* libgit2();

OLVEX_END_NAMESPACE
