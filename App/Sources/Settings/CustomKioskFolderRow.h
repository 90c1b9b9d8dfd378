#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QFileDialog;
class QLabel;
class QPushButton;

namespace quil {

class UserDefaults;

// The row that picks the folder whose files replace the built-in kiosk art by
// name: the chosen folder ("Built-in theme (ForKiosk)" while none is), red
// once nothing is there any more, "Choose…" and, while one is chosen,
// "Clear". A chosen folder is stored at once; cancelling the chooser changes
// nothing. Main thread; `defaults` must outlive the row.
class CustomKioskFolderRow : public QWidget {
    Q_OBJECT
public:
    explicit CustomKioskFolderRow(UserDefaults &defaults, QWidget *parent = nullptr);

    // Something exists at `path`, a leading "~" expanded.
    static bool folderExists(const QString &path);

    QString path() const;
    QLabel *pathLabel() const { return m_path; }
    QPushButton *clearButton() const { return m_clear; }
    bool shownAsMissing() const { return m_missing; }
    // The open chooser, while there is one.
    QFileDialog *chooser() const { return m_chooser; }
    void choose();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPath();

    UserDefaults &m_defaults;
    QLabel *m_path;
    QPushButton *m_clear;
    QPointer<QFileDialog> m_chooser;
    bool m_missing = false;
};

} // namespace quil
