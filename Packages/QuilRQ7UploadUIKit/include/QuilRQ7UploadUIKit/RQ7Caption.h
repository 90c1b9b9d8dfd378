#pragma once

#include "QuilRQ7UploadUIKit/RQ7Tint.h"

#include <QLabel>

namespace quil {

// A note under a setting: small, wrapped plain text in one of the tints.
class RQ7Caption : public QLabel {
    Q_OBJECT

public:
    explicit RQ7Caption(const QString &text, QWidget *parent = nullptr, RQ7Tint tint = RQ7Tint::Secondary);

    void setTint(RQ7Tint tint);
};

} // namespace quil
