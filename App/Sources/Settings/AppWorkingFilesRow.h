#pragma once

#include <QuilPlatform/AsyncTask.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace quil {

// How much disk the application's own working files take (the support
// folder: raw takes and their tickets, trimmed takes, import backups, the
// chapter cache), with "Reveal" and a folded note on the subfolders. The size
// is measured off the main thread each time the row is shown and reads "…"
// until then; it is not followed while the row stays shown. A row that goes
// away first drops the result. Main thread.
class AppWorkingFilesRow : public QWidget {
    Q_OBJECT
public:
    // `folder` defaults to the application support folder.
    explicit AppWorkingFilesRow(QWidget *parent = nullptr, const QString &folder = {});

    // "…" while unmeasured, else the byte count ("1.2 MB").
    static QString sizeText(std::optional<qint64> bytes);
    static QString description();

    std::optional<qint64> size() const { return m_size; }
    QString folder() const;
    QLabel *sizeLabel() const { return m_sizeLabel; }
    QPushButton *revealButton() const { return m_reveal; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> measure(CancelToken token);

    QString m_folder;
    std::optional<qint64> m_size;
    QLabel *m_sizeLabel;
    QPushButton *m_reveal;
    AsyncTask m_measuring;
};

} // namespace quil
