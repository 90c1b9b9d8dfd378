#pragma once

#include <QuilPlatform/AsyncTask.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace quil {

// A square picture of a file for the upload lists: its thumbnail from the
// shared thumbnail cache once loaded off the main thread, a placeholder with
// the fallback symbol until then (and for a file without one). The picture is
// dropped while the view is hidden, so rows off screen hold none; the cache
// keeps it. Main thread.
class RQ7Thumbnail : public QWidget {
    Q_OBJECT

public:
    static constexpr double kCornerRadius = 5;

    RQ7Thumbnail(QString path, QString fallbackIcon, int side, QWidget *parent = nullptr);
    ~RQ7Thumbnail() override;

    // A new file cancels the running load and starts another while shown.
    void setPath(const QString &path);
    const QString &path() const { return m_path; }
    const QString &fallbackIcon() const { return m_fallbackIcon; }
    bool hasImage() const { return !m_image.isNull(); }

Q_SIGNALS:
    // A load ended, with or without a picture.
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load();
    QCoro::Task<> runLoad(QString path, int side, double scale, CancelToken token);

    QString m_path;
    QString m_fallbackIcon;
    int m_side;
    QImage m_image;
    AsyncTask m_load; // last: cancelled first
};

} // namespace quil
