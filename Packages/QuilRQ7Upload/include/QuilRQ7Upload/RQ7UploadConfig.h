#pragma once

#include "QuilRQ7Upload/RQ7DoneCollision.h"
#include "QuilRQ7Upload/RQ7ImportCollision.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace quil {

// Everything the upload queue needs to know, built by the upload station from
// its settings. A plain value; fields in declaration order are also the coded
// order. keypw is the key password: it travels in the upload body only and
// never appears in a log line, a failure text or debug output.
struct RQ7UploadConfig {
    QUrl baseURL;
    QString account;
    QString locationID;
    QString keypw;
    QString photoPath;
    QString moviePath;
    QString photoPartName;
    QString moviePartName;
    QStringList movieExtensions;
    qint64 maxConcurrentPhotos = 1;
    qint64 maxConcurrentMovies = 1;
    QUrl forUploadFolder; // file URL
    QUrl doneFolder; // file URL
    double retryDelaySeconds = 0;
    double stableSeconds = 0;
    double scanIntervalSeconds = 0;
    double minRescanSeconds = 0;
    RQ7ImportCollision importCollision = RQ7ImportCollision::Duplicate;
    RQ7DoneCollision doneCollision = RQ7DoneCollision::KeepBoth;

    // The URL a request is posted to: baseURL with each non-empty "/"-separated
    // piece of moviePath (movie) or photoPath (photo) appended.
    enum class Carries { Photo, Movie };
    QUrl endpointURL(Carries carries) const;

    // JSON object with the nineteen keys in field order.
    QByteArray encode() const;
    // Every key is required and must have its type; throws DecodingError.
    static RQ7UploadConfig decode(const QByteArray &json);

    class DecodingError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    friend bool operator==(const RQ7UploadConfig &, const RQ7UploadConfig &) = default;
};

// A URL as a log line may show it: without any user name or password.
QString redactedUrl(const QUrl &url);

} // namespace quil
