#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QFileDialog;
class QLabel;
class QPushButton;

namespace quil {

class FolderPathLabel;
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

    QString path() const;
    QLabel *pathLabel() const;
    QPushButton *clearButton() const { return m_clear; }
    bool shownAsMissing() const;
    // The open chooser, while there is one.
    QFileDialog *chooser() const { return m_chooser; }
    void choose();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPath();

    UserDefaults &m_defaults;
    FolderPathLabel *m_path;
    QPushButton *m_clear;
    QPointer<QFileDialog> m_chooser;
};

} // namespace quil
