#include "QuilUIKit/LoginItemPanel.h"

#include <QuilPlatform/PlatformError.h>

#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace quil {

namespace {

const QColor kOrange(0xff, 0x95, 0x00);

QLabel *caption(const QString &text, QWidget *parent, const QColor &colour = QColor())
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour.isValid() ? colour : palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

QColor dotColour(LoginItem::Status status, const QPalette &palette)
{
    switch (status) {
    case LoginItem::Status::Enabled: return QColor(0x34, 0xc7, 0x59);
    case LoginItem::Status::RequiresApproval: return kOrange;
    case LoginItem::Status::NotFound: return QColor(0xff, 0x3b, 0x30);
    default: return palette.color(QPalette::PlaceholderText);
    }
}

} // namespace

LoginItemPanel::LoginItemPanel(LogCallback onLog, QWidget *parent)
    : QWidget(parent)
    , m_onLog(std::move(onLog))
    , m_status(LoginItem::status())
{
    setObjectName(QStringLiteral("loginItemPanel"));
    setMinimumWidth(460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Launch at Login"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title);
    heading->addWidget(caption(QStringLiteral("XDG autostart entry"), this));
    layout->addLayout(heading);

    auto *box = new QGroupBox(this);
    auto *boxLayout = new QVBoxLayout(box);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("Status"), box));
    m_dot = new QWidget(box);
    m_dot->setObjectName(QStringLiteral("loginItemStatusDot"));
    m_dot->setFixedSize(9, 9);
    m_name = new QLabel(box);
    m_name->setObjectName(QStringLiteral("loginItemStatusName"));
    m_name->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_dot);
    row->addWidget(m_name);
    row->addStretch();
    boxLayout->addLayout(row);
    m_explanation = caption(QString(), box);
    m_explanation->setObjectName(QStringLiteral("loginItemExplanation"));
    boxLayout->addWidget(m_explanation);
    layout->addWidget(box);

    auto *buttons = new QHBoxLayout;
    m_register = new QPushButton(QStringLiteral("Register"), this);
    m_register->setObjectName(QStringLiteral("loginItemRegister"));
    m_unregister = new QPushButton(QStringLiteral("Unregister"), this);
    m_unregister->setObjectName(QStringLiteral("loginItemUnregister"));
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("loginItemRefresh"));
    buttons->addWidget(m_register);
    buttons->addWidget(m_unregister);
    buttons->addStretch();
    buttons->addWidget(refreshButton);
    layout->addLayout(buttons);
    connect(m_register, &QPushButton::clicked, this, [this] { run(QStringLiteral("register"), &LoginItem::registerItem); });
    connect(m_unregister, &QPushButton::clicked, this,
            [this] { run(QStringLiteral("unregister"), &LoginItem::unregisterItem); });
    connect(refreshButton, &QPushButton::clicked, this, &LoginItemPanel::refresh);

    auto *open = new QPushButton(QStringLiteral("Open the Autostart Folder…"), this);
    open->setObjectName(QStringLiteral("loginItemOpenFolder"));
    connect(open, &QPushButton::clicked, this, [] { LoginItem::openSystemSettings(); });
    layout->addWidget(open, 0, Qt::AlignLeft);

    m_action = caption(QString(), this);
    m_action->setObjectName(QStringLiteral("loginItemLastAction"));
    layout->addWidget(m_action);
    m_error = caption(QString(), this, kOrange);
    m_error->setObjectName(QStringLiteral("loginItemLastError"));
    layout->addWidget(m_error);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto *place = new QVBoxLayout;
    place->setSpacing(4);
    auto *from = caption(QStringLiteral("Running from"), this);
    QFont fromFont = from->font();
    fromFont.setBold(true);
    from->setFont(fromFont);
    place->addWidget(from);
    auto *path = caption(LoginItem::bundlePath(), this);
    path->setObjectName(QStringLiteral("loginItemBundlePath"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(path->font().pointSizeF());
    path->setFont(mono);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    place->addWidget(path);
    if (!LoginItem::isInApplicationsFolder()) {
        auto *notice = caption(QStringLiteral("Not in /usr — registration is unreliable from here. Install a packaged "
                                              "build to /usr and test there."),
                               this, kOrange);
        notice->setObjectName(QStringLiteral("loginItemNotInstalledNotice"));
        place->addWidget(notice);
    }
    layout->addLayout(place);
    layout->addStretch();

    m_poll.setInterval(2s);
    connect(&m_poll, &QTimer::timeout, this, &LoginItemPanel::refresh);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    showStatus();
}

void LoginItemPanel::run(const QString &name, const std::function<void()> &operation)
{
    try {
        operation();
        m_lastError.reset();
        m_lastAction = name + QStringLiteral("() returned without throwing.");
        if (m_onLog)
            m_onLog(QStringLiteral("Login item ") + name + QStringLiteral(" succeeded."));
    } catch (const PlatformError &error) {
        m_lastError = name + QStringLiteral("() failed: ") + error.description();
        m_lastAction.reset();
        if (m_onLog)
            m_onLog(QStringLiteral("Login item ") + name + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
    }
    refresh();
}

void LoginItemPanel::refresh()
{
    m_status = LoginItem::status();
    showStatus();
}

void LoginItemPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    m_poll.start();
}

void LoginItemPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_poll.stop();
}

void LoginItemPanel::showStatus()
{
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(dotColour(m_status, palette()).name()));
    m_name->setText(LoginItem::statusName(m_status));
    const auto explanation = LoginItem::statusExplanation(m_status);
    m_explanation->setText(explanation.value_or(QString()));
    m_explanation->setVisible(explanation.has_value());
    m_register->setEnabled(m_status != LoginItem::Status::Enabled);
    m_unregister->setEnabled(m_status != LoginItem::Status::NotRegistered);
    m_action->setText(m_lastAction.value_or(QString()));
    m_action->setVisible(m_lastAction.has_value());
    m_error->setText(m_lastError.value_or(QString()));
    m_error->setVisible(m_lastError.has_value());
}

} // namespace quil
