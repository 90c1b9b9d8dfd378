#pragma once

#include <QWidget>

class QLabel;

namespace quil {

class EncoderCheck;

// A one-line notice that the built-in encoder stands in for the script:
// hidden (taking no space) while the check has no problem. Follows the check
// while both live; main thread.
class EncoderMissingLine : public QWidget {
    Q_OBJECT
public:
    explicit EncoderMissingLine(EncoderCheck &check, QWidget *parent = nullptr);

    QString text() const;

private:
    void update(EncoderCheck &check);

    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace quil
