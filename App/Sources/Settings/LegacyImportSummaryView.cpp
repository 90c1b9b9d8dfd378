#include "Settings/LegacyImportSummaryView.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

namespace quil {

LegacyImportSummaryView::LegacyImportSummaryView(LegacyImportRequest request, std::function<void(bool)> onDone, QWidget *parent)
    : QDialog(parent)
    , m_request(std::move(request))
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("legacyImportSummary"));
    setWindowTitle(QStringLiteral("Import settings from Quil-Video 2.x"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    QString heading = m_request.source + QStringLiteral(": %1 settings").arg(m_request.raw.size());
    if (m_request.sourceModifiedAt)
        heading += QStringLiteral(", saved ") + m_request.sourceModifiedAt->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    layout->addWidget(new QLabel(heading, this));
    auto *keys = new QListWidget(this);
    keys->addItems(m_request.raw.keys());
    layout->addWidget(keys);
    // Nothing is changed from here: taking settings over is done key by key in the review.
    layout->addWidget(new QLabel(QStringLiteral("Nothing has been changed. Review and import them in Settings ▸ General."), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this](int) {
        if (m_onDone)
            m_onDone(false);
    });
}

} // namespace quil
