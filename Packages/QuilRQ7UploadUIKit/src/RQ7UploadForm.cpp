/*
 * Stacks the upload sections in one column, from the top: account, folders, added files, queue and
 * advanced settings. They share the one station passed in, which has to outlive the form because
 * sections keep a reference to it. Each section is a child of the form and is destroyed with it.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadForm.h"

#include "QuilRQ7UploadUIKit/RQ7UploadAccountSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadAddFilesSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadAdvancedSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadFoldersSection.h"
#include "QuilRQ7UploadUIKit/RQ7UploadQueueSection.h"

#include <QVBoxLayout>

namespace quil {

RQ7UploadForm::RQ7UploadForm(RQ7UploadStation &station, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
{
    setObjectName(QStringLiteral("rq7UploadForm"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new RQ7UploadAccountSection(station, RQ7UploadAccountSection::RunningToggle::Shown, this));
    layout->addWidget(new RQ7UploadFoldersSection(station, nullptr, this));
    layout->addWidget(new RQ7UploadAddFilesSection(station, this));
    // The application's station keeps no done index: titled, no accounts, no fill mode.
    RQ7UploadQueueSection::Options queue;
    queue.showsAccount = false;
    queue.showsTitle = true;
    layout->addWidget(new RQ7UploadQueueSection(station, queue, Clock::system(), this));
    layout->addWidget(new RQ7UploadAdvancedSection(station, nullptr, this));
    // The stretch at the end takes up spare height below the last section.
    layout->addStretch();
}

} // namespace quil
