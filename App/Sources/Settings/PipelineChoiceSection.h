#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quil {

class SettingsSection;
class UserDefaults;

// The "Processing Pipeline" section: which composing engine makes the finished
// movie and at what size, which engine is really in force, a notice when the
// script engine cannot work, and "Preprocess Chapters Now", which fills the
// built-in engine's chapter cache ahead of the first take. A preprocessing
// belongs to the application, not to the window: closing the window lets it
// finish (and log its outcome) without touching the closed window. Main thread;
// `defaults` must outlive every preprocessing started here.
class PipelineChoiceSection : public QWidget {
    Q_OBJECT
public:
    explicit PipelineChoiceSection(UserDefaults &defaults, QWidget *parent = nullptr);

    static const QList<std::pair<QString, QString>> &mergeMethods();
    static const QList<std::pair<QString, QString>> &outputSizes();
    // "1 chapter ready (2.4 sec)", "2 chapters ready (…)" or "No chapter files found.".
    static QString preprocessStatusText(int files, double seconds);
    // Preprocessings still running, wherever they were started.
    static int runningPreprocessings();

    void preprocessChapters();
    bool isPreprocessing() const { return m_preprocessing; }
    std::optional<QString> preprocessStatus() const { return m_preprocessStatus; }
    QString activeText() const;

Q_SIGNALS:
    void preprocessStatusChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setPreprocessing(bool running);
    void showPreprocessStatus(const QString &text);
    void showActive();

    UserDefaults &m_defaults;
    SettingsSection *m_section;
    QLabel *m_active;
    QPushButton *m_preprocess;
    QProgressBar *m_busy;
    QLabel *m_status;
    bool m_preprocessing = false;
    std::optional<QString> m_preprocessStatus;
};

} // namespace quil
