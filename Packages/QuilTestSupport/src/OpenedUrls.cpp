/*
 * While an object lives, QDesktopServices::openUrl calls for its scheme are collected in a list
 * instead of leaving the process.
 */
#include "QuilTestSupport/OpenedUrls.h"

#include <QDesktopServices>

namespace quil::test {

OpenedUrls::OpenedUrls(QString scheme) : m_scheme(std::move(scheme))
{
    QDesktopServices::setUrlHandler(m_scheme, this, "open");
}

OpenedUrls::~OpenedUrls()
{
    QDesktopServices::unsetUrlHandler(m_scheme);
}

void OpenedUrls::open(const QUrl &url)
{
    urls.append(url);
}

} // namespace quil::test
