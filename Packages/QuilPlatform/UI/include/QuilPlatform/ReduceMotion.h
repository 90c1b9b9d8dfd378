#pragma once

#include <QObject>
#include <QDBusMessage>
#include <QVariant>

#include <functional>

#include <optional>

namespace quil {

// Whether the interface should skip its animations: the one source every
// control asks. The desktop's own setting wins where it can be read (the
// desktop portal's "org.freedesktop.appearance reduced-motion", else GNOME's
// "org.gnome.desktop.interface enable-animations", both read over the session
// bus and followed while the application runs); when the desktop does not say,
// the application's own setting decides (setSettingValue); without either,
// motion is allowed.
//
// shared() is created on first use; it and every instance live on the main
// thread.
class ReduceMotion : public QObject {
    Q_OBJECT

public:
    enum class Desktop { Ask, Ignore };

    explicit ReduceMotion(Desktop desktop = Desktop::Ask, QObject *parent = nullptr);
    ~ReduceMotion() override;

    static ReduceMotion &shared();

    bool isOn() const;
    // The desktop's answer, absent until (or unless) it has been read.
    std::optional<bool> desktopValue() const { return m_desktop; }
    // The application's own setting, used when the desktop gives no answer.
    void setSettingValue(std::optional<bool> reduce);

Q_SIGNALS:
    void changed(bool on);

private Q_SLOTS:
    void desktopSettingChanged(const QDBusMessage &message);

private:
    void readDesktop();
    void readKey(const QString &group, const QString &key);
    void setDesktopValue(const QString &group, const QString &key, const QVariant &value);
    void update(const std::function<void()> &mutation);

    std::optional<bool> m_desktop;
    bool m_desktopFromAppearance = false;
    std::optional<bool> m_setting;
};

} // namespace quil
