#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace quil::test {

// Catches what the code under test hands to QDesktopServices::openUrl for one
// scheme instead of starting a real application. Unregisters itself when it
// goes, so a test that fails early leaves no handler pointing at freed memory.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    explicit OpenedUrls(QString scheme = QStringLiteral("file"));
    ~OpenedUrls() override;

    QList<QUrl> urls;

private Q_SLOTS:
    void open(const QUrl &url);

private:
    QString m_scheme;
};

} // namespace quil::test
