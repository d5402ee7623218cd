#!/usr/bin/env bash
# Renders the hand-written man page with man-db (or groff) and fails on any warning: a roff
# mistake (an unknown macro, a line that cannot be set) shows as one.
#   man-page-renders.sh <velmora-cli.1>
set -euo pipefail
page=$1
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings=mac,font,range,el,scale,number,right-brace,missing,input,escape,space,di,tab,char,reg,delim,syntax -l "$page" 2>&1 >/dev/null || true)
  rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
elif command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1 || true)
  rendered=$(groff -man -Tutf8 "$page" 2>/dev/null)
else
  echo "SKIP: neither man nor groff is installed"
  exit 77
fi
if [ -n "$warnings" ]; then
  echo "the man page renders with warnings:"
  echo "$warnings"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS OUTPUT "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^$section" <<<"$rendered" || { echo "no section $section"; exit 1; }
done
echo "the man page renders without warnings"
