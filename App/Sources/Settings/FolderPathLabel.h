#pragma once

#include <QLabel>
#include <QString>

namespace quil {

// The path line of a folder row: the whole text in its tooltip, elided in the
// middle to the label's width (again on every resize, without looking at the
// disk), in the caption style, red while nothing is at the path. The row
// decides what is shown and whether it is missing. Main thread.
class FolderPathLabel : public QLabel {
    Q_OBJECT
public:
    explicit FolderPathLabel(QWidget *parent = nullptr);

    void showPath(const QString &text, bool missing);
    bool shownAsMissing() const { return m_missing; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_text;
    bool m_missing = false;
};

} // namespace quil
