#pragma once

#include <QPointer>
#include <QWidget>

class QFileDialog;
class QLabel;
class QPushButton;

namespace quil {

// A compact settings row for a folder kept as a path: a caption, the path on
// one line (shortened in the middle), "Choose…" (the folder chooser) and
// "Reveal" (shows the folder in the file manager). The path belongs to the
// owner: setFolderPath() shows it, folderPathChanged reports the user's choice.
// Main thread; owned by its parent widget.
class FolderPickerWithReveal : public QWidget {
    Q_OBJECT

public:
    FolderPickerWithReveal(const QString &label, const QString &folderPath, QWidget *parent = nullptr);

    QString folderPath() const { return m_folderPath; }
    void setFolderPath(const QString &path);
    // The path as the row shows it at its current width.
    QString shownPath() const;
    // The open chooser, while there is one.
    QFileDialog *chooser() const;

    void choose();
    void reveal();

Q_SIGNALS:
    void folderPathChanged(const QString &path);

private:
    class PathLabel;

    QString m_folderPath;
    PathLabel *m_path = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_reveal = nullptr;
    QPointer<QFileDialog> m_chooser;
};

} // namespace quil
