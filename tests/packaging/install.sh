#!/usr/bin/env bash
# install.sh BUILD-DIR TEST-DIR CONSUMER-FLAGS LIBDIR [PYTHON [PYTHON-PRELOAD]]: installs the
# build into a throw-away prefix, checks what lands where, runs the installed programs, and
# builds and runs a C++ consumer (find_package) and a C consumer (pkg-config) against the
# installed tree; with PYTHON (the python3 the package is built for), a Python consumer too.
source "$(dirname "$0")/lib.sh"
build=$1
tests=$2
flags=$3
libdir=$4
python=${5:-}
python_preload=${6:-}
prefix="$scratch/prefix"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
have_notediff=$([[ -f $build/package/notediff.pc ]] && echo yes || echo no)

run cmake --install "$build" --prefix "$prefix"
check "cmake --install into a throw-away prefix" test "$rc" = 0

expected=(
  bin/olvex bin/olvexmerge
  "$libdir/libolvexcommon.so.0" "$libdir/libnotemerge.so.0" "$libdir/libnotemerge.so"
  include/olvex/version.hpp include/olvex/json/value.hpp include/olvex/cell.hpp include/olvex/notemerge/merge.hpp
  "$libdir/pkgconfig/olvexcommon.pc" "$libdir/pkgconfig/notemerge.pc"
  "$libdir/cmake/olvex/olvexConfig.cmake" "$libdir/cmake/olvex/olvexConfigVersion.cmake" "$libdir/cmake/olvex/olvexTargets.cmake"
  share/man/man1/olvex.1 share/man/man1/olvexmerge.1 share/doc/olvex/README.md
)
if [[ $have_notediff == yes ]]; then
  expected+=(bin/olvexdiff "$libdir/libnotediff.so.0" include/olvex/notediff/diff.hpp include/olvex/notediff/notediff.h
    "$libdir/pkgconfig/notediff.pc")
fi
for f in "${expected[@]}"; do
  check "installed: $f" test -e "$prefix/$f"
done
for lib in olvexcommon notemerge $([[ $have_notediff == yes ]] && echo notediff); do
  check "lib$lib.so has the versioned SONAME lib$lib.so.0" \
    grep -q "(SONAME).*\[lib$lib.so.0\]" <(readelf -d "$prefix/$libdir/lib$lib.so")
done
check "no header template is installed" test -z "$(find "$prefix/include" -name '*.in')"
# The installed headers are the public ones, each library's include/ folder (the CMake lists name
# them one by one), and version.hpp: no internal header, none forgotten.
public_headers=$(cd "$tests/../../drivers" && find ./*/include -type f ! -name '*.in' | sed 's|^\./[^/]*/include/||'
  echo olvex/version.hpp)
installed_headers=$(cd "$prefix/include" && find . -type f | sed 's|^\./||')
check "the installed headers are exactly the public ones" \
  test "$(LC_ALL=C sort <<<"$installed_headers")" = "$(LC_ALL=C sort <<<"$public_headers")"

# The installed programs find their libraries by themselves.
env -u LD_LIBRARY_PATH "$prefix/bin/olvexmerge" --version >"$scratch/out" 2>&1 && rc=0 || rc=$?
check "installed olvexmerge runs" test "$(out)" = "olvexmerge $version"
env -u LD_LIBRARY_PATH "$prefix/bin/olvex" --version >"$scratch/out" 2>&1 && rc=0 || rc=$?
check "installed olvex runs" test "$(out)" = "olvex $version"
check "the man pages are man pages" grep -q '^\.TH "olvex" "1"' "$prefix/share/man/man1/olvex.1"

isolate_git
git init -q "$scratch/repo"
(cd "$scratch/repo" && "$prefix/bin/olvex" register >/dev/null)
check "installed olvex registers the olvexmerge installed beside it" \
  test "$(git -C "$scratch/repo" config merge.olvex.driver)" = "$prefix/bin/olvexmerge --base-file=%O --current-file=%A --incoming-file=%B --file-path=%P --conflict-status --keep-layout --text-fallback --summary --marker-size=%L --ancestor-label=%S --current-label=%X --incoming-label=%Y --source-merge=in-process"

# --- a C++ consumer through find_package(olvex) ----------------------------------------------
mkdir -p "$scratch/cxx"
cp "$tests/consumer/CMakeLists.txt" "$tests/consumer/consumer.cpp" "$scratch/cxx/"
run cmake -S "$scratch/cxx" -B "$scratch/cxx/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
check "the C++ consumer configures with find_package(olvex)" test "$rc" = 0
run cmake --build "$scratch/cxx/build"
check "the C++ consumer builds against olvex::notemerge and olvex::common" test "$rc" = 0
run "$scratch/cxx/build/consumer"
check "the C++ consumer runs" test "$rc" = 0
check "... reading a notebook through the installed library" contains "$(out)" "cell: load, version $version"
check "... catching a KeyError thrown inside libnotemerge by its kind" contains "$(out)" "merge: KeyError id"
if [[ $have_notediff == yes ]]; then
  check "... and diffing through olvex::notediff" contains "$(out)" "diff: added"
  check "... catching a TypeError thrown inside libnotediff by its kind" contains "$(out)" "diff: TypeError prev"
