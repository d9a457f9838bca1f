#!/usr/bin/env bash
# Builds Quelbar and runs every test: the whole program in build/, then the
# Qt-free libraries and their tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, then the tests of the trip
# database, the collector and the analyses, whose code runs on worker
# threads, under ThreadSanitizer in build-tsan/. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A data race or lock-order report ends its test process with a failure.
export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1

status=0
configure_and_build() { # dir, cmake options...
    local dir=$1; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
    fi
    cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { grep -E 'error|Error|FAILED' -A3 "$dir/build.log" | head -100; return 1; }
}
run_tests() { # dir, label, [command that ctest runs under...]
    local dir=$1
    echo "== $2"
    shift 2
    local rc
    set +e
    "$@" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^ +Start +[0-9]+: '
    rc=${PIPESTATUS[0]}
    set -e
    return "$rc"
}

mkdir -p build build-asan build-tsan
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
run_tests build "all tests" || status=1
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQUELBAR_WITH_QT=OFF -DQUELBAR_SANITIZE=ON -DQUELBAR_BENCH=OFF || exit 1
run_tests build-asan "Qt-free tests under AddressSanitizer and UndefinedBehaviorSanitizer" || status=1
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBAR_WITH_QT=OFF -DQUELBAR_TSAN=ON -DQUELBAR_BENCH=OFF || exit 1
# ThreadSanitizer cannot always place its shadow memory under the widest
# address randomisation of newer kernels; without randomisation it can.
no_randomisation=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_randomisation=(setarch "$(uname -m)" -R)
fi
run_tests build-tsan "trip-database, collector and analysis tests under ThreadSanitizer" "${no_randomisation[@]}" || status=1
exit $status
