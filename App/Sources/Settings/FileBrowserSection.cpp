#include "Settings/FileBrowserSection.h"

#include "Settings/FileBrowserRootView.h"

#include <QFormLayout>
#include <QPushButton>

namespace quil {

FileBrowserSection::FileBrowserSection(UserDefaults &defaults, QWidget *parent)
    : SettingsSection(defaults, QStringLiteral("Files"), {}, parent)
    , m_defaults(defaults)
    , m_browse(new QPushButton(QStringLiteral("Browse App Folders\u2026")))
{
    form()->addRow(m_browse);
    connect(m_browse, &QPushButton::clicked, this, &FileBrowserSection::openBrowser);
}

void FileBrowserSection::openBrowser()
{
    if (m_browser) {
        m_browser->raise();
        return;
    }
    // Each opening starts at the root list; closing discards the pushed listings.
    m_browser = new FileBrowserRootView(m_defaults, window());
    m_browser->setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setWindowModality(Qt::WindowModal);
    m_browser->open();
}

// Out of line: the header knows the browser's type only by name.
FileBrowserRootView *FileBrowserSection::browser() const
{
    return m_browser;
}

bool FileBrowserSection::showsBrowser() const
{
    return m_browser != nullptr;
}

} // namespace quil
