#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace quil {

class QuilPlayerController;

// The trim screen: the controller's player above a start and an end slider,
// each with its time, and "Cancel" and "Save Trimmed Movie". Saving hands the
// range, smaller value first, to `onSave`; it is offered only for ranges of at
// least 0.2 s. The end fills in with the movie's duration when the view is
// first shown, or later when the duration arrives while the end is still 0.
// Main thread; the controller outlives the view.
class QuilTrimView : public QWidget {
    Q_OBJECT

public:
    QuilTrimView(QuilPlayerController *controller, std::function<void(double start, double end)> onSave,
                 std::function<void()> onCancel, QWidget *parent = nullptr);
    ~QuilTrimView() override;

    double startSeconds() const { return m_startSeconds; }
    double endSeconds() const { return m_endSeconds; }

    // A slider's time as minutes and seconds with one decimal: 75.3 gives "01:15.3".
    static QString timeText(double seconds);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row;
    void setSeconds(Row &row, double seconds);
    void applyDuration(double seconds);
    void updateSaveButton();
    void save();

    QuilPlayerController *m_controller;
    std::function<void(double, double)> m_onSave;
    std::function<void()> m_onCancel;
    double m_startSeconds = 0;
    double m_endSeconds = 0;
    bool m_shown = false;
    struct Row {
        double *seconds;
        QSlider *slider;
        QLabel *time;
    };
    Row m_start;
    Row m_end;
    QPushButton *m_save;
};

} // namespace quil
