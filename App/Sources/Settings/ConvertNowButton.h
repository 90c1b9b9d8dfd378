#pragma once

#include "Settings/ChapterCacheFlush.h"

#include <QuilPlatform/AsyncTask.h>

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quil {

class UserDefaults;

// "Flush intro/outro cache (both engines)" and the outcome of the last flush
// beside it. A flush is refused while a movie is being composed or chapters
// are being preprocessed, either of which may be writing those very copies.
// The files are listed and removed on a worker, since the folders may sit on a
// slow disk; the button waits, disabled, until that ends. Main thread;
// `defaults` must outlive the button.
class ConvertNowButton : public QWidget {
    Q_OBJECT
public:
    using JobsProcessing = std::function<bool()>;

    ConvertNowButton(UserDefaults &defaults, JobsProcessing jobsProcessing, QWidget *parent = nullptr);

    void flushChapterCaches();
    bool isFlushing() const { return m_flush.isRunning(); }
    QString message() const;

private:
    QCoro::Task<> flush(ChapterCacheFlush::Folders folders, CancelToken token);
    void refuse(const QString &why, const QString &when);
    void showOutcome(const QString &text);

    UserDefaults &m_defaults;
    JobsProcessing m_jobsProcessing;
    QPushButton *m_button;
    QLabel *m_message;
    AsyncTask m_flush; // last: cancelled before the widgets it writes go
};

} // namespace quil
