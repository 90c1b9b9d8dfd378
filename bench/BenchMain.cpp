// The one main of every benchmark executable: an event loop for the code that
// needs one, settings kept out of the user's own folders, and no connection
// or name lookup beyond this machine (benchmarks serve themselves locally).
#include <QCoreApplication>
#include <QTemporaryDir>
#ifdef QUIL_BENCH_WIDGETS
#include <QApplication>
#endif

#include <QuilPlatform/NetworkPolicy.h>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    quil::NetworkPolicy::setLocalOnly(true);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
#ifdef QUIL_BENCH_WIDGETS
    // As the application does: a movie player may draw with OpenGL for its views.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
