#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks that every installed file is in its standard
# place and that the installed velmora-cli runs, then starts the installed program in an empty
# directory on a virtual display, chooses Help and waits for the help window at its contents
# topic: the program found its help file in the installed data directory, not beside itself
# and not in the current directory.
#   install-finds-help.sh <build dir>
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/velmora-install-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
desktop=share/applications/example.velmora.velmora.desktop
for f in bin/velmora share/velmora/Velhelp.hlp $desktop \
         share/metainfo/example.velmora.velmora.metainfo.xml share/man/man1/velmora.1.gz \
         share/doc/velmora/copyright share/doc/velmora/changelog.gz \
         share/icons/hicolor/48x48/apps/velmora.png share/icons/hicolor/128x128/apps/velmora.png \
         share/icons/hicolor/256x256/apps/velmora.png bin/velmora-cli share/man/man1/velmora-cli.1.gz \
         share/bash-completion/completions/velmora-cli; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
[ -x "$prefix/bin/velmora" ] || { echo "bin/velmora is not executable"; status=1; }
"$prefix/bin/velmora-cli" --version | grep -q '^velmora-cli ' || { echo "the installed velmora-cli does not run"; status=1; }
[ ! -e "$prefix/bin/Velhelp.hlp" ] || { echo "a help file beside the program would hide the data directory rule"; status=1; }
grep -q '^Exec=velmora$' "$prefix/$desktop" || { echo "desktop entry: no Exec=velmora"; status=1; }
grep -q '^Icon=velmora$' "$prefix/$desktop" || { echo "desktop entry: no Icon=velmora"; status=1; }
[ $status -eq 0 ] || exit $status

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "SKIP: xvfb-run and xdotool are needed to drive the installed program"
  exit 77
fi

mkdir "$work/start"
cat > "$work/drive.sh" <<'DRIVE'
#!/usr/bin/env bash
set -u
cd "$1"
"$2/bin/velmora" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Velmora 1\.5$' | head -1)
[ -n "$main" ] || { echo "the installed program's main window did not appear"; exit 1; }
for attempt in 1 2 3 4 5; do
  xdotool windowfocus --sync "$main" 2>/dev/null
  xdotool key --clearmodifiers alt+h
  if timeout 5 xdotool search --sync --onlyvisible --name '^Velmora Help - Contents$' >/dev/null; then
    echo "the installed program opened its help file at the contents"
    exit 0
  fi
done
echo "no help window: the installed program did not find its help file"
exit 1
DRIVE
chmod +x "$work/drive.sh"
export QT_QPA_PLATFORM=xcb
# Each attempt on a display of its own, searched from a random number up, so that tests that
# start virtual displays at the same moment do not meet on one.
for attempt in 1 2 3; do
  if xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
       "$work/drive.sh" "$work/start" "$prefix"; then
    exit 0
  fi
  echo "attempt $attempt failed"
done
exit 1
