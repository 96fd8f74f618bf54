#!/usr/bin/env bash
# deb.sh BUILD-DIR LIBDIR [PYTHON [PYTHON-PRELOAD]]: builds the Debian packages with CPack and
# checks their files, their control fields and that their programs run where the packages put
# them; with PYTHON (the python3 the Python package is built for), the package python3-olvex too.
source "$(dirname "$0")/lib.sh"
build=$1
lib=./usr/$2
python=${3:-}
python_preload=${4:-}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
have_notediff=$([[ -f $build/package/notediff.pc ]] && echo yes || echo no)

run cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb"
check "cpack builds a .deb" test "$rc" = 0
deb="$scratch/deb/olvex_${version}_$(dpkg --print-architecture).deb"
check "... named for the package, version and architecture" test -f "$deb"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/olvex ./usr/bin/olvexmerge
  $lib/libolvexcommon.so.0 $lib/libnotemerge.so.0 $lib/libnotemerge.so
  "$lib/libnotemerge.so.$version"
  ./usr/include/olvex/version.hpp ./usr/include/olvex/notemerge/merge.hpp
  $lib/pkgconfig/notemerge.pc $lib/pkgconfig/olvexcommon.pc
  $lib/cmake/olvex/olvexConfig.cmake $lib/cmake/olvex/olvexTargets.cmake
  ./usr/share/man/man1/olvex.1 ./usr/share/man/man1/olvexmerge.1
)
if [[ $have_notediff == yes ]]; then
  expected+=(./usr/bin/olvexdiff $lib/libnotediff.so.0 ./usr/include/olvex/notediff/notediff.h
    $lib/pkgconfig/notediff.pc)
fi
for f in "${expected[@]}"; do
  check "the package holds $f" grep -qxF -- "$f" <<<"$contents"
done
check "every file lies under /usr" test -z "$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./' || true)"

depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for dep in git libc6 libstdc++6; do
  check "it depends on $dep" grep -qxF "$dep" <<<"$depends"
done
check "it recommends libgit2, which the in-process source merge opens at run time" \
  grep -q '^libgit2-' <<<"$(dpkg-deb -f "$deb" Recommends)"
check "its version is the project's" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "its package name is olvex" test "$(dpkg-deb -f "$deb" Package)" = olvex

dpkg-deb -x "$deb" "$scratch/root"
check "its programs are stripped" grep -q ', stripped' <(file -L "$scratch/root/usr/bin/olvex")
env -u LD_LIBRARY_PATH "$scratch/root/usr/bin/olvexmerge" --version >"$scratch/out" 2>&1 || true
check "its olvexmerge runs from where the package puts it" test "$(out)" = "olvexmerge $version"

# --- python3-olvex: the Python package, in Debian's folder for packaged modules ---------------
if [[ -n $python ]]; then
  pydeb="$scratch/deb/python3-olvex_${version}_$(dpkg --print-architecture).deb"
  check "cpack builds python3-olvex beside it" test -f "$pydeb"
  site=./usr/lib/python3/dist-packages
  pycontents=$(dpkg-deb -c "$pydeb" | awk '{print $6}')
  for f in "$site/olvex/__init__.py" "$site/olvex/_olvex.pyi" "$site/olvex/py.typed"; do
    check "python3-olvex holds $f" grep -qxF -- "$f" <<<"$pycontents"
  done
  check "... and the extension, named for its python3" grep -qx "$site/olvex/_olvex\.cpython-.*\.so" <<<"$pycontents"
  check "... and nothing outside the package folder" test -z "$(grep -v "^$site/" <<<"$pycontents" | grep -v '/$' || true)"
  check "the olvex package holds no Python" test -z "$(grep 'dist-packages' <<<"$contents" || true)"
  pydepends=$(dpkg-deb -f "$pydeb" Depends)
  minor=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  check "python3-olvex depends on olvex of its version" contains "$pydepends" "olvex (= $version)"
  check "... and on the python3 it is built for" contains "$pydepends" "python3 (>= $minor~)"
  check "... and on the C++ runtime" contains "$pydepends" "libstdc++6"
  check "its section is python" test "$(dpkg-deb -f "$pydeb" Section)" = python

  dpkg-deb -x "$pydeb" "$scratch/root"
  python_env=(PYTHONPATH="$scratch/root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1)
  [[ -z $python_preload ]] || python_env+=(LD_PRELOAD="$python_preload" ASAN_OPTIONS=detect_leaks=0)
  (cd "$scratch" && env -u LD_LIBRARY_PATH "${python_env[@]}" "$python" "$(dirname "$0")/consumer/consumer.py" \
    "$(dirname "$0")/../../examples/pipeline" "$scratch/py-merged.ipynb") >"$scratch/out" 2>"$scratch/err" && rc=0 || rc=$?
  check "the packaged Python package imports, merges and diffs" test "$rc" = 0
  check "... with the packaged libraries" test "$(grep -c "^loaded: $scratch/root/usr/" "$scratch/out")" = 4
else
  echo "skip - no Python package in this build"
fi
finish
