// The main of a benchmark that draws through Qt: a GUI application on the
// offscreen platform (no display needed), then the registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>

inline int RunBenchmarksOffscreen(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
