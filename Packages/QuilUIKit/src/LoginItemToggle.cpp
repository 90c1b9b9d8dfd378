#include "QuilUIKit/LoginItemToggle.h"

#include <QuilPlatform/PlatformError.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quil {

LoginItemToggle::LoginItemToggle(const QString &title, LogCallback onLog, QWidget *parent)
    : QWidget(parent)
    , m_onLog(std::move(onLog))
    , m_status(LoginItem::status())
{
    setObjectName(QStringLiteral("loginItemToggle"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_toggle = new QCheckBox(title, this);
    m_toggle->setObjectName(QStringLiteral("launchAtLogin"));
    connect(m_toggle, &QCheckBox::toggled, this, &LoginItemToggle::setLaunchAtLogin);
    layout->addWidget(m_toggle);

    m_approvalRow = new QWidget(this);
    m_approvalRow->setObjectName(QStringLiteral("loginItemApprovalHint"));
    auto *row = new QHBoxLayout(m_approvalRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *hint = new QLabel(QStringLiteral("Turned off in Settings."), m_approvalRow);
    hint->setForegroundRole(QPalette::PlaceholderText);
    auto *open = new QPushButton(QStringLiteral("Open…"), m_approvalRow);
    open->setObjectName(QStringLiteral("openLoginItems"));
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    connect(open, &QPushButton::clicked, this, [] { LoginItem::openSystemSettings(); });
    row->addWidget(hint);
    row->addWidget(open);
    row->addStretch();
    layout->addWidget(m_approvalRow);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("loginItemError"));
    m_error->setWordWrap(true);
    QPalette palette = m_error->palette();
    palette.setColor(QPalette::WindowText, QColor(0xff, 0x95, 0x00));
    m_error->setPalette(palette);
    layout->addWidget(m_error);

    // Coming back from the desktop's start-up settings shows what the user changed there.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    showStatus();
}

void LoginItemToggle::setLaunchAtLogin(bool on)
{
    try {
        if (on)
            LoginItem::registerItem();
        else
            LoginItem::unregisterItem();
        m_errorText.clear();
        if (m_onLog)
            m_onLog(on ? QStringLiteral("Login item registered.") : QStringLiteral("Login item unregistered."));
    } catch (const PlatformError &error) {
        m_errorText = error.description();
        if (m_onLog)
            m_onLog((on ? QStringLiteral("Login item register failed: ") : QStringLiteral("Login item unregister failed: ")) +
                    QString::fromUtf8(error.what()));
    }
    refresh();
}

void LoginItemToggle::refresh()
{
    m_status = LoginItem::status();
    showStatus();
}

void LoginItemToggle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void LoginItemToggle::showStatus()
{
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(m_status == LoginItem::Status::Enabled);
    m_approvalRow->setVisible(m_status == LoginItem::Status::RequiresApproval);
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
}

} // namespace quil
