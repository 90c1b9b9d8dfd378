#pragma once

#include <QuilPlatform/AsyncTask.h>

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace quil {

// One upload folder: its name, its stored path (red when it names no
// folder), "Change…" to choose another and a button that opens it in the
// file manager. A chosen folder that differs from the path is handed to
// `store`. Each draw has the folder looked at again off the main thread (a
// stalled network mount must not stall the window) and shows the last
// answer. Main thread.
class RQ7UploadFolderRow : public QWidget {
    Q_OBJECT

public:
    using Store = std::function<void(const QString &path)>;
    // Whether a path names a folder; called off the main thread.
    using FolderCheck = std::function<bool(const QString &path)>;

    RQ7UploadFolderRow(QString title, QString path, Store store, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }
    // Shows a path stored elsewhere.
    void setPath(const QString &path);
    // What the chooser does with the folder picked.
    void choose(const QString &folder);
    // Whether the path, "~" expanded, names an existing folder; looked at after every draw.
    static bool namesFolder(const QString &path);
    // The look-up behind the colour (namesFolder unless replaced).
    void setFolderCheck(FolderCheck check) { m_check = std::move(check); }
    // The last answer for the shown path; none before the first one.
    std::optional<bool> shownNamesFolder() const { return m_namesFolder; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openChooser();
    void lookAgain();
    QCoro::Task<> lookFlow(QString path, CancelToken token);
    void restyle();

    QString m_title;
    QString m_path;
    Store m_store;
    QLabel *m_shown;
    FolderCheck m_check = &RQ7UploadFolderRow::namesFolder;
    std::optional<bool> m_namesFolder;
    AsyncTask m_lookTask; // last: cancelled first
};

} // namespace quil
