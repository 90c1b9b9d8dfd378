#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace quil {

// One upload settings section: a title, its rows and an optional accessory
// beside the title. Drawn through the nearest RQ7SectionWrapper up the parent
// chain; without one it is a plain section whose header (title, then
// accessory) is left out when the title is empty. The section's reactions to
// its controls live in the section, so a wrapper changes only the look.
// Owns its rows and accessory. Main thread.
class RQ7Section : public QWidget {
    Q_OBJECT

public:
    // `accessory` may be null.
    RQ7Section(QString title, QWidget *rows, QWidget *accessory, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    QWidget *rows() const { return m_rows; }
    // The widget the wrapper returned, or the plain section's frame.
    QWidget *shown() const { return m_shown; }
    // Reads the wrapper afresh and draws the section again.
    void rebuild();

protected:
    bool event(QEvent *event) override;

private:
    QString m_title;
    QWidget *m_rows;
    QWidget *m_accessory;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_shown;
};

} // namespace quil
