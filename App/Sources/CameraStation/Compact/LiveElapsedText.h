#pragma once

#include <QLabel>
#include <QPointer>

namespace quil {

class CameraStationModel;

// The elapsed time of the running take as the model writes it, in plain text
// without styling of its own (its users give it font and colour). A view; main thread.
class LiveElapsedText : public QLabel {
    Q_OBJECT
public:
    explicit LiveElapsedText(CameraStationModel *model, QWidget *parent = nullptr);

private:
    QPointer<CameraStationModel> m_model;
};

} // namespace quil
