#pragma once

#include "Common/StandardDefaults.h"

#include <QuilPlatform/DistributedNotificationCenter.h>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quil {

class UserDefaults;

// The station bus between the stations and the companion photo system, over
// the session bus's distributed notifications (DistributedNotificationCenter).
//
// Wire contract (the companion applications speak the same; D-Bus types in
// parentheses, every userInfo is a{sv}):
// - A bus message is the notification "quilXNotification" with an empty
//   object and the userInfo {"senderApp": "Quil-Video.app" (s), "action": <word> (s)}
//   plus the caller's extra keys; every sender of this application passes none.
//   Action words sent: "statusIsRecording", "statusNotRecording",
//   "statusMovieThumbnailCreated".
// - A notice is a notification with a name only ("NotificationQuilVideoRecordingDidBegin",
//   "NotificationQuilVideoRecordingDidEnd", "NotificationQuilVideoThumbnailCompleted"),
//   the object this process's id in decimal and an empty userInfo. A message
//   always goes out before its notice.
// - Listened names: "quilXNotification", "QuilVideoAppNotification",
//   "QuilNotificationForVideo", any object. Keys read: "action" (s, required),
//   "senderApp" (s, optional; ours, ignoring case, marks our own message, which
//   is dropped), and per action word (any letter case):
//     Camera Station: "SetCustomerID" with "customerID" (s, required) and
//     "folderPath" (s, optional); "newCustomerSittingStarted" with "value" (s);
//     "StartRecording", "StopRecording", "GetStatus", "burnVideo".
//     Sales Station: "burnVideo" with "movieFile" (s, not empty) and
//     "sourceItem" (as, av of s, or one s); "playvideofile" with "moviepath"
//     (s, not empty); "StopPlayingMovie".
//   A value of another D-Bus type counts as missing. A message whose action
//   word has a control character or whose texts (anywhere in it) are longer
//   than kMaxTextLength is logged and dropped.
// - With "prefInterfaceWithQuil" off nothing is sent, the Camera Station does
//   not listen and the Sales Station only plays and stops movies.
//
// Any program of the user's session can speak on the bus: every value passed
// to a handler is untrusted outside input. The paths ("folderPath",
// "movieFile", "moviepath") are passed on as they came; the handlers confine them.
// Log lines never carry a value unbounded: described values are cut at
// kMaxLoggedValueLength characters and their control characters escaped.
//
// Posting needs no instance. A StationBus instance listens; its owner (a
// station model) keeps it and calls it on the main thread, where the handlers
// run too, each in a main-thread task of its own queued after the message's
// "IN" line, never inside the bus callback. A post that the bus refuses, or a
// listen without a session bus, is logged under "bus" and otherwise dropped: a
// missing companion never stops a station.
class StationBus {
public:
    static inline const QString kMessageName = QStringLiteral("quilXNotification");
    static inline const QStringList kListenedNames{QStringLiteral("quilXNotification"),
                                                   QStringLiteral("QuilVideoAppNotification"),
                                                   QStringLiteral("QuilNotificationForVideo")};
    static inline const QString kSenderApp = QStringLiteral("Quil-Video.app");
    static inline const QString kActionKey = QStringLiteral("action");
    static inline const QString kSenderAppKey = QStringLiteral("senderApp");
    // Longer texts in an incoming message are not from a companion: the message is dropped.
    static constexpr qsizetype kMaxTextLength = 4096;
    static constexpr qsizetype kMaxLoggedValueLength = 200;

    // Played and stopped even with "prefInterfaceWithQuil" off (lower case).
    static inline const QSet<QString> alwaysAllowedSalesActions{QStringLiteral("playvideofile"),
                                                                 QStringLiteral("stopplayingmovie")};

    // The Camera Station's handlers, built by its model; each holds the model
    // weakly and does nothing once it is gone.
    struct CameraHandlers {
        std::function<void(QString customerID, std::optional<QString> folderPath)> setCustomerID;
        std::function<void(QString value)> newCustomerSitting;
        std::function<void()> startRecording;
        std::function<void()> stopRecording;
        std::function<void()> getStatus;
        std::function<void()> burnVideoInWrongMode;
        std::function<void(QString action)> unknown; // the action as received
    };
    // The Sales Station's handlers.
    using BurnHandler = std::function<void(QString movieFile, QStringList sourceItems)>;
    using PlayHandler = std::function<void(QString moviePath)>;
    using StopHandler = std::function<void()>;
    using UnknownHandler = std::function<void(QString action)>;

    // Given the action as received and the message's whole userInfo.
    using Handler = std::function<void(QString action, QVariantMap userInfo)>;

    // A present value sets its key, replacing one already there; an absent one removes it.
    using Extra = std::map<QString, std::optional<QVariant>>;

    // Listens on the process's center and reads the standard defaults.
    StationBus();
    // Listens on `center` and reads "prefInterfaceWithQuil" from `defaults`;
    // `defaults` must outlive the bus, the center may go first.
    StationBus(DistributedNotificationCenter &center, const UserDefaults &defaults);
    StationBus(const StationBus &) = delete;
    StationBus &operator=(const StationBus &) = delete;
    ~StationBus(); // stops listening

    // The observer tokens, one per listened name; empty while not listening.
    const std::vector<DistributedNotificationCenter::ObserverId> &observers() const;

    // Observes the listened names (once: nothing happens while listening) and
    // hands every message that is not our own to `handler`.
    void listen(Handler handler);
    // Listens with the Camera Station's dispatch when "prefInterfaceWithQuil"
    // is on now; the setting is not looked at again until the next start.
    void startCamera(CameraHandlers handlers);
    // Listens with the Sales Station's dispatch, which reads the setting for every message.
    void startSales(BurnHandler burn, PlayHandler play, StopHandler stop, UnknownHandler unknown);
    // Removes every observer; a later listen() registers afresh.
    void stop();

    static void post(const QString &action, const Extra &extra = {});
    static void postNotice(const QString &name);

    // The same, on a given center and settings.
    static void post(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &action,
                     const Extra &extra = {});
    static void postNotice(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &name);

    // {key=value, ...} sorted by key, ", " between entries; texts without
    // quotes, lists as [a, b], dictionaries as nested {key=value}, Booleans as
    // true/false, data as "3 bytes"; control characters escaped (\n, \t,
    // \r, \u001b). With `maxValueLength`, each text longer than that is cut
    // and marked "…(+<n> chars)", and a list shows at most that many items.
    static QString describe(const QVariantMap &userInfo, std::optional<qsizetype> maxValueLength = std::nullopt);

private:
    struct State {
        QPointer<DistributedNotificationCenter> center;
        const UserDefaults *defaults = nullptr;
        std::vector<DistributedNotificationCenter::ObserverId> observers;
    };

    static void receive(const QString &name, const QVariantMap &userInfo, const Handler &handler);
    static void dispatchCamera(const CameraHandlers &handlers, const QString &action, const QVariantMap &userInfo);
    static void dispatchSales(const std::weak_ptr<const State> &bus, const BurnHandler &burn, const PlayHandler &play,
                              const StopHandler &stop, const UnknownHandler &unknown, const QString &action,
                              const QVariantMap &userInfo);

    // Shared so that the sales dispatch can hold the bus weakly.
    std::shared_ptr<State> m_state;
};

} // namespace quil
