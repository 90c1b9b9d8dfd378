#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QWidget>


class QLabel;
class QPushButton;

namespace quil {

class RQ7Caption;
class RQ7ProgressRing;
class RQ7UploadStation;
struct RQ7ImportProgress;

// Where photos, movies and folders are dropped, or chosen, to be added to
// forUpload. While the station imports it shows the progress with a Cancel
// button; below, the pairing hint and the station's last outcome line.
// Main thread.
class RQ7DropZone : public QWidget {
    Q_OBJECT

public:
    static inline const QString kDropText = QStringLiteral("Drop photos, movies or folders here");
    static inline const QString kHint = QStringLiteral(
        "A movie needs its thumbnail beside it (name.mp4 + name.mp4.jpg) \u2014 drop both, or their folder.");

    explicit RQ7DropZone(RQ7UploadStation &station, QWidget *parent = nullptr);

    // "Adding 1,234 of 5,000…": the counts in the locale's grouping.
    static QString addingText(const RQ7ImportProgress &progress, const QLocale &locale);

    // Whether a drag hovers over the zone.
    bool dropTargeted() const { return m_dropTargeted; }
    // Whether a file chooser is open.
    bool showImporter() const { return m_chooser != nullptr; }
    QFileDialog *chooser() const { return m_chooser; }

    // Opens the chooser for photos and movies (several at once), or for one folder.
    void chooseFiles();
    void chooseFolder();

Q_SIGNALS:
    void dropTargetedChanged(bool targeted);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDropTargeted(bool targeted);
    void openChooser(bool folders);
    void refresh();

    RQ7UploadStation &m_station;
    bool m_dropTargeted = false;
    QPointer<QFileDialog> m_chooser;
    QWidget *m_idle = nullptr;
    QWidget *m_busy = nullptr;
    RQ7ProgressRing *m_ring = nullptr;
    QLabel *m_adding = nullptr;
    RQ7Caption *m_message = nullptr;
};

} // namespace quil
