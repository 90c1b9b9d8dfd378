/*
 * Decides whether animations should be reduced, from the desktop's settings portal or else from
 * the application's own setting. The portal is asked over D-Bus without blocking, and both its
 * replies and its later change signals end in setDesktopValue, which ranks the freedesktop key
 * above GNOME's. Every change of state runs through update, so changed is emitted only when the
 * resulting answer differs.
 */
#include "QuilPlatform/ReduceMotion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace quil {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kEnableAnimations = QStringLiteral("enable-animations");

// The portal wraps its answer in one variant more than the signature says.
QVariant unwrap(QVariant value)
{
    // A loop, so the plain value comes out however many variants are nested around it.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

ReduceMotion::ReduceMotion(Desktop desktop, QObject *parent)
    : QObject(parent)
{
    if (desktop == Desktop::Ask)
        readDesktop();
}

ReduceMotion::~ReduceMotion() = default;

ReduceMotion &ReduceMotion::shared()
{
    // The application object is the parent, so the first call must come after it is created, and
    // the instance is deleted with it.
    static ReduceMotion *instance = new ReduceMotion(Desktop::Ask, QCoreApplication::instance());
    return *instance;
}

bool ReduceMotion::isOn() const
{
    // A desktop answer wins even when it is false; the application's setting counts only while the
    // desktop has said nothing.
    if (m_desktop)
        return *m_desktop;
    return m_setting.value_or(false);
}

void ReduceMotion::setSettingValue(std::optional<bool> reduce)
{
    update([&] { m_setting = reduce; });
}

void ReduceMotion::update(const std::function<void()> &mutation)
{
    // Compares the effective answer and not the fields: with a desktop value present, a new
    // setting value changes m_setting but emits nothing.
    const bool before = isOn();
    mutation();
    if (isOn() != before)
        Q_EMIT changed(isOn());
}

void ReduceMotion::readDesktop()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the reads below, so a change made while they are under way is not missed.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(desktopSettingChanged(QDBusMessage)));
    readKey(kAppearance, kReducedMotion);
    readKey(kGnomeInterface, kEnableAnimations);
}

void ReduceMotion::readKey(const QString &group, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << group << key;
    // Asynchronous: a desktop without a portal must not hold up the first frame.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        // An error, such as no portal running or a key it does not know, leaves the desktop value
        // as it was.
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (!reply.isError())
            setDesktopValue(group, key, reply.argumentAt<0>().variant());
        watcher->deleteLater();
    });
}

void ReduceMotion::desktopSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signal carries group, key and value; a message of another shape is ignored.
    if (arguments.size() == 3)
        setDesktopValue(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

void ReduceMotion::setDesktopValue(const QString &group, const QString &key, const QVariant &wrapped)
{
    const QVariant value = unwrap(wrapped);
    if (group == kAppearance && key == kReducedMotion) {
        bool ok = false;
        const uint preference = value.toUInt(&ok);
        if (!ok)
            return;
        // 0 means "no preference": it does not say, so GNOME's switch may still.
        if (preference == 0 && !m_desktopFromAppearance)
            return;
        // Only 1 asks for less motion. Once this key has given an answer, a later 0 is taken as
        // off: 1 and then 0 moves m_desktop from true to false, not back to unset.
        update([&] {
            m_desktop = preference == 1;
            m_desktopFromAppearance = true;
        });
    } else if (group == kGnomeInterface && key == kEnableAnimations) {
        // The two replies may arrive in either order: GNOME's is dropped after the freedesktop key
        // has answered, and overwritten if it came first.
        if (m_desktopFromAppearance || value.userType() != QMetaType::Bool)
            return;
        // The key says the opposite of ours: animations enabled means motion is not reduced.
        update([&] { m_desktop = !value.toBool(); });
    }
}

} // namespace quil
