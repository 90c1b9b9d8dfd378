#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quil {

// A folder shown read-only under its title — the path in the caption style,
// on one line, shortened in the middle so its start and last folder stay
// visible, selectable for copying — with "Reveal", which creates the folder
// when missing and selects it in the file manager. Keeps no state; main thread.
class LocationRow : public QWidget {
    Q_OBJECT
public:
    LocationRow(const QString &title, const QString &path, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString path() const { return m_pathText; }
    QLabel *pathLabel() const { return m_path; }
    QPushButton *revealButton() const { return m_reveal; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_title;
    QString m_pathText;
    QLabel *m_path;
    QPushButton *m_reveal;
};

} // namespace quil
