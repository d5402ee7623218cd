#!/usr/bin/env bash
# What a Linux desktop and Debian expect of Velmora's installed files, checked with their own
# tools. Each check skips itself (exit 77) where its tool is not installed.
#   check-packaging.sh appstream <build dir>   the AppStream metadata, alone and beside the
#                                              installed desktop entry and icon it names
#   check-packaging.sh desktop <build dir>     every installed desktop entry
#   check-packaging.sh deb <source dir>        a .deb built by CPack in a scratch build with the
#                                              release preset's settings, checked by lintian
set -euo pipefail
what=$1
dir=$2
work=$(mktemp -d /tmp/velmora-packaging-XXXXXX)
trap 'rm -rf "$work"' EXIT

need() {
  command -v "$1" >/dev/null || { echo "SKIP: $1 is not installed (package $2)"; exit 77; }
}

# The build's install rules into a fresh tree, as a package lays its files out.
install_tree() {
  cmake --install "$dir" --prefix "$work/root/usr" >/dev/null
}

case $what in
appstream)
  need appstreamcli appstream
  install_tree
  shopt -s nullglob
  files=("$work"/root/usr/share/metainfo/*.metainfo.xml)
  [ ${#files[@]} -eq 1 ] || { echo "expected one metainfo file in share/metainfo, found ${#files[@]}"; exit 1; }
  # The file's name is its component id: the desktop entry it launches bears the same name.
  id=$(basename "${files[0]}" .metainfo.xml)
  grep -q "<id>$id</id>" "${files[0]}" || { echo "${files[0]}: its id is not $id"; exit 1; }
  [ -f "$work/root/usr/share/applications/$id.desktop" ] || { echo "no desktop entry $id.desktop"; exit 1; }
  appstreamcli validate --no-net "${files[0]}"
  # The tree as a whole: the launchable desktop entry is there and agrees with the metadata.
  appstreamcli validate-tree --no-net "$work/root"
  ;;
desktop)
  need desktop-file-validate desktop-file-utils
  install_tree
  shopt -s nullglob
  entries=("$work"/root/usr/share/applications/*.desktop)
  [ ${#entries[@]} -ge 1 ] || { echo "no desktop entry is installed"; exit 1; }
  status=0
  for entry in "${entries[@]}"; do
    # desktop-file-validate prints its errors and warnings, and fails on errors only.
    out=$(desktop-file-validate "$entry" 2>&1) || status=1
    if [ -n "$out" ]; then echo "$out"; status=1; fi
  done
  exit $status
  ;;
deb)
  need lintian lintian
  need dpkg-shlibdeps dpkg-dev
  # The release preset's settings, without the benchmarks, which the package does not hold:
  # the program alone builds in well under a minute.
  cmake -S "$dir" --preset release -B "$work/build" -DVELMORA_BENCH=OFF >"$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
  cmake --build "$work/build" >"$work/build.log" || { tail -50 "$work/build.log"; exit 1; }
  (cd "$work/build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
  shopt -s nullglob
  debs=("$work"/build/*.deb)
  [ ${#debs[@]} -eq 1 ] || { echo "expected one .deb, found ${#debs[@]}"; exit 1; }
  dpkg-deb --contents "${debs[0]}"
  # No error and no warning; lintian's informational notes do not fail the check.
  lintian --fail-on error,warning --tag-display-limit 0 "${debs[0]}"
  ;;
*)
  echo "unknown check: $what"
  exit 2
  ;;
esac
