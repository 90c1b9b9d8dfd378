#include "QuilLog/ConsoleLogSink.h"

#include "QuilLog/LogEntry.h"

#include <cstdio>

namespace quil {

void ConsoleLogSink::write(const LogEntry &entry)
{
    const QByteArray line = (entry.lineText() + QLatin1Char('\n')).toUtf8();
    // One call per line, so lines of two threads never interleave.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace quil
