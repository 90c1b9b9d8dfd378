#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <QuilLog/LogEntry.h>
#include <QuilLog/LogLevel.h>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace quil {

class MemoryLogSink;

// A live console over a MemoryLogSink: level, category and text filters,
// auto-scroll, and copy, clear and reveal. Its level picker also sets the
// shared logger's level. Owned by its parent; main thread. The sink must
// outlive the view.
class LogConsoleView : public QWidget {
    Q_OBJECT

public:
    static inline const QString kAllCategories = QStringLiteral("All");

    LogConsoleView(MemoryLogSink *sink, std::optional<QString> file = std::nullopt, QWidget *parent = nullptr);
    ~LogConsoleView() override;

    // The entries shown, in the sink's order.
    const QList<LogEntry> &shownEntries() const { return m_shown; }
    // "All", then every category of the sink's entries in ascending order.
    QStringList categories() const;

    LogLevel minLevel() const { return m_minLevel; }
    const QString &category() const { return m_category; }
    const QString &search() const { return m_search; }
    bool autoscroll() const { return m_autoscroll; }

    void copyAll();
    void reveal();

    // The console's filter rule for one entry.
    static bool matches(const LogEntry &entry, LogLevel minLevel, const QString &category, const QString &search);

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Model;

    void rebuild();
    void refreshCategories();

    MemoryLogSink *m_sink;
    std::optional<QString> m_file;
    LogLevel m_minLevel;
    QString m_category = kAllCategories;
    QString m_search;
    bool m_autoscroll = true;
    QList<LogEntry> m_shown;

    QComboBox *m_levelPicker;
    QComboBox *m_categoryPicker;
    QLineEdit *m_searchField;
    QCheckBox *m_autoscrollBox;
    QPushButton *m_copyButton;
    QPushButton *m_clearButton;
    QPushButton *m_revealButton = nullptr;
    QListView *m_list;
    Model *m_model;
    QLabel *m_countLabel;
    QLabel *m_pathLabel = nullptr;
};

} // namespace quil
