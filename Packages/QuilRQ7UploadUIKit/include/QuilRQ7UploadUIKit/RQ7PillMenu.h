#pragma once

#include <QString>
#include <QStringList>
#include <QToolButton>

class QActionGroup;

namespace quil {

// A pill-shaped menu button choosing one text among `options`, or "all"
// (the empty text, titled `allTitle`). It shows the chosen text, or the
// all-title, with a chevron; the menu lists the all-title first, then the
// options in order, the chosen one checked. Its host keeps the choice in step
// through setSelection() and selectionChanged(). Main thread.
class RQ7PillMenu : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    RQ7PillMenu(QString allTitle, QStringList options, QString selection, QWidget *parent = nullptr);

    const QString &selection() const { return m_selection; }
    void setSelection(const QString &selection);
    const QStringList &options() const { return m_options; }
    void setOptions(const QStringList &options);

    // What the pill shows for a selection.
    static QString shownText(const QString &selection, const QString &allTitle);

Q_SIGNALS:
    void selectionChanged(const QString &selection);

private:
    void rebuildMenu();

    QString m_allTitle;
    QStringList m_options;
    QString m_selection;
    QActionGroup *m_group = nullptr;
};

} // namespace quil
