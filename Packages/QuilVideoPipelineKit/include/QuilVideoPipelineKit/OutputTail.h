#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

namespace quil {

// The newest bytes of a program's error output, at most kLimit of them, kept
// in order. Any thread may append and read.
class OutputTail {
public:
    static constexpr qsizetype kLimit = 32768;

    void append(const QByteArray &bytes);
    // The kept bytes as UTF-8; a sequence cut at the start or broken anywhere
    // reads as U+FFFD.
    QString text() const;

private:
    mutable std::mutex m_mutex;
    QByteArray m_data;
};

} // namespace quil
