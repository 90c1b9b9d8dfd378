/*
 * Puts plain text or a list of files on the system clipboard. Files are offered both as URLs, for
 * file managers, and as text with one encoded URL per line, for text fields.
 */
#include "QuilPlatform/Pasteboard.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace quil {

void Pasteboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void Pasteboard::setFileUris(const QStringList &paths)
{
    QList<QUrl> urls;
    QStringList lines;
    for (const QString &path : paths) {
        // Relative paths are resolved against the current directory, since a file URL needs an
        // absolute path.
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        urls.append(url);
        lines.append(url.toString(QUrl::FullyEncoded));
    }
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(lines.join(QLatin1Char('\n')));
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace quil
