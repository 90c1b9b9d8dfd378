#pragma once

#include <QString>
#include <QWidget>

class QFormLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quil {

class UserDefaults;

// The collapsible titled section every settings form is a column of. Its open
// state lives in `defaults` under expandedKey(storage key), the storage key
// being the title unless one is given; open while nothing is stored. Sections
// with one storage key share one state, in whatever window they show. A click
// anywhere on the title row, or on the disclosure arrow, flips the state and
// stores it at once. The trailing view shows only while open. Main thread;
// `defaults` must outlive the section.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(UserDefaults &defaults, const QString &title, const QString &storageKey = {},
                    QWidget *parent = nullptr);

    static QString expandedKey(const QString &storageKey);

    QString title() const { return m_title; }
    QString storageKey() const { return m_storageKey; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!isExpanded()); }

    // The rows shown while open.
    QFormLayout *form() const { return m_form; }
    QWidget *body() const { return m_body; }
    QWidget *titleRow() const { return m_titleRow; }
    // Shown right after the title, whether open or not.
    void setAccessory(QWidget *accessory);
    // Shown at the header's far end while open.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();

    UserDefaults &m_defaults;
    QString m_title;
    QString m_storageKey;
    QToolButton *m_arrow;
    QWidget *m_titleRow;
    QHBoxLayout *m_titleLayout;
    QHBoxLayout *m_header;
    QWidget *m_body;
    QFormLayout *m_form;
    QWidget *m_trailing = nullptr;
};

} // namespace quil
