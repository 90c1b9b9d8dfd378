#pragma once

#include "Jobs/StationBus.h"
#include "SalesStation/CustomerDisplay.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/MoviePlayer.h>
#include <QuilVideoCore/BarcodeAccumulator.h>
#include <QuilVideoCore/BrowseClip.h>
#include <QuilVideoPipelineKit/PipelineRequest.h>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QKeyEvent;

namespace quil {

class Clock;
class DistributedNotificationCenter;
class EncoderCheck;
class QuilPlayerController;
class UserDefaults;

// The Sales Station's observable model: it finds a customer's movies of the
// working day by a scanned or typed code, plays them, asks for an e-mail
// address and a trim when the settings want them, and composes and delivers a
// purchase (upload package and burn copy). It owns the player, the scanner's
// barcode accumulator, the station bus connection and the customer display.
// It opens no alerts: every outcome goes to `statusText`.
//
// Made and owned by the Sales Station's root window, which starts it when it
// comes on screen and stops it when it goes; main thread only. Everything it
// hands to a monitor, the accumulator, the bus, a timer or a task holds it
// weakly and does nothing once it is gone. Settings are read afresh at each use.
//
// Sound rules beyond the letter of the station's behaviour:
// - A purchase works on the clip captured when it was asked for, through the
//   e-mail and trim steps, whatever a scan selects meanwhile.
// - A trimmed copy counts only for the movie (full path) it was cut from.
// - One purchase at a time: a request while one is processing is refused
//   with a status text and a log line.
// - A movie path from the bus is used only inside the movie folders
//   (Main Images Folder, "Recording", "Trimmed"): see ConfinedMoviePath.
// - The newest search decides the clips, not the one that finishes last.
// - A change of customer while a purchase composes leaves the Trimmed folder
//   to that purchase: it goes when the purchase is done.
// - At start, the temporaries that a sale killed part-way left in the upload
//   and burn folders are removed.
// - Settings are read through their catalogues (SalesStationSettings), with
//   the one default the settings window shows.
class SalesStationModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QList<quil::BrowseClip> clips READ clips NOTIFY clipsChanged)
    Q_PROPERTY(std::optional<quil::BrowseClip> selectedClip READ selectedClip NOTIFY selectedClipChanged)
    Q_PROPERTY(std::optional<QString> kioskNotice READ kioskNotice NOTIFY kioskNoticeChanged)
    Q_PROPERTY(quint64 kioskNoticeTask READ kioskNoticeTask NOTIFY kioskNoticeTaskChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(std::optional<QString> lastDeliveredURL READ lastDeliveredURL NOTIFY lastDeliveredURLChanged)
    Q_PROPERTY(bool showSearchSheet READ showSearchSheet WRITE setShowSearchSheet NOTIFY showSearchSheetChanged)
    Q_PROPERTY(bool showEmailSheet READ showEmailSheet WRITE setShowEmailSheet NOTIFY showEmailSheetChanged)
    Q_PROPERTY(QString emailText READ emailText WRITE setEmailText NOTIFY emailTextChanged)
    Q_PROPERTY(QString emailConfirmText READ emailConfirmText WRITE setEmailConfirmText NOTIFY emailConfirmTextChanged)
    Q_PROPERTY(std::optional<QString> emailErrorMessage READ emailErrorMessage NOTIFY emailErrorMessageChanged)
    Q_PROPERTY(std::optional<QString> pendingTrimURL READ pendingTrimURL WRITE setPendingTrimURL NOTIFY
                   pendingTrimURLChanged)
    Q_PROPERTY(QObject *keyMonitor READ keyMonitor NOTIFY keyMonitorChanged)
    Q_PROPERTY(quil::CustomerDisplay *customerDisplay READ customerDisplay NOTIFY customerDisplayChanged)
    Q_PROPERTY(QObject *screenObserver READ screenObserver NOTIFY screenObserverChanged)
    Q_PROPERTY(bool customerDisplayActive READ customerDisplayActive NOTIFY customerDisplayActiveChanged)
    Q_PROPERTY(QStringList pendingEmails READ pendingEmails NOTIFY pendingEmailsChanged)

public:
    static inline const QString kIdleStatus = QStringLiteral("Find a customer to begin.");
    static inline const QString kProcessingStatus = QStringLiteral("Processing Your Movie for Purchase!  Please Wait…");
    static inline const QString kNoSelectedMovieStatus =
        QStringLiteral("No selected movie to purchase (moved or deleted?).");
    static inline const QString kBusyStatus =
        QStringLiteral("A purchase is still being processed — please wait for it to finish.");
    static inline const QString kEmailMismatch = QStringLiteral("Email addresses do not match.");
    static inline const QString kInvalidEmail = QStringLiteral("Please Enter A Valid EMAIL -> name@example.com...");
    static constexpr std::chrono::seconds kKioskNoticeLifetime{6};
    static constexpr std::chrono::milliseconds kBarcodeInterKeyGap{500};

    // What the model works with. Null members mean the application's own: the
    // standard defaults, the system clock, the session bus's notification
    // center and the shared encoder check. Tests pass theirs; each must outlive
    // the model.
    struct Setup {
        UserDefaults *defaults = nullptr;
        Clock *clock = nullptr;
        DistributedNotificationCenter *notifications = nullptr;
        EncoderCheck *encoderCheck = nullptr;
        MoviePlayer::AudioOutput audio = MoviePlayer::AudioOutput::System;
        // The screens' frames in the system's order; none: the application's screens.
        std::function<QList<QRect>()> screens;
        // Makes the customer display's window; none: no customer display.
        std::function<std::unique_ptr<CustomerDisplay>(SalesStationModel &)> makeCustomerDisplay;
    };

    explicit SalesStationModel(QObject *parent = nullptr);
    explicit SalesStationModel(Setup setup, QObject *parent = nullptr);
    ~SalesStationModel() override;

    QuilPlayerController &player() const { return *m_player; }
    BarcodeAccumulator &barcode() { return m_barcode; }
    StationBus &bus() { return m_bus; }

    QString statusText() const { return m_statusText; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QList<BrowseClip> clips() const { return m_clips; }
    std::optional<BrowseClip> selectedClip() const { return m_selectedClip; }
    std::optional<QString> kioskNotice() const { return m_kioskNotice; }
    // The identity of the task that will clear the notice; 0 while none runs.
    quint64 kioskNoticeTask() const { return m_kioskNoticeTaskId; }
    bool isProcessing() const { return m_isProcessing; }
    std::optional<QString> lastDeliveredURL() const { return m_lastDeliveredURL; }
    bool showSearchSheet() const { return m_showSearchSheet; }
    void setShowSearchSheet(bool shown);
    bool showEmailSheet() const { return m_showEmailSheet; }
    void setShowEmailSheet(bool shown);
    QString emailText() const { return m_emailText; }
    void setEmailText(const QString &text);
    QString emailConfirmText() const { return m_emailConfirmText; }
    void setEmailConfirmText(const QString &text);
    std::optional<QString> emailErrorMessage() const { return m_emailErrorMessage; }
    std::optional<QString> pendingTrimURL() const { return m_pendingTrimURL; }
    void setPendingTrimURL(const std::optional<QString> &url);
    QObject *keyMonitor() const { return m_keyMonitor.get(); }
    CustomerDisplay *customerDisplay() const { return m_customerDisplay.get(); }
    QObject *screenObserver() const { return m_screenObserver.get(); }
    bool customerDisplayActive() const { return m_customerDisplayActive; }
    QStringList pendingEmails() const { return m_pendingEmails; }

    // --- Station ---
    void start();
    void stop(); // harmless twice or without a start
    void installKeyMonitor();
    void removeKeyMonitor();
    // What the key monitor does with a key press; the event goes on unchanged.
    void handleKeyEvent(const QKeyEvent *event);
    QCoro::Task<> handleWedgeScan(QString code);
    void updateCustomerDisplay();
    void showKioskNotice(const QString &text);

    // --- Customers and movies ---
    QCoro::Task<> search();
    void playClip(const BrowseClip &clip);
    void nextCustomer();
    void finishCustomer();
    // A movie sent by path: played when it passes ConfinedMoviePath.
    bool receiveMovie(const QString &path);

    // --- Bus ---
    void handleBusBurnVideo(const QString &path);
    void handleBusPlayVideoFile(const QString &path);
    void handleBusUnknownAction(const QString &action);

    // --- Purchase ---
    void purchaseSelectedClip();
    void beginPurchase(const QStringList &emails);
    void finishEmailEntry(bool save);
    // The trim sheet wrote `url` from the movie being bought (trimmedCopyURL()).
    void trimFinished(const QString &url);
    void trimCancelled();
    // Where the trim sheet writes the trimmed copy of the movie being bought:
    // "Trimmed"/"trimmed_" + its file name; none without one.
    std::optional<QString> trimmedCopyURL() const;
    // Composes `clip` (or `source`) between the chapters and delivers it.
    QCoro::Task<> purchase(BrowseClip clip, std::optional<QString> source, QStringList emails);
    // The folder of setting `key` joined with today's calendar date (no cut-off).
    QString todayFolderURL(const QString &key) const;

    // The clip a purchase request captured; none between purchases.
    std::optional<BrowseClip> purchaseClip() const { return m_purchaseClip; }

    // Pure rules, public for their tests.
    static bool isValidEmail(const QString &address);
    // The composing request of a purchase.
    static PipelineRequest purchaseRequest(const QString &input, const QString &output,
                                           std::optional<QString> intro, std::optional<QString> outro,
                                           double kioskRecordingTimeLimit, std::optional<QSizeF> outputSize);
    // "12.3 sec": seconds with one decimal.
    static QString elapsedText(std::chrono::nanoseconds elapsed);
    // The working day's folder name: `now` moved back by the cut-off, in `format`.
    static QString workingDayFolderName(const QDateTime &now, const QString &format, int cutoffMinutes);

Q_SIGNALS:
    void statusTextChanged();
    void searchTextChanged();
    void clipsChanged();
    void selectedClipChanged();
    void kioskNoticeChanged();
    void kioskNoticeTaskChanged();
    void isProcessingChanged();
    void lastDeliveredURLChanged();
    void showSearchSheetChanged();
    void showEmailSheetChanged();
    void emailTextChanged();
    void emailConfirmTextChanged();
    void emailErrorMessageChanged();
    void pendingTrimURLChanged();
    void keyMonitorChanged();
    void customerDisplayChanged();
    void screenObserverChanged();
    void customerDisplayActiveChanged();
    void pendingEmailsChanged();

private:
    struct Flow {
        AsyncTask task;
        bool started = false;
    };

    void startFlow(std::function<QCoro::Task<>(CancelToken)> flow);
    bool kioskMode() const;
    bool loopSetting() const;
    QStringList movieRoots() const;
    // True (with a status text and a log line) while a purchase processes.
    bool refusedWhileProcessing(const QString &request);
    // The trimmed copy of `clip` that may be sold: it exists and was cut from this very movie.
    std::optional<QString> usableTrimmedCopy(const BrowseClip &clip) const;
    void startPurchase(const BrowseClip &clip, std::optional<QString> source, QStringList emails);
    // The purchase; `token` (the model's end) stops the composing.
    QCoro::Task<> composeAndDeliver(BrowseClip clip, std::optional<QString> source, QStringList emails,
                                    CancelToken token);
    // Ends a purchase: no longer processing, and the Trimmed folder goes now
    // when a change of customer came while it composed.
    void endPurchase();
    void removeTrimmedFolder();
    // Removes the temporaries that a sale killed part-way left in the upload
    // and burn folders and their day folders.
    QCoro::Task<> sweepInterruptedSales(CancelToken token);
    QCoro::Task<> clearKioskNoticeLater(quint64 id, CancelToken token);
    QCoro::Task<> loadAndPlay(QUrl url, CancelToken token);

    void setStatusText(const QString &text);
    void setClips(const QList<BrowseClip> &clips);
    void setSelectedClip(const std::optional<BrowseClip> &clip);
    void setKioskNotice(const std::optional<QString> &notice);
    void setKioskNoticeTaskId(quint64 id);
    void setIsProcessing(bool processing);
    void setLastDeliveredURL(const std::optional<QString> &url);
    void setEmailErrorMessage(const std::optional<QString> &message);
    void setCustomerDisplayActive(bool active);
    void setPendingEmails(const QStringList &emails);

    UserDefaults *m_defaults;
    Clock *m_clock;
    EncoderCheck *m_encoderCheck;
    std::function<QList<QRect>()> m_screens;
    std::function<std::unique_ptr<CustomerDisplay>(SalesStationModel &)> m_makeCustomerDisplay;

    std::unique_ptr<QuilPlayerController> m_player;
    BarcodeAccumulator m_barcode;
    StationBus m_bus;

    QString m_statusText = kIdleStatus;
    QString m_searchText;
    QList<BrowseClip> m_clips;
    std::optional<BrowseClip> m_selectedClip;
    std::optional<QString> m_kioskNotice;
    quint64 m_kioskNoticeTaskId = 0;
    quint64 m_nextKioskNoticeTaskId = 0;
    bool m_isProcessing = false;
    std::optional<QString> m_lastDeliveredURL;
    bool m_showSearchSheet = false;
    bool m_showEmailSheet = false;
    QString m_emailText;
    QString m_emailConfirmText;
    std::optional<QString> m_emailErrorMessage;
    std::optional<QString> m_pendingTrimURL;
    std::unique_ptr<QObject> m_keyMonitor;
    std::unique_ptr<CustomerDisplay> m_customerDisplay;
    std::unique_ptr<QObject> m_screenObserver;
    bool m_customerDisplayActive = false;
    QStringList m_pendingEmails;

    std::optional<BrowseClip> m_purchaseClip;
    // Trimmed copy -> the full path of the movie it was cut from.
    QHash<QString, QString> m_trimmedFrom;
    bool m_removeTrimmedAfterPurchase = false;
    quint64 m_searchGeneration = 0;

    AsyncTask m_kioskNoticeTask;
    AsyncTask m_loadTask;
    std::list<Flow> m_flows; // last: cancelled first
};

} // namespace quil
