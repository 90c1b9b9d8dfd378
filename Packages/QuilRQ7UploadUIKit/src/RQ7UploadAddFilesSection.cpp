/*
 * Builds the titled section whose whole content is a drop zone bound to the station, and keeps a
 * typed pointer to it.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadAddFilesSection.h"

#include "QuilRQ7UploadUIKit/RQ7DropZone.h"

namespace quil {

RQ7UploadAddFilesSection::RQ7UploadAddFilesSection(RQ7UploadStation &station, QWidget *parent)
    : RQ7Section(QStringLiteral("Add Files"), new RQ7DropZone(station), nullptr, parent)
    , m_dropZone(static_cast<RQ7DropZone *>(rows()))
{
    setObjectName(QStringLiteral("rq7UploadAddFilesSection"));
}

} // namespace quil
