#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QFileDialog>
class QLabel;
class QPushButton;

namespace quil {

class FolderPathLabel;
class UserDefaults;

// The settings row of a folder-path setting: its title, the stored path (red
// while nothing exists there), "Change…" (the folder chooser) and "Reveal"
// (selects the folder in the file manager). The path is bound to `prefKey`
// with the key's default folder; a chosen folder is stored at once, and rows
// of one key follow each other. The stored text is shown as it is ("~"
// included); the row never writes a tilde. Main thread; `defaults` must
// outlive the row.
class FolderPrefRow : public QWidget {
    Q_OBJECT
public:
    FolderPrefRow(UserDefaults &defaults, const QString &title, const QString &prefKey, QWidget *parent = nullptr);

    // A leading "~" turned into the home folder.
    static QString expandedPath(const QString &path);
    // Anything, folder or file, is at `path` (tilde expanded).
    static bool pathExists(const QString &path);

    QString path() const;
    bool shownAsMissing() const;
    QLabel *pathLabel() const;
    // The open chooser, while there is one.
    QFileDialog *chooser() const { return m_chooser; }

    void change();
    void reveal();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPath();

    UserDefaults &m_defaults;
    QString m_prefKey;
    FolderPathLabel *m_path;
    QPointer<QFileDialog> m_chooser;
};

} // namespace quil
