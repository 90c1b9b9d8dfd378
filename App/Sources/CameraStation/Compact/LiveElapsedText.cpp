/*
 * Shows the model's elapsed text in a label and replaces it at each change the model reports.
 */
#include "CameraStation/Compact/LiveElapsedText.h"

#include "CameraStation/CameraStationModel.h"

namespace quil {

LiveElapsedText::LiveElapsedText(CameraStationModel *model, QWidget *parent)
    : QLabel(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("liveElapsedText"));
    setTextFormat(Qt::PlainText);
    if (!model)
        return;
    // Set once here, as the signal tells only of later changes.
    setText(model->elapsedText());
    connect(model, &CameraStationModel::elapsedTextChanged, this, [this] {
        if (m_model)
            setText(m_model->elapsedText());
    });
}

} // namespace quil
