#pragma once

#include <QuilRQ7Upload/DoneUploadEntry.h>

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace quil {

class RQ7Thumbnail;

// One line of the doneUpload list: a picture or the kind's symbol, the file
// name (marked " + .jpg" for a movie with its thumbnail), the customer code
// with the record's account label, and the date and size. No state or actions
// of its own: the list chooses the entry, the picture and the label, and
// builds a new row when they change. Main thread.
class DoneUploadRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThumbnailSide = 32;
    static constexpr int kSymbolWidth = 18;

    DoneUploadRow(DoneUploadEntry entry, std::optional<QString> accountLabel, std::optional<QString> thumbnailPath,
                  QWidget *parent = nullptr);

    // The texts and the symbol, for their tables of cases.
    static QString title(const DoneUploadEntry &entry);
    static QString codeLine(const QString &code, const std::optional<QString> &accountLabel);
    // The time alone for a date on the day of `now`, else the date and the time.
    static QString dateText(const QDateTime &date, const QDateTime &now);
    static QString sizeText(qint64 bytes);
    static QString kindSymbol(RQ7ItemKind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void elideTitle();

    DoneUploadEntry m_entry;
    QLabel *m_title;
    QLabel *m_date;
};

} // namespace quil
