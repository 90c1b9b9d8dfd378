#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace quil {

// One upload folder: its name, its stored path (red when it names no
// folder), "Change…" to choose another and a button that opens it in the
// file manager. A chosen folder that differs from the path is handed to
// `store`. Main thread.
class RQ7UploadFolderRow : public QWidget {
    Q_OBJECT

public:
    using Store = std::function<void(const QString &path)>;

    RQ7UploadFolderRow(QString title, QString path, Store store, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }
    // Shows a path stored elsewhere.
    void setPath(const QString &path);
    // What the chooser does with the folder picked.
    void choose(const QString &folder);
    // Whether the path, "~" expanded, names an existing folder; tested at every draw.
    static bool namesFolder(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openChooser();

    QString m_title;
    QString m_path;
    Store m_store;
    QLabel *m_shown;
};

} // namespace quil
