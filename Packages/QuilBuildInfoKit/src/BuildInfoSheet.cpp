/*
 * Puts a new BuildInfoView above a Done button in a dialog that blocks only its parent window. The
 * short constructor fills in the running build's values and the system clock, then hands over to
 * the full one.
 */
#include "QuilBuildInfoKit/BuildInfoSheet.h"

#include <QuilBuildInfoKit/BuildInfoView.h>
#include <QuilPlatform/Clock.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

BuildInfoSheet::BuildInfoSheet(QWidget *parent)
    : BuildInfoSheet(SigningInfo::current(), AppVersionInfo::current(), Clock::system(), parent)
{
}

BuildInfoSheet::BuildInfoSheet(std::optional<SigningInfo> info, AppVersionInfo version, Clock &clock, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("buildInfoSheet"));
    setWindowTitle(QStringLiteral("Build & Signing"));
    setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog, so it must be created with new, and holders need a guarded
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(560, 520);
    auto *layout = new QVBoxLayout(this);
    m_view = new BuildInfoView(std::move(info), std::move(version), clock, this);
    // The stretch gives spare height to the view, not to the buttons.
    layout->addWidget(m_view, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("doneButton"));
    // Return then closes the sheet.
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace quil
