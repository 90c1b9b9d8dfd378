#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace quil {

// Where a canvas's print goes: a printer or a file. A plain value.
struct QuilCanvasDestination {
    enum class Kind { Printer, Filepath };

    QUuid id; // fresh for every destination read
    Kind kind = Kind::Filepath;
    std::optional<QString> queue;
    std::optional<QString> model;
    std::optional<QString> papersize;
    std::optional<QString> gravity;
    std::optional<qint64> copies;
    std::optional<QString> filepath;
    QList<std::pair<QString, QString>> extras; // uninterpreted (name, text), in document order

    // "printer" and "filepath"; any other text is no kind.
    static std::optional<Kind> kindFromText(const QString &text);
    static QString kindText(Kind kind);

    friend bool operator==(const QuilCanvasDestination &, const QuilCanvasDestination &) = default;
};

} // namespace quil
