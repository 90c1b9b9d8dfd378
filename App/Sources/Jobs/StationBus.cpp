/*
 * Carries commands between the stations and companion programs over distributed notifications. An
 * incoming notification goes from an observer set up by listen() to receive(), which drops it or
 * queues a main-thread task; for the two stations that task ends in dispatchCamera() or
 * dispatchSales(), where a lower-case word table picks the handler. The observer list in the
 * shared state doubles as the sign that the bus is listening, and stop() empties it so that
 * listening can start again. Sending uses static functions that check the preference, log and pass
 * the message to the center. The text helpers at the top serve the log lines and the checks on
 * incoming values.
 */
#include "Jobs/StationBus.h"

#include "Common/AppPrefs.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace quil {

namespace {

const QString kCategory = QStringLiteral("bus");
// Padded to the width of "OUT ", so that incoming and outgoing lines align in the log.
const QString kIn = QStringLiteral("IN  ");

// This Unicode category covers U+0000 to U+001F and U+007F to U+009F: newline, tab and escape
// count, a space does not.
bool isControl(QChar character)
{
    return character.category() == QChar::Other_Control;
}

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

// Control characters would let a value forge or garble log lines.
QString escaped(QStringView text)
{
    if (!std::any_of(text.cbegin(), text.cend(), isControl))
        return text.toString();
    QString out;
    // Each escape is longer than the character it replaces. The spare places cover a few of them;
    // beyond that the string grows by itself.
    out.reserve(text.size() + 8);
    for (const QChar character : text) {
        if (!isControl(character))
            out += character;
        else if (character == u'\n')
            out += QStringLiteral("\\n");
        else if (character == u'\t')
            out += QStringLiteral("\\t");
        else if (character == u'\r')
            out += QStringLiteral("\\r");
        else
            out += QStringLiteral("\\u%1").arg(character.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

// Cuts before escaping, so the limit counts characters of the original text and the result can be
// longer than the limit. With a limit of 200, a text of 250 characters gives its first 200 and
// "…(+50 chars)"; one of exactly 200 stays whole.
QString bounded(const QString &text, std::optional<qsizetype> limit)
{
    if (!limit || text.size() <= *limit)
        return escaped(text);
    return escaped(QStringView(text).first(*limit)) + QStringLiteral("…(+%1 chars)").arg(text.size() - *limit);
}

// Declared ahead because describeMap() and plainText() call each other for nested values.
QString plainText(const QVariant &value, std::optional<qsizetype> limit);

QString describeMap(const QVariantMap &map, std::optional<qsizetype> limit)
{
    // QVariantMap keeps its keys in ascending order.
    QStringList entries;
    qsizetype shown = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++shown) {
        // The limit caps the number of entries as well as the length of texts: with a limit of 2
        // and three entries, two are shown, followed by "…(+1 entries)".
        if (limit && shown == *limit) {
            entries << QStringLiteral("…(+%1 entries)").arg(map.size() - shown);
            break;
        }
        entries << bounded(it.key(), limit) + QLatin1Char('=') + plainText(it.value(), limit);
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The limit is handed down unchanged, so it applies afresh to each text, list and map at each
// depth. It does not bound the length of the whole result.
QString plainText(const QVariant &value, std::optional<qsizetype> limit)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        QStringList items;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (limit && i == *limit) {
                items << QStringLiteral("…(+%1 items)").arg(list.size() - i);
                break;
            }
            items << plainText(list.at(i), limit);
        }
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap:
        return describeMap(value.toMap(), limit);
    // Only the size of binary data is shown, not its bytes.
    case QMetaType::QByteArray:
        return QStringLiteral("%1 bytes").arg(value.toByteArray().size());
    // Numbers and Booleans appear in their text form; a type that has none gives an empty text.
    default:
        return bounded(value.toString(), limit);
    }
}

// The longest text anywhere in `value`, keys included.
qsizetype longestText(const QVariant &value)
{
    // Lengths are compared, not added up: {"a": "hello", "note": "hi"} gives 5, from the value
    // "hello". A long key counts in the same way as a long value.
    qsizetype longest = 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().size();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        for (const QVariant &item : value.toList())
            longest = std::max(longest, longestText(item));
        return longest;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            longest = std::max({longest, it.key().size(), longestText(it.value())});
        return longest;
    }
    // Numbers, Booleans and binary data count as 0, so their size never causes a message to be
    // dropped.
    default:
        return 0;
    }
}

