#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

namespace quil {

class FolderListView;
class UserDefaults;

// The app folder browser sheet: a navigation stack whose root lists the
// application's folders; a folder that exists opens its listing, and every
// subfolder chosen in a listing is pushed on the same stack. A folder that
// does not exist shows in red with "missing: " and its path and cannot be
// opened. The root list is built again each time it shows. Main thread;
// `defaults` outlives the sheet.
class FileBrowserRootView : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{680, 540};

    struct AppFolder {
        QString title;
        QString folder;
        friend bool operator==(const AppFolder &, const AppFolder &) = default;
    };
    // The five folders in display order; creates the working files folder.
    static QList<AppFolder> appFolders(const UserDefaults &defaults);

    explicit FileBrowserRootView(UserDefaults &defaults, QWidget *parent = nullptr);

    QListWidget *rootList() const { return m_rootList; }
    // The listings pushed, the innermost last.
    QList<FolderListView *> listings() const { return m_listings; }
    QString navigationTitle() const;
    void push(const QString &folder);
    void pop();
    // Rebuilds the root list from the settings and the disk.
    void showRoot();

private:
    void showTop();

    UserDefaults &m_defaults;
    QPushButton *m_back;
    QLabel *m_title;
    QStackedWidget *m_stack;
    QListWidget *m_rootList;
    QList<FolderListView *> m_listings;
};

} // namespace quil
