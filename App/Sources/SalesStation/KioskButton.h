#pragma once

#include "SalesStation/KioskImageButtonStyle.h"

#include <QAbstractButton>
#include <QImage>

#include <optional>

namespace quil {

// One of the kiosk's big buttons: the theme's image (fitted, aspect kept) in
// KioskImageButtonStyle when the art was found, else our own symbol over the
// title in white. The title is the button's accessible name either way.
// Main thread.
class KioskButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSymbolSize = 40;
    static constexpr double kSymbolOpacity = 0.85;
    static constexpr double kDisabledOpacity = 0.4;

    KioskButton(const QString &title, std::optional<KioskImageButtonStyle> art, const QImage &symbol,
                QWidget *parent = nullptr);

    // New art for the same button (the theme changed): a button in the middle
    // of its own click is never replaced.
    void setArt(std::optional<KioskImageButtonStyle> art, const QImage &symbol);

    bool showsArt() const { return m_art.has_value(); }
    const std::optional<KioskImageButtonStyle> &art() const { return m_art; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<KioskImageButtonStyle> m_art;
    QImage m_symbol;
};

} // namespace quil
