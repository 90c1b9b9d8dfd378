#include "QuilRQ7Upload/RQ7UploadStation.h"

#include "QuilRQ7Upload/DoneUploadsModel.h"

#include <QuilPlatform/Clock.h>

namespace quil {

RQ7UploadStation::RQ7UploadStation(Setup setup, QObject *parent)
    : RQ7UploadStation(std::move(setup), Clock::system(), parent)
{
}

RQ7UploadStation::RQ7UploadStation(Setup setup, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_done(new DoneUploadsModel(clock, this))
{
}

RQ7UploadStation::~RQ7UploadStation() = default;

void RQ7UploadStation::reloadDoneList(bool force)
{
    const QString folder = m_setup.doneFolder ? m_setup.doneFolder() : QString();
    m_done->requestRescan(folder, doneListLimit(), force);
}

} // namespace quil
