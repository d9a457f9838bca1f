#!/usr/bin/env bash
# Builds the fuzz targets of the loaders of outside input with clang and
# libFuzzer (under AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/, then runs each for a fixed number of executions with a fixed
# seed, starting from its corpus in fuzz/corpus/. Installs clang and libFuzzer
# first when they are missing; nothing else of Quelbar needs clang.
#
#   scripts/fuzz.sh [RUNS [TARGET...]]
#
# RUNS: executions per target (default 20000); TARGET: db, basefile, mapini,
# qrp, qcf
# (default all). New inputs go to build-fuzz/corpus/TARGET, never into the
# repository; an input that makes a target fail is kept as
# build-fuzz/findings/TARGET-*: once the fault is mended, copy it into
# fuzz/corpus/TARGET/ so that the tests replay it for ever.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang and its libFuzzer, besides what every build needs.
quelbar_extra_packages=(clang libclang-rt-14-dev)
source scripts/ensure-packages.sh

runs=${1:-20000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(db basefile mapini qrp qcf)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
mkdir -p build-fuzz
if [ ! -f build-fuzz/build.ninja ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DQUELBAR_WITH_QT=OFF -DQUELBAR_FUZZ=ON -DQUELBAR_BENCH=OFF -DBUILD_TESTING=OFF "${launcher[@]}" \
        >build-fuzz/configure.log 2>&1 || { cat build-fuzz/configure.log; exit 1; }
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >build-fuzz/build.log 2>&1 ||
    { grep -E 'error|FAILED' -A3 build-fuzz/build.log | head -60; exit 1; }

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/findings build-fuzz/tmp
# Each target writes its inputs into a directory of its own under TMPDIR.
export TMPDIR=$PWD/build-fuzz/tmp
status=0
for target in "${targets[@]}"; do
    seeds=(fuzz/corpus/"$target")
    # Base files, report definitions and field sets are db files too.
    [ "$target" = db ] && seeds+=(fuzz/corpus/basefile fuzz/corpus/qrp fuzz/corpus/qcf)
    mkdir -p build-fuzz/corpus/"$target"
    echo "== fuzz_$target: $runs executions, seed 1"
    # -timeout catches unbounded work from a small input; -rss_limit_mb unbounded memory.
    if ! build-fuzz/fuzz/fuzz_"$target" -runs="$runs" -seed=1 -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$target"- \
        build-fuzz/corpus/"$target" "${seeds[@]}" >build-fuzz/fuzz_"$target".log 2>&1; then
        grep -E 'ERROR|loader check failed|SUMMARY|Test unit written' build-fuzz/fuzz_"$target".log | head -20
        echo "fuzz_$target failed; the whole log is build-fuzz/fuzz_$target.log" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units|^Done' build-fuzz/fuzz_"$target".log || true
    fi
done
rm -rf build-fuzz/tmp
exit $status
