#pragma once

#include "Shared/StandardDefaults.h"

#include <QString>
#include <QVariant>

#include <map>
#include <optional>

namespace quil {

class DistributedNotificationCenter;
class UserDefaults;

// The station bus between the stations and the companion photo system, over
// the session bus's distributed notifications (DistributedNotificationCenter).
// This side sends; listening comes with the station models.
//
// Wire contract (the companion applications speak the same):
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
//   "QuilNotificationForVideo"; a message whose "senderApp" is ours (ignoring
//   case) is our own.
// - With "prefInterfaceWithQuil" off nothing is sent.
//
// Posting needs no instance. Main thread (it reads the standard defaults); a
// post that the bus refuses is logged under "bus" and otherwise dropped: a
// missing companion never stops a station.
class StationBus {
public:
    static inline const QString kMessageName = QStringLiteral("quilXNotification");
    static inline const QString kSenderApp = QStringLiteral("Quil-Video.app");
    static inline const QString kActionKey = QStringLiteral("action");
    static inline const QString kSenderAppKey = QStringLiteral("senderApp");

    // A present value sets its key, replacing one already there; an absent one removes it.
    using Extra = std::map<QString, std::optional<QVariant>>;

    static void post(const QString &action, const Extra &extra = {});
    static void postNotice(const QString &name);

    // The same, on a given center and settings.
    static void post(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &action,
                     const Extra &extra = {});
    static void postNotice(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &name);

    // {key=value, ...} sorted by key; values in their plain text form, lists bracketed.
    static QString describe(const QVariantMap &userInfo);
};

} // namespace quil