// A value of any other type than text counts as missing.
std::optional<QString> textValue(const QVariantMap &userInfo, const QString &key)
{
    // A single lookup settles both presence and type. An empty text is still a value here and is
    // returned as one.
    const auto it = userInfo.constFind(key);
    if (it == userInfo.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// For values that are useless when empty: an empty text is reported like a missing one, so the
// caller needs only one test.
std::optional<QString> nonEmptyText(const QVariantMap &userInfo, const QString &key)
{
    auto text = textValue(userInfo, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// A list of texts as it is, one text as a list of one, anything else as none.
QStringList textList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    QStringList texts;
    for (const QVariant &item : value.toList()) {
        // One item of another type voids the whole list: ["a", 5] gives an empty list, not ["a"].
        if (item.typeId() != QMetaType::QString)
            return {};
        texts << item.toString();
    }
    return texts;
}

// The word is logged even when its message is refused, so it can still be overlong or hold control
// characters here.
QString loggedAction(const QString &action)
{
    return bounded(action, StationBus::kMaxLoggedValueLength);
}

// The value "ignored" stands for words that are known but need no action. It keeps them apart from
// words not in the table, which go to the unknown handler. The switch in dispatchCamera() has no
// default, so a new value needs its own case there.
enum class CameraAction { setCustomerID, newCustomerSitting, startRecording, stopRecording, getStatus, burnVideo, ignored };

// Keys must be lower case, because dispatchCamera() lowers the received word before looking it up.
// The table is built on the first call and reused afterwards.
const QHash<QString, CameraAction> &cameraActions()
{
    static const QHash<QString, CameraAction> actions{
        {QStringLiteral("setcustomerid"), CameraAction::setCustomerID},
        {QStringLiteral("newcustomersittingstarted"), CameraAction::newCustomerSitting},
        {QStringLiteral("startrecording"), CameraAction::startRecording},
        {QStringLiteral("stoprecording"), CameraAction::stopRecording},
        {QStringLiteral("getstatus"), CameraAction::getStatus},
        {QStringLiteral("burnvideo"), CameraAction::burnVideo},
        // Our own words and the Sales Station's.
        {QStringLiteral("statusisrecording"), CameraAction::ignored},
        {QStringLiteral("statusnotrecording"), CameraAction::ignored},
        {QStringLiteral("statusmoviethumbnailcreated"), CameraAction::ignored},
        {QStringLiteral("playvideofile"), CameraAction::ignored},
        {QStringLiteral("stopplayingmovie"), CameraAction::ignored},
    };
    return actions;
}

// The same word can play another part than on the camera side: "startrecording" is a command there
// and ignored here, while "burnvideo" is a command here and reported as sent to the wrong mode
// there.
enum class SalesAction { burnVideo, playVideoFile, stopPlayingMovie, ignored };

const QHash<QString, SalesAction> &salesActions()
{
    static const QHash<QString, SalesAction> actions{
        {QStringLiteral("burnvideo"), SalesAction::burnVideo},
        {QStringLiteral("playvideofile"), SalesAction::playVideoFile},
        {QStringLiteral("stopplayingmovie"), SalesAction::stopPlayingMovie},
        // The Camera Station's words and our own.
        {QStringLiteral("setcustomerid"), SalesAction::ignored},
        {QStringLiteral("newcustomersittingstarted"), SalesAction::ignored},
        {QStringLiteral("getstatus"), SalesAction::ignored},
        {QStringLiteral("startrecording"), SalesAction::ignored},
        {QStringLiteral("stoprecording"), SalesAction::ignored},
        {QStringLiteral("statusisrecording"), SalesAction::ignored},
        {QStringLiteral("statusnotrecording"), SalesAction::ignored},
        {QStringLiteral("statusmoviethumbnailcreated"), SalesAction::ignored},
    };
    return actions;
}

} // namespace

StationBus::StationBus() : StationBus(DistributedNotificationCenter::shared(), StandardDefaults::shared())
{
}

// The center is held in a QPointer, which turns null once the center is destroyed; listen() and
// stop() test for that.
StationBus::StationBus(DistributedNotificationCenter &center, const UserDefaults &defaults)
    : m_state(std::make_shared<State>(State{&center, &defaults, {}}))
{
}

StationBus::~StationBus()
{
    // The observers are registered with the center and would outlast this object if they were not
    // removed here.
    stop();
}

const std::vector<DistributedNotificationCenter::ObserverId> &StationBus::observers() const
{
    return m_state->observers;
}

// Registers one observer per listened name, each passing its messages to receive() with its own
// copy of the handler. Either the full set of names ends up observed or none of them.
void StationBus::listen(Handler handler)
{
    // A second set of observers would deliver each message twice.
    if (!m_state->observers.empty())
        return;
    Log &log = Log::shared();
    DistributedNotificationCenter *center = m_state->center;
    if (!center) {
        log.error(kCategory, QStringLiteral("Station bus cannot listen: its notification center is gone"));
        return;
    }
    try {
        for (const QString &name : kListenedNames) {
            m_state->observers.push_back(center->addObserver(
                name, nullptr, [handler](const DistributedNotificationCenter::Notification &notification) {
                    receive(notification.name, notification.userInfo, handler);
                }));
        }
    } catch (const PlatformError &error) {
        // Removes the observers added before the failure. If they stayed, the list would not be
        // empty and the next listen() would return without registering the rest.
        stop();
        log.error(kCategory, QStringLiteral("Station bus cannot listen: ") + QString::fromUtf8(error.what()));
        return;
    }
    log.info(kCategory, QStringLiteral("Station bus listening on ") + kListenedNames.join(QStringLiteral(", ")));
}

void StationBus::startCamera(CameraHandlers handlers)
{
    if (!AppPrefs::interfaceWithQuil(*m_state->defaults)) {
        Log::shared().info(kCategory, QStringLiteral("Station bus NOT listening — prefInterfaceWithQuil is off"));
        return;
    }
    // The callback owns the handlers and dispatchCamera() is static, so nothing here refers to the
    // bus object. A task that is already queued therefore still runs after stop().
    listen([handlers = std::move(handlers)](QString action, QVariantMap userInfo) {
        dispatchCamera(handlers, action, userInfo);
    });
}

void StationBus::startSales(BurnHandler burn, PlayHandler play, StopHandler stop, UnknownHandler unknown)
{
    // The preference is read for each message, so the callback needs the state. It holds it
    // weakly, so that neither a registered observer nor a queued task keeps the state alive after
    // the bus.
    listen([bus = std::weak_ptr<const State>(m_state), burn = std::move(burn), play = std::move(play),
            stop = std::move(stop), unknown = std::move(unknown)](QString action, QVariantMap userInfo) {
        dispatchSales(bus, burn, play, stop, unknown, action, userInfo);
    });
}

void StationBus::stop()
{
    DistributedNotificationCenter *center = m_state->center;
    // The list is emptied before the removals start, so a repeated call finds nothing to do and
    // listen() can register again. If the center is gone, the ids are simply discarded.
    for (const auto id : std::exchange(m_state->observers, {})) {
        if (center)
            center->removeObserver(id);
    }
}

// Runs inside the bus callback, so it only checks, logs and queues. The order of the checks
// matters: the action comes first because the later log lines show it, and the length check
// precedes the sender check, so an overlong message is dropped whatever sender it names.
void StationBus::receive(const QString &name, const QVariantMap &userInfo, const Handler &handler)
{
    Log &log = Log::shared();
    // An action of another type reads as missing. An empty text passes and is left to the handler.
    const std::optional<QString> action = textValue(userInfo, kActionKey);
    if (!action) {
        log.debug(kCategory, kIn + name + QStringLiteral(": no action — ignored"));
        return;
    }
    // Any program of the session can post: what no companion sends is refused
    // before anything reads it further.
    if (hasControlCharacter(*action)) {
        log.info(kCategory, kIn + name + QStringLiteral(" action=[") + loggedAction(*action) +
                                QStringLiteral("] dropped — the action has control characters"));
        return;
    }
    // A text of 4096 characters passes; one of 4097 drops the whole message. Nested lists and maps
    // are searched too, because the handler receives the userInfo whole.
    if (const qsizetype longest = longestText(userInfo); longest > kMaxTextLength) {
        log.info(kCategory, kIn + name + QStringLiteral(" action=[") + loggedAction(*action) +
                                QStringLiteral("] dropped — a text of %1 characters (at most %2)").arg(longest).arg(kMaxTextLength));
        return;
    }
    // Our own messages can come back, since the name they are sent under is also listened to. A
    // message without a sender, or with one that is not text, is treated as coming from elsewhere.
    const std::optional<QString> sender = textValue(userInfo, kSenderAppKey);
    if (sender && sender->compare(kSenderApp, Qt::CaseInsensitive) == 0) {
        log.debug(kCategory, kIn + name + QStringLiteral(" action=[") + loggedAction(*action) + QStringLiteral("] from ourselves — self-filtered"));
        return;
    }
    log.info(kCategory, [&] {
        return kIn + name + QStringLiteral(" action=[") + loggedAction(*action) + QStringLiteral("] userInfo=") +
               describe(userInfo, kMaxLoggedValueLength);
    });
    // A task of its own, after the line above: a handler never runs inside the
    // bus callback, and a flood of messages leaves the event loop turning between them.
    runOnMain([handler, action = *action, userInfo] {
        // receive() has already returned when this task runs, so the exception has to be caught
        // here, where the action word is still at hand for the log.
        try {
            handler(action, userInfo);
        } catch (const std::exception &error) {
            Log::shared().error(kCategory, QStringLiteral("IN  action=[") + loggedAction(action) +
                                               QStringLiteral("] failed: ") + QString::fromUtf8(error.what()));
        }
    });
}

void StationBus::dispatchCamera(const CameraHandlers &handlers, const QString &action, const QVariantMap &userInfo)
{
    // Lowering the word makes the match ignore letter case, while the unknown handler still gets
    // the word as it was received.
    const auto found = cameraActions().constFind(action.toLower());
    if (found == cameraActions().cend()) {
        handlers.unknown(action);
        return;
    }
    switch (*found) {
    case CameraAction::setCustomerID:
        // Without a customerID the command is dropped silently, not reported as unknown. An empty
        // customerID is passed on, and a missing folderPath arrives as nullopt.
        if (const auto customerID = textValue(userInfo, QStringLiteral("customerID")))
            handlers.setCustomerID(*customerID, textValue(userInfo, QStringLiteral("folderPath")));
        return;
    case CameraAction::newCustomerSitting:
        if (const auto value = textValue(userInfo, QStringLiteral("value")))
            handlers.newCustomerSitting(*value);
        return;
    case CameraAction::startRecording:
        handlers.startRecording();
        return;
    case CameraAction::stopRecording:
        handlers.stopRecording();
        return;
    case CameraAction::getStatus:
        handlers.getStatus();
        return;
    case CameraAction::burnVideo:
        handlers.burnVideoInWrongMode();
        return;
    case CameraAction::ignored:
        return;
    }
}

void StationBus::dispatchSales(const std::weak_ptr<const State> &bus, const BurnHandler &burn, const PlayHandler &play,
                               const StopHandler &stop, const UnknownHandler &unknown, const QString &action,
                               const QVariantMap &userInfo)
{
    const QString word = action.toLower();
    // The lock fails when a queued task runs after the bus is destroyed. That counts as the
    // preference being off, so only the play and stop words go further.
    const std::shared_ptr<const State> state = bus.lock();
    // Tested before the table lookup, so an unknown word is not reported while the preference is
    // off.
    if ((!state || !AppPrefs::interfaceWithQuil(*state->defaults)) && !alwaysAllowedSalesActions.contains(word)) {
        Log::shared().debug(kCategory, QStringLiteral("IN  action=[") + loggedAction(action) +
                                           QStringLiteral("] ignored — prefInterfaceWithQuil is off"));
        return;
    }
    const auto found = salesActions().constFind(word);
    if (found == salesActions().cend()) {
        unknown(action);
        return;
    }
    switch (*found) {
    case SalesAction::burnVideo:
        // A missing or empty movieFile reaches the unknown handler under a text made up here, not
        // under the received word. A missing sourceItem does not prevent the burn; the handler
        // then gets an empty list.
        if (const auto movieFile = nonEmptyText(userInfo, QStringLiteral("movieFile")))
            burn(*movieFile, textList(userInfo.value(QStringLiteral("sourceItem"))));
        else
            unknown(QStringLiteral("burnVideo (missing movieFile)"));
        return;
    case SalesAction::playVideoFile:
        if (const auto moviePath = nonEmptyText(userInfo, QStringLiteral("moviepath")))
            play(*moviePath);
        else
            Log::shared().info(kCategory, QStringLiteral("PlayVideoFile without moviepath — ignored"));
        return;
    case SalesAction::stopPlayingMovie:
        // This is the handler passed as a parameter, which hides the member function of the same
        // name. The observers stay registered.
        stop();
        return;
    case SalesAction::ignored:
        return;
    }
}

QString StationBus::describe(const QVariantMap &userInfo, std::optional<qsizetype> maxValueLength)
{
    return describeMap(userInfo, maxValueLength);
}

void StationBus::post(const QString &action, const Extra &extra)
{
    post(DistributedNotificationCenter::shared(), StandardDefaults::shared(), action, extra);
}

void StationBus::postNotice(const QString &name)
{
    postNotice(DistributedNotificationCenter::shared(), StandardDefaults::shared(), name);
}

void StationBus::post(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &action,
                      const Extra &extra)
{
    Log &log = Log::shared();
    if (!AppPrefs::interfaceWithQuil(defaults)) {
        log.debug(kCategory, QStringLiteral("OUT suppressed (prefInterfaceWithQuil off): action=[") + action + QLatin1Char(']'));
        return;
    }
    QVariantMap userInfo{{kSenderAppKey, kSenderApp}, {kActionKey, action}};
    // The extras are applied after the two standard keys, so they can replace or remove those as
    // well. An extra "senderApp" without a value, for example, sends a message that receive()
    // would not recognise as our own.
    for (const auto &[key, value] : extra) {
        if (value)
            userInfo.insert(key, *value);
        else
            userInfo.remove(key);
    }
    // Logged before sending, so a refused post leaves this line followed by an error line.
    log.info(kCategory, QStringLiteral("OUT ") + kMessageName + QStringLiteral(" action=[") + action +
                            QStringLiteral("] userInfo=") + describe(userInfo, kMaxLoggedValueLength));
    // A refusal ends as a log line; the caller gets no sign of it.
    try {
        center.post(kMessageName, QString(), userInfo);
    } catch (const PlatformError &error) {
        log.error(kCategory, QStringLiteral("OUT ") + kMessageName + QStringLiteral(" not sent: ") + QString::fromUtf8(error.what()));
    }
}

void StationBus::postNotice(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &name)
{
    // Unlike post(), this leaves no log line when the preference is off.
    if (!AppPrefs::interfaceWithQuil(defaults))
        return;
    Log &log = Log::shared();
    log.info(kCategory, QStringLiteral("OUT ") + name + QStringLiteral(" (modern verb, object=pid)"));
    // A notice has no senderApp key, so the process id in the object is the only mark of its
    // sender.
    try {
        center.post(name, QString::number(QCoreApplication::applicationPid()));
    } catch (const PlatformError &error) {
        log.error(kCategory, QStringLiteral("OUT ") + name + QStringLiteral(" not sent: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace quil
