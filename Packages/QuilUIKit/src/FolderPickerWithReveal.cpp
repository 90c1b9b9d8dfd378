/*
 * Shows a folder path under a caption, with one button to choose another folder and one to reveal
 * the current one. m_folderPath holds the full path, while the label shows a shortened form of it.
 * Both the host and the chooser change it through setFolderPath(), which updates label and button
 * but emits nothing. folderPathChanged is sent only for a folder picked in the dialog, so a host
 * can set the path without hearing its own change back.
 */
#include "QuilUIKit/FolderPickerWithReveal.h"

#include <QuilPlatform/Workspace.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

// One line of text shortened in the middle, so both the start of a path and
// its last folder stay visible.
class FolderPickerWithReveal::PathLabel : public QWidget {
public:
    explicit PathLabel(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("folderPath"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setText(const QString &text)
    {
        m_text = text;
        // The tooltip carries the whole text, since the label may show it shortened.
        setToolTip(text);
        updateGeometry();
        update();
    }
    // Worked out from the current width at each call, so a resize needs no stored text to be
    // updated.
    QString shown() const { return QFontMetricsF(font()).elidedText(m_text, Qt::ElideMiddle, width()); }
    QSize sizeHint() const override { return {120, int(std::ceil(QFontMetricsF(font()).height()))}; }
    // Far below the text's own width, so a long path is elided instead of forcing the window
    // wider.
    QSize minimumSizeHint() const override { return {20, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
    }

private:
    QString m_text;
};

FolderPickerWithReveal::FolderPickerWithReveal(const QString &label, const QString &folderPath, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("folderPickerWithReveal"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("folderCaption"));
    caption->setTextFormat(Qt::PlainText);
    QFont small = font();
    // Two points below the widget's font but not under 8: 13 becomes 11, and 9 becomes 8. A font
    // sized in pixels reports -1 and gets 8 as well.
    small.setPointSizeF(std::max(8.0, font().pointSizeF() - 2));
    caption->setFont(small);
    QPalette faded = caption->palette();
    QColor secondary = faded.color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    faded.setColor(QPalette::WindowText, secondary);
    caption->setPalette(faded);
    column->addWidget(caption);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_path = new PathLabel(this);
    m_path->setFont(small);
    m_choose = new QPushButton(tr("Choose…"), this);
    m_choose->setObjectName(QStringLiteral("chooseButton"));
    m_choose->setFont(small);
    m_reveal = new QPushButton(tr("Reveal"), this);
    m_reveal->setObjectName(QStringLiteral("revealButton"));
    m_reveal->setFont(small);
    connect(m_choose, &QPushButton::clicked, this, &FolderPickerWithReveal::choose);
    connect(m_reveal, &QPushButton::clicked, this, &FolderPickerWithReveal::reveal);
    // The path takes the spare width; the buttons keep their own.
    row->addWidget(m_path, 1);
    row->addWidget(m_choose);
    row->addWidget(m_reveal);
    column->addLayout(row);

    m_folderPath = QStringLiteral("-"); // differs from any path, so the first set shows
    // An empty starting path has to pass the equality check too, as this call is what puts up the
    // dash and disables Reveal.
    setFolderPath(folderPath);
}

void FolderPickerWithReveal::setFolderPath(const QString &path)
{
    if (m_folderPath == path)
        return;
    m_folderPath = path;
    m_path->setText(path.isEmpty() ? QStringLiteral("—") : path);
    m_reveal->setEnabled(!path.isEmpty());
}

QString FolderPickerWithReveal::shownPath() const
{
    return m_path->shown();
}

QFileDialog *FolderPickerWithReveal::chooser() const
{
    return m_chooser;
}

void FolderPickerWithReveal::choose()
{
    // A further click while a chooser is up brings that one forward instead of opening a second.
    if (m_chooser) {
        m_chooser->raise();
        return;
    }
    auto *dialog = new QFileDialog(this, tr("Choose…"), m_folderPath);
    dialog->setObjectName(QStringLiteral("folderChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    m_chooser = dialog;
    // Cancelled or empty: the path stays as it was.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        if (files.isEmpty())
            return;
        const QString chosen = QFileInfo(files.first()).absoluteFilePath();
        // Picking the folder already set counts as no change and sends no signal.
        if (chosen == m_folderPath)
            return;
        setFolderPath(chosen);
        Q_EMIT folderPathChanged(chosen);
    });
    // Returns at once without waiting for the user; the choice arrives later through
    // filesSelected.
    dialog->open();
}

void FolderPickerWithReveal::reveal()
{
    // Passed on as it is: the file manager says so itself when the folder is gone.
    if (!m_folderPath.isEmpty())
        Workspace::revealFiles({m_folderPath});
}

} // namespace quil
