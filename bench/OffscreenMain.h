// The main of a benchmark that draws through Qt: a GUI application on the
// offscreen platform (no display needed), then the registered benchmarks;
// and the window-sized picture such a benchmark paints its graphs into.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

// The size of the picture a benchmark paints a window's graph into.
constexpr int WINDOW_WIDTH = 1000;
constexpr int WINDOW_HEIGHT = 800;

// The window's picture, white: painted afresh for each drawing, as a window
// does on showing and resizing.
inline QImage &WindowPicture()
{
    static QImage picture(WINDOW_WIDTH, WINDOW_HEIGHT, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

inline int RunBenchmarksOffscreen(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
