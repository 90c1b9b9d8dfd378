#pragma once

#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quil {

// Lists the upload files under `root`: visible regular files whose names the
// engine uploads, with their size and modification time, in the order a
// depth-first walk meets them. Hidden names are neither listed nor entered,
// links are never followed and an unreadable subfolder is passed over.
//
// One thread reads the folders; the lstat each file needs, which is most of a
// listing's time, runs on a few helper threads once a folder holds more than a
// handful of names. Blocking; call it off the main thread.
QList<RQ7UploadQueue::Entry> walkUploadFolder(const QString &root, const QStringList &movieExtensions);

} // namespace quil
