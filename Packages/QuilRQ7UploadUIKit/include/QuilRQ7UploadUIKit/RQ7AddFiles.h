#pragma once

#include <QList>
#include <QUrl>

namespace quil {

class RQ7UploadStation;

// Hands dropped or chosen items to the station's import, which copies them
// into forUpload (folders are searched there). Main thread.
namespace RQ7AddFiles {

// The URLs of `urls` that name local files or folders, in their order.
QList<QUrl> fileUrls(const QList<QUrl> &urls);

// Starts the station's import of the file URLs of `urls` and returns at once;
// the import runs on its own (the station shows its progress and outcome).
// With no file URL nothing starts and false is returned. The station must
// outlive the import (the application's lives for the whole run).
bool add(const QList<QUrl> &urls, RQ7UploadStation &station);

} // namespace RQ7AddFiles

} // namespace quil
