#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace quil {

class UserDefaults;

// "Flush intro/outro cache (both engines)" and the outcome of the last flush
// beside it. A flush is refused while a movie is being composed, which may be
// writing those very copies. Main thread; `defaults` must outlive the button.
class ConvertNowButton : public QWidget {
    Q_OBJECT
public:
    using JobsProcessing = std::function<bool()>;

    ConvertNowButton(UserDefaults &defaults, JobsProcessing jobsProcessing, QWidget *parent = nullptr);

    void flushChapterCaches();
    QString message() const;

private:
    UserDefaults &m_defaults;
    JobsProcessing m_jobsProcessing;
    QLabel *m_message;
};

} // namespace quil
