/*
 * Reads an upload configuration from JSON, writes it back, and builds the address a photo or a
 * movie is posted to. Decoding passes through small typed readers, which look up one key and throw
 * DecodingError when it is absent or of the wrong type, so decode returns a config only after its
 * whole list of fields was read. Encoding walks one table of fields; its key strings must stay
 * equal to those decode asks for, or a written config no longer loads.
 */
#include "QuilRQ7Upload/RQ7UploadConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace quil {

namespace {

using DecodingError = RQ7UploadConfig::DecodingError;

// A key that is present with a JSON null passes here and fails later, in the type check of the
// reader that asked for it.
QJsonValue required(const QJsonObject &object, const char *key)
{
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd())
        throw DecodingError(std::string("missing key \"") + key + '"');
    return *it;
}

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw DecodingError(std::string("key \"") + key + "\" is not " + expected);
}

QString readString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        wrongType(key, "a string");
    return value.toString();
}

double readDouble(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isDouble())
        wrongType(key, "a number");
    return value.toDouble();
}

// A JSON number arrives as a double, so whole numbers are checked by hand: 3.0 reads as 3, while
// 3.5 throws. The bound of 9.0e15 lies just below 2^53, up to which a double holds each whole
// number exactly, and it keeps the cast to qint64 in range.
qint64 readInteger(const QJsonObject &object, const char *key)
{
    const double value = readDouble(object, key);
    if (!std::isfinite(value) || std::floor(value) != value || std::fabs(value) > 9.0e15)
        wrongType(key, "an integer");
    return qint64(value);
}

// Checks syntax only: neither a scheme nor a host is required here.
QUrl readUrl(const QJsonObject &object, const char *key)
{
    const QUrl url(readString(object, key), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        wrongType(key, "a URL");
    return url;
}

// One item of another type rejects the whole list; an empty array gives an empty list.
QStringList readStrings(const QJsonObject &object, const char *key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        wrongType(key, "a list of strings");
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            wrongType(key, "a list of strings");
        list << item.toString();
    }
    return list;
}

// The string a"b is written as ["a\"b"], and cutting the first and last byte leaves "a\"b".
// Compact output matters here: with indentation, line breaks would remain inside the cut brackets.
QByteArray jsonOf(const QJsonValue &value)
{
    // QJsonDocument writes only objects and arrays: wrap and unwrap.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

// Joins the base path and the configured path with single slashes: "/api/" and "upload/video" give
// "/api/upload/video", and an empty base path gives "/upload/video". Skipping empty parts drops
// leading, trailing and doubled slashes of the configured path.
QUrl RQ7UploadConfig::endpointURL(Carries carries) const
{
    const QString &path = carries == Carries::Movie ? moviePath : photoPath;
    QUrl url = baseURL;
    QString joined = url.path(QUrl::FullyDecoded);
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!joined.endsWith(QLatin1Char('/')))
            joined += QLatin1Char('/');
        joined += piece;
    }
    // DecodedMode takes the joined text literally, so a percent sign in a configured path is
    // encoded rather than read as the start of an escape.
    url.setPath(joined, QUrl::DecodedMode);
    return url;
}

QByteArray RQ7UploadConfig::encode() const
{
    QJsonArray extensions;
    for (const QString &extension : movieExtensions)
        extensions.append(extension);
    // Both kinds of URL are written fully encoded because readUrl parses them in strict mode,
    // which refuses characters such as a bare space.
    const std::pair<const char *, QJsonValue> fields[] = {
        {"baseURL", baseURL.toString(QUrl::FullyEncoded)},
        {"account", account},
        {"locationID", locationID},
        {"keypw", keypw},
        {"photoPath", photoPath},
        {"moviePath", moviePath},
        {"photoPartName", photoPartName},
        {"moviePartName", moviePartName},
        {"movieExtensions", extensions},
        {"maxConcurrentPhotos", double(maxConcurrentPhotos)},
        {"maxConcurrentMovies", double(maxConcurrentMovies)},
        {"forUploadFolder", forUploadFolder.toString(QUrl::FullyEncoded)},
        {"doneFolder", doneFolder.toString(QUrl::FullyEncoded)},
        {"retryDelaySeconds", retryDelaySeconds},
        {"stableSeconds", stableSeconds},
        {"scanIntervalSeconds", scanIntervalSeconds},
        {"minRescanSeconds", minRescanSeconds},
        {"importCollision", rawValue(importCollision)},
        {"doneCollision", rawValue(doneCollision)},
    };
    // Written by hand so that the keys keep the field order.
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        out += jsonOf(QString::fromLatin1(key)) + ':' + jsonOf(value);
    }
    return out + '}';
}

// Unknown keys are ignored and the first problem ends the decoding. Ranges are not checked here: a
// count of 0 is accepted, and RQ7UploadQueue::schedule raises it to 1 when it plans.
RQ7UploadConfig RQ7UploadConfig::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw DecodingError("not a JSON object");
    const QJsonObject o = document.object();
    RQ7UploadConfig config;
    config.baseURL = readUrl(o, "baseURL");
    config.account = readString(o, "account");
    config.locationID = readString(o, "locationID");
    config.keypw = readString(o, "keypw");
    config.photoPath = readString(o, "photoPath");
    config.moviePath = readString(o, "moviePath");
    config.photoPartName = readString(o, "photoPartName");
    config.moviePartName = readString(o, "moviePartName");
    config.movieExtensions = readStrings(o, "movieExtensions");
    config.maxConcurrentPhotos = readInteger(o, "maxConcurrentPhotos");
    config.maxConcurrentMovies = readInteger(o, "maxConcurrentMovies");
    config.forUploadFolder = readUrl(o, "forUploadFolder");
    config.doneFolder = readUrl(o, "doneFolder");
    config.retryDelaySeconds = readDouble(o, "retryDelaySeconds");
    config.stableSeconds = readDouble(o, "stableSeconds");
    config.scanIntervalSeconds = readDouble(o, "scanIntervalSeconds");
    config.minRescanSeconds = readDouble(o, "minRescanSeconds");
    // The text may be a proper JSON string and still name no policy; that case reports the same
    // kind of error as a wrong type.
    const auto importCollision = importCollisionFromRaw(readString(o, "importCollision"));
    if (!importCollision)
        wrongType("importCollision", "a collision policy");
    config.importCollision = *importCollision;
    const auto doneCollision = doneCollisionFromRaw(readString(o, "doneCollision"));
    if (!doneCollision)
        wrongType("doneCollision", "a collision policy");
    config.doneCollision = *doneCollision;
    return config;
}

// Drops the user name and password from the address, for text such as the log line of
// RQ7UploadQueue::startJob.
QString redactedUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

} // namespace quil