fi

# --- a C consumer through pkg-config ---------------------------------------------------------
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
check "pkg-config knows notemerge's version" test "$(pkg-config --modversion notemerge)" = "$version"
check "pkg-config's prefix is the installed one" \
  test "$(realpath "$(pkg-config --variable=prefix notemerge)")" = "$(realpath "$prefix")"
check "notemerge's link line brings olvexcommon along" contains "$(pkg-config --libs notemerge)" "-lolvexcommon"
if [[ $have_notediff == yes ]]; then
  # shellcheck disable=SC2046,SC2086
  run cc $flags -std=c99 -Wall -Wextra -Werror -o "$scratch/c_consumer" "$tests/consumer/consumer.c" \
    $(pkg-config --cflags --libs notediff) -Wl,-rpath,"$prefix/$libdir"
  check "the C consumer builds with pkg-config's flags for notediff" test "$rc" = 0
  run "$scratch/c_consumer"
  check "the C consumer runs" test "$rc" = 0
  check "... and gets the library's version and a diff" test "$(out)" = "notediff $version: added"

  # The examples of docs/c.md and docs/cpp.md, built with the command lines those pages give.
  examples="$tests/../../docs/examples"
  pipeline="$tests/../../examples/pipeline"
  # shellcheck disable=SC2046,SC2086
  run cc $flags -std=c99 -o "$scratch/merge" "$examples/merge.c" $(pkg-config --cflags --libs notemerge notediff) \
    -Wl,-rpath,"$prefix/$libdir"
  check "docs/c.md's example builds as the page says" test "$rc" = 0
  run "$scratch/merge" "$pipeline/base.ipynb" "$pipeline/current.ipynb" "$pipeline/incoming.ipynb" "$scratch/c.ipynb"
  check "... and runs against the installed libraries" contains "$(out)" "diff: modified cells"
  # shellcheck disable=SC2046,SC2086
  run c++ $flags -std=c++20 -o "$scratch/merge_notebooks" "$examples/merge_notebooks.cpp" \
    $(pkg-config --cflags --libs notemerge notediff) -Wl,-rpath,"$prefix/$libdir"
  check "docs/cpp.md's example builds as the page says" test "$rc" = 0
  run "$scratch/merge_notebooks" "$pipeline/base.ipynb" "$pipeline/current.ipynb" "$pipeline/incoming.ipynb" \
    "$scratch/cpp.ipynb"
  check "... and writes the merge that the C example writes" cmp "$scratch/cpp.ipynb" "$scratch/c.ipynb"
else
  echo "skip - no notediff in this build: the C consumer needs its C header"
fi

# --- a Python consumer: the installed package, from PYTHONPATH ------------------------------
if [[ -n $python ]]; then
  # Below a prefix other than /usr the package sits where Debian's python3 looks below /usr/local.
  site="$prefix/lib/python$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')/dist-packages"
  check "the Python package is installed into $site" test -f "$site/olvex/__init__.py"
  check "... with its extension, typing stub and marker" \
    test -n "$(ls "$site"/olvex/_olvex.cpython-*.so 2>/dev/null)" -a -f "$site/olvex/_olvex.pyi" -a -f "$site/olvex/py.typed"
  examples="$tests/../../examples/pipeline"
  python_env=(PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1)
  [[ -z $python_preload ]] || python_env+=(LD_PRELOAD="$python_preload" ASAN_OPTIONS=detect_leaks=0)
  (cd "$scratch" && env -u LD_LIBRARY_PATH "${python_env[@]}" "$python" "$tests/consumer/consumer.py" "$examples" "$scratch/py-merged.ipynb") >"$scratch/out" 2>"$scratch/err" && rc=0 || rc=$?
  check "the Python consumer runs" test "$rc" = 0
  check "... importing the installed package" contains "$(out)" "package: $site/olvex"
  check "... which loads the installed libraries and no others" \
    test "$(grep '^loaded: ' "$scratch/out" | grep -cv "^loaded: $prefix/")" = 0 -a \
         "$(grep -c "^loaded: $prefix/$libdir/lib" "$scratch/out")" = 3
  check "... diffs the example" contains "$(out)" "diff: added modified unchanged"
  check "... and catches a bad input as olvex.KeyError, a KeyError" contains "$(out)" "bad input: olvex.KeyError id True"
  cp "$examples/current.ipynb" "$scratch/driver-merged.ipynb"
  run env -u LD_LIBRARY_PATH "$prefix/bin/olvexmerge" --base-file "$examples/base.ipynb" \
    --current-file "$scratch/driver-merged.ipynb" --incoming-file "$examples/incoming.ipynb" --file-path pipelines/churn.ipynb
  check "... merging the example as the installed merge driver does" cmp "$scratch/py-merged.ipynb" "$scratch/driver-merged.ipynb"
else
  echo "skip - no Python package in this build"
fi
finish
