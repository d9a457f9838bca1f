#!/usr/bin/env bash
# Builds Quelbar and starts it on the sample company directory. On a fresh
# Debian machine, as root, it first installs what is missing. Arguments are
# passed on to the program (for example ShowTestMenu).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
source scripts/ensure-packages.sh

build=${QUELBAR_BUILD_DIR:-build} # the build directory, shared with test.sh
case $build in /*) ;; *) build="$root/$build" ;; esac
echo "Building Quelbar (${build#"$root"/}/) ..."
mkdir -p "$build"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log"; exit 1; }
fi
targets=(quelbar)
if cmake --build "$build" --target help 2>/dev/null | grep -q '^make-sample-company:'; then
    targets+=(make-sample-company)
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1 ||
    { grep -E 'error|Error|FAILED' -A3 "$build/build.log" | head -100; exit 1; }

# The sample company, made once; delete sample-company/ to make it anew.
company="$root/sample-company"
if [ ! -d "$company" ]; then
    if [ -x "$build/tools/make-sample-company" ]; then
        echo "Creating the sample company directory sample-company/ ..."
        "$build/tools/make-sample-company" >/dev/null
    else
        echo "No sample-company generator in this build (${build#"$root"/}/tools/make-sample-company): starting without sample data."
    fi
fi
workdir="$root"
[ -d "$company" ] && workdir="$company"

# Quelbar's directory list starts at its working directory.
cd "$workdir"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec "$build/quelbar" "$@"
fi
if command -v xvfb-run >/dev/null; then
    echo "No display: running Quelbar on a virtual X display (xvfb-run); nothing will be visible."
    echo "To see it, run ./run.sh from a desktop session, or with ssh -X."
    exec xvfb-run -a "$build/quelbar" "$@"
fi
echo "No display. Run ./run.sh in a desktop session, or start it headless with:" >&2
echo "  cd $workdir && xvfb-run -a $build/quelbar   (or QT_QPA_PLATFORM=offscreen $build/quelbar)" >&2
exit 1
