#pragma once

#include "QuilRQ7UploadUIKit/RQ7QueueRow.h"
#include "QuilRQ7UploadUIKit/RQ7RowPictures.h"

#include <QuilRQ7Upload/RQ7ProgressStyle.h>
#include <QuilPlatform/Clock.h>

#include <QWidget>

#include <optional>

class QLabel;
class QListView;

namespace quil {

class RQ7ForUploadsModel;
class RQ7RowPictures;
class RQ7UploadStation;

// The forUpload list of the queue section: the waiting and sending files as
// painted rows under pinned "Sending" and "Waiting" headers (or without
// headers while nothing is sent or flagged), "Nothing in forUpload." when
// empty, and a footer with the queue's status line, a summary, "Rescan" and a
// button that opens forUpload. One model and one delegate however many files
// wait. Main thread.
class RQ7ForUploadsList : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowSpacing = 6;

    RQ7ForUploadsList(RQ7UploadStation &station, bool showThumbnails, RQ7ProgressStyle progressStyle,
                      std::optional<int> listHeight, Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~RQ7ForUploadsList() override;

    void setShowThumbnails(bool show);
    void setProgressStyle(RQ7ProgressStyle style);
    void setListHeight(std::optional<int> height);

    RQ7ForUploadsModel &model() const { return *m_model; }
    QListView *view() const { return m_view; }
    RQ7RowPictures &pictures() const { return *m_pictures; }
    // What a row asks its pictures for: its files' size, and its picture when shown.
    static RQ7RowPictures::Request pictureRequest(const RQ7QueueRow &row, bool showThumbnails, double scale);

Q_SIGNALS:
    // Where the footer row ends, in global coordinates.
    void captionBottomChanged(int globalY);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showMenu(const QPoint &at);

    RQ7UploadStation &m_station;
    RQ7ForUploadsModel *m_model;
    RQ7RowPictures *m_pictures;
    QListView *m_view;
    QLabel *m_empty;
    QLabel *m_summary;
    QWidget *m_footer;
    std::optional<int> m_listHeight;
    int m_lastBottom = -1;
};

} // namespace quil
