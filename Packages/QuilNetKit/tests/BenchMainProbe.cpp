// One benchmark case, built with the benchmarks' own main, that tries to
// leave this machine the ways a benchmark could (a name lookup, a raw
// connection to an outside address) and prints what each got.
#include <QuilPlatform/NameResolver.h>
#include <QuilPlatform/NetConnection.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void TriesToLeaveThisMachine(benchmark::State &state)
{
    for (auto _ : state) {
    }
    const quil::NameResolver::Lookup lookup = quil::NameResolver::lookup(QStringLiteral("bench.quil-guard.invalid"));
    std::printf("lookup: %s\n", qPrintable(lookup.ok ? QStringLiteral("answered") : lookup.error));
    quil::NetConnection::Request request;
    request.host = QStringLiteral("192.0.2.1"); // a documentation address: nothing answers there
    request.port = 443;
    request.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const quil::NetConnection::Outcome outcome = quil::NetConnection::exchange(request);
    std::printf("connect: %s\n", qPrintable(outcome.error.value_or(QStringLiteral("went out"))));
    std::fflush(stdout);
}

} // namespace

BENCHMARK(TriesToLeaveThisMachine)->Iterations(1);
