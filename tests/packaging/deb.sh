#!/usr/bin/env bash
# deb.sh BUILD-DIR LIBDIR: builds the Debian package with CPack and checks its files, its control
# fields and that its programs run where the package puts them.
source "$(dirname "$0")/lib.sh"
build=$1
lib=./usr/$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
have_notediff=$([[ -f $build/package/notediff.pc ]] && echo yes || echo no)

run cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb"
check "cpack builds a .deb" test "$rc" = 0
deb=$(ls "$scratch"/deb/*.deb 2>/dev/null | head -n 1)
check "... named for the package, version and architecture" \
  test "$(basename "$deb")" = "olvex_${version}_$(dpkg --print-architecture).deb"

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
finish
