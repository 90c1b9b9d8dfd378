/*
 * Shows a root list of folders and stacks a listing on it for every folder opened. The root list
 * is page 0 of m_stack and stays there; the pages above it match m_listings in order, so push and
 * pop must change both together. Each of them ends in showTop, directly or through showRoot, which
 * brings the page, the Back button and the title into line.
 */
#include "Settings/FileBrowserRootView.h"

#include "Common/AppPrefs.h"
#include "Settings/FolderListView.h"

#include <QuilPlatform/SystemImage.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quil {

namespace {

// Holds the path a click opens; items for missing folders leave it unset.
constexpr int kFolderRole = Qt::UserRole + 1;

} // namespace

QList<FileBrowserRootView::AppFolder> FileBrowserRootView::appFolders(const UserDefaults &defaults)
{
    return {
        {QStringLiteral("Main Images Folder"), AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), defaults)},
        {QStringLiteral("App working files"), AppPrefs::appSupportFolder()},
        {QStringLiteral("Web Upload"), AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kForWebUploadFolderKey), defaults)},
        {QStringLiteral("To Be Burned"), AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kToBeBurnedFolderKey), defaults)},
        {QStringLiteral("Master Content (chapters)"),
         AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), defaults)},
    };
}

FileBrowserRootView::FileBrowserRootView(UserDefaults &defaults, QWidget *parent)
    : QDialog(parent)
    , m_defaults(defaults)
{
    setWindowTitle(QStringLiteral("App Folders"));
    setMinimumSize(kMinimumSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    m_back = new QPushButton(QStringLiteral("\u2039 Back"));
    m_back->setFlat(true);
    // Push buttons in a dialog are auto-default otherwise, and Enter could then press Back or
    // Done.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &FileBrowserRootView::pop);
    bar->addWidget(m_back);
    m_title = new QLabel;
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    bar->addWidget(m_title, 1, Qt::AlignCenter);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    layout->addLayout(bar);

    m_stack = new QStackedWidget;
    m_rootList = new QListWidget;
    m_rootList->setIconSize(QSize(20, 20));
    m_rootList->setSpacing(2);
    connect(m_rootList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // A missing folder's item yields an empty string here, so clicking it does nothing.
        const QString folder = item->data(kFolderRole).toString();
        if (!folder.isEmpty())
            push(folder);
    });
    m_stack->addWidget(m_rootList);
    layout->addWidget(m_stack, 1);
    showRoot();
}

// Reads the folder settings and checks the disk anew. Listings already pushed are kept, so with
// any of them open the top one stays in view.
void FileBrowserRootView::showRoot()
{
    m_rootList->clear();
    for (const AppFolder &folder : appFolders(m_defaults)) {
        auto *item = new QListWidgetItem(m_rootList);
        if (QFileInfo::exists(folder.folder)) {
            item->setText(folder.title);
            item->setIcon(SystemImage::icon(QStringLiteral("folder.fill")));
            item->setData(kFolderRole, folder.folder);
            item->setToolTip(folder.folder);
        } else {
            // Not a link: a red line with the path that is missing.
            item->setFlags(Qt::ItemIsEnabled);
            item->setIcon(SystemImage::icon(QStringLiteral("folder.badge.questionmark")));
            // Title and path are escaped because the label renders rich text; a "&" or "<" in a
            // folder name would otherwise be taken as markup.
            auto *label = new QLabel(folder.title.toHtmlEscaped()
                                     + QStringLiteral("<br><small style='color:#d33'>missing: %1</small>")
                                           .arg(folder.folder.toHtmlEscaped()));
            label->setTextFormat(Qt::RichText);
            // The view puts an item's widget where its text goes, after the icon.
            label->setContentsMargins(0, 2, 0, 2);
            // Disabling greys the title through the style sheet below, while the inline colour
            // keeps the "missing" line red.
            label->setEnabled(false);
            label->setStyleSheet(QStringLiteral("QLabel:disabled { color: palette(mid); }"));
            // The item has no text of its own, so the height for the label's two lines has to be
            // given to it.
            item->setSizeHint(label->sizeHint());
            m_rootList->setItemWidget(item, label);
        }
    }
    showTop();
}

QString FileBrowserRootView::navigationTitle() const
{
    return m_listings.isEmpty() ? QStringLiteral("App Folders") : m_listings.last()->title();
}

// The listing's own openFolder signal comes back here, which is how the stack grows by one page
// for each subfolder opened.
void FileBrowserRootView::push(const QString &folder)
{
    auto *listing = new FolderListView(m_defaults, folder);
    connect(listing, &FolderListView::openFolder, this, &FileBrowserRootView::push);
    m_listings.append(listing);
    m_stack->addWidget(listing);
    showTop();
}

// Does nothing at the root. removeWidget only takes the page out of the stack, so the listing is
// freed separately, once control is back in the event loop. Reaching the root rebuilds its list,
// so folders made or removed meanwhile show correctly.
void FileBrowserRootView::pop()
{
    if (m_listings.isEmpty())
        return;
    FolderListView *top = m_listings.takeLast();
    m_stack->removeWidget(top);
    top->deleteLater();
    if (m_listings.isEmpty())
        showRoot();
    else
        showTop();
}

// The last page is the innermost: with two listings pushed the stack counts 3 pages and index 2 is
// shown. At the root Back is hidden.
void FileBrowserRootView::showTop()
{
    m_stack->setCurrentIndex(m_stack->count() - 1);
    m_back->setVisible(!m_listings.isEmpty());
    m_title->setText(navigationTitle());
}

} // namespace quil
