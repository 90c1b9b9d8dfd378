#pragma once

#include <QWidget>

class QStackedLayout;

namespace quil {

class PlayerLayerView;
class SalesStationModel;

// What the customer sees on the second screen: the staff's movie, fitted on
// black and without controls, or, while no movie is chosen, an invitation to
// scan a ticket. Follows the model's chosen clip. Main thread; the model
// outlives it.
class CustomerDisplayView : public QWidget {
    Q_OBJECT

public:
    static inline const QString kInvitation = QStringLiteral("Scan your ticket to see your video!");

    explicit CustomerDisplayView(SalesStationModel &model, QWidget *parent = nullptr);

    // The movie's view while a clip is chosen; null otherwise.
    PlayerLayerView *playerView() const;

private:
    void follow();

    SalesStationModel &m_model;
    QStackedLayout *m_stack;
    QWidget *m_invitation;
    PlayerLayerView *m_player;
};

} // namespace quil
