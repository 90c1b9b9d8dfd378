/*
 * Turns symbol names into icons from the desktop's icon theme and paints icons in a single colour.
 * icon() first makes sure Qt has a theme, a fallback theme and search paths, then translates the
 * name through a fixed table and asks Qt for the result. A name outside the table ends as a null
 * icon rather than an error. tinted() is independent of that path and works on whatever icon it is
 * given.
 */
#include "QuilPlatform/SystemImage.h"

#include <QHash>
#include <QPainter>
#include <QStandardPaths>

namespace quil {

QPixmap SystemImage::tinted(const QIcon &icon, int side, const QColor &colour, qreal devicePixelRatio)
{
    // The side is in logical pixels; the ratio asks for a denser pixmap, so a side of 16 at ratio
    // 2 can give 32 by 32 device pixels.
    QPixmap pixmap = icon.pixmap(QSize(side, side), devicePixelRatio);
    // An icon with nothing to draw gives a null pixmap, which a QPainter cannot paint on; the
    // caller gets it back as it is.
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the fill only where the pixmap already has alpha, so the icon's shape and
    // soft edges survive and just its colours are replaced. The default mode would fill the whole
    // square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // pixmap.size() counts device pixels while the painter works in logical ones, so on a dense
    // pixmap the rectangle reaches past the edges. The excess is clipped, and the whole icon is
    // covered.
    painter.fillRect(QRect(QPoint(), pixmap.size()), colour);
    return pixmap;
}

QString SystemImage::themeName(const QString &symbolName)
{
    // Built once, on the first call. Several symbols may share one theme icon, as "doc" and
    // "doc.text" do, so the table cannot be read backwards.
    static const QHash<QString, QString> names = {
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("chevron.up"), QStringLiteral("pan-up-symbolic")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic")},
        {QStringLiteral("scissors"), QStringLiteral("edit-cut-symbolic")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("send-to-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-conceal-symbolic")},
        {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("dialog-question-symbolic")},
        {QStringLiteral("film"), QStringLiteral("camera-video")},
        {QStringLiteral("film.stack"), QStringLiteral("folder-videos-symbolic")},
        {QStringLiteral("video"), QStringLiteral("camera-video-symbolic")},
        {QStringLiteral("video.fill"), QStringLiteral("camera-video-symbolic")},
        {QStringLiteral("video.badge.waveform"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("icloud.and.arrow.up"), QStringLiteral("send-to-symbolic")},
        {QStringLiteral("record.circle"), QStringLiteral("media-record-symbolic")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("hand.raised.circle.fill"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("dialog-question-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("exclamationmark.icloud"), QStringLiteral("dialog-error-symbolic")},
        {QStringLiteral("pause.circle"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("wifi"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("network-wireless-no-route-symbolic")},
        {QStringLiteral("wifi.slash"), QStringLiteral("network-wireless-offline-symbolic")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("network-cellular-symbolic")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("network-wired-symbolic")},
        {QStringLiteral("network"), QStringLiteral("network-workgroup-symbolic")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("insert-image-symbolic")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet-symbolic")},
    };
    // A symbol that is not listed gives an empty string, which icon() tests for.
    return names.value(symbolName);
}

void SystemImage::installFallbackTheme()
{
    // icon() comes through here on every call, so each setting below is written only when it
    // differs from what Qt already holds.
    const QString fallback = QString::fromLatin1(kFallbackTheme);
    if (QIcon::fallbackThemeName() != fallback)
        QIcon::setFallbackThemeName(fallback);
    // Without a theme of its own Qt looks nowhere, not even in the fallback:
    // start from the freedesktop base theme.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    // Some platforms (offscreen, a bare X session) give no search path at all.
    static const QStringList systemFolders = [] {
        // Worked out once per process: a data folder such as /usr/share becomes /usr/share/icons.
        QStringList folders;
        for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            folders << data + QStringLiteral("/icons");
        return folders;
    }();
    // Start from Qt's current list and append, so paths set by the platform or by the application
    // stay and keep their place ahead of the added ones.
    QStringList paths = QIcon::themeSearchPaths();
    bool added = false;
    for (const QString &folder : systemFolders) {
        if (!paths.contains(folder)) {
            paths << folder;
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
}

QIcon SystemImage::icon(const QString &symbolName)
{
    // This has to come before the lookup, because fromTheme() searches with the theme names and
    // paths in force at that moment.
    installFallbackTheme();
    const QString name = themeName(symbolName);
    // The result can also be null for a listed symbol, when neither the theme nor its fallbacks
    // have the icon.
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

} // namespace quil
