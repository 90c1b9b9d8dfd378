#pragma once

#include "Common/FolderEntry.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QListView;
class QScrollArea;
class QSlider;
class QStackedWidget;

namespace quil {

class FilePreviewSheet;
class FolderListing;
class FolderThumbStore;
class PhotoGrid;
class UserDefaults;

// The listing of one folder in the app folder browser: its subfolders, then
// its files, as a grid of thumbnails ("prefBrowserViewMode" "grid", the
// default) or as a list of rows, both painted from the listing's model.
// The folder is read off the main thread each time the view is shown and on
// the refresh key; pictures are made off it and fill in as they come, the
// cells scrolled away giving up their turn. A subfolder asks the browser to
// open it (openFolder); a movie or a picture opens the preview sheet.
// Main thread; `defaults` outlives the view.
class FolderListView : public QWidget {
    Q_OBJECT

public:
    FolderListView(UserDefaults &defaults, QString folder, QWidget *parent = nullptr);
    ~FolderListView() override;

    QString folder() const { return m_folder; }
    // The navigation title: the folder's last path component.
    QString title() const;

    FolderListing &listing() const { return *m_listing; }
    FolderThumbStore &thumbs() const { return *m_thumbs; }
    PhotoGrid *grid() const { return m_grid; }
    QListView *list() const { return m_list; }
    QSlider *zoomSlider() const { return m_zoom; }
    bool showsGrid() const;
    bool showsEmptyState() const;
    // The folder chips above the grid (one button per subfolder).
    QScrollArea *chipRow() const { return m_chipScroll; }
    FilePreviewSheet *previewSheet() const;

    // Reads the folder again (off the main thread).
    void refresh();
    // Opens a movie or an image in the preview sheet; does nothing for other kinds.
    void openPreview(const FolderEntry &entry);

Q_SIGNALS:
    void openFolder(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showEntries();
    void showViewMode();
    void showZoom();
    void rebuildChips();
    void placeEmptyState();
    void openRow(const QModelIndex &index);

    UserDefaults &m_defaults;
    QString m_folder;
    FolderListing *m_listing;
    FolderThumbStore *m_thumbs;
    QSlider *m_zoom;
    QButtonGroup *m_modes;
    QStackedWidget *m_stack;
    QScrollArea *m_chipScroll;
    QWidget *m_chips;
    QHBoxLayout *m_chipLayout;
    PhotoGrid *m_grid;
    QListView *m_list;
    QLabel *m_empty;
    QPointer<FilePreviewSheet> m_preview;
};

} // namespace quil
