#!/usr/bin/env bash
# A test of a library without windows links that library alone: the dynamic linker's list of
# its libraries holds Qt Core and no Qt Widgets and no Qt GUI. A test that reached a window
# through its support would link them.
#   links-no-windows.sh <test executable>
set -euo pipefail
program=$1
libraries=$(ldd "$program")
if ! grep -q 'libQt6Core' <<<"$libraries"; then
  echo "$program: no Qt Core in its libraries, so ldd's list cannot be trusted:"
  echo "$libraries"
  exit 1
fi
if grep -E 'libQt6(Widgets|Gui)' <<<"$libraries"; then
  echo "$program links a window library"
  exit 1
fi
