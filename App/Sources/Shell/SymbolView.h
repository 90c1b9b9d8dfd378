#pragma once

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace quil {

// One symbol (of the icon mapping, else our own), drawn square in a colour of the palette and
// drawn again when the palette changes (light or dark appearance), optionally
// turned about its centre. Owned by its parent; main thread.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString &symbolName, int side, QPalette::ColorRole role, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QPalette::ColorRole role() const { return m_role; }
    // Degrees clockwise about the centre.
    qreal rotation() const { return m_rotation; }
    void setRotation(qreal degrees);

    QSize sizeHint() const override;

    // The symbol `side` pixels square (device-independent) in `tint`: its
    // shape kept, its own colours replaced, as a palette colour cannot tint a
    // pixmap. From the icon mapping, else from our own symbols; a null pixmap
    // for a symbol neither has.
    static QPixmap tinted(const QString &symbolName, int side, const QColor &tint, qreal devicePixelRatio = 1.0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
    int m_side;
    QPalette::ColorRole m_role;
    qreal m_rotation = 0;
};

} // namespace quil
