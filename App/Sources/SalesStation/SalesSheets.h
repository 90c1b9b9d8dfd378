#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/MoviePlayer.h>

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace quil {

class EmailSheet;
class SalesProcessingCard;
class SalesStationModel;
class SalesTrimSheet;
class SearchSheet;
class UserDefaults;

// Presents the Sales Station's sheets over its window as the model asks:
// the customer search while `showSearchSheet`, the e-mail sheet while
// `showEmailSheet`, a trim sheet for each `pendingTrimURL`, and the
// processing card while `isProcessing`. Closing a sheet by any means (Escape,
// the window's close) writes the model's flag or clears the trim URL. The
// sheets are window-modal and never block in a nested loop; the scanner's key
// monitor keeps seeing keys while one is open. Made by the root window, with
// `host` (the window's content) as the sheets' parent; main thread; the
// model and the defaults outlive it.
class SalesSheets : public QObject {
    Q_OBJECT
public:
    SalesSheets(SalesStationModel &model, UserDefaults &defaults, MoviePlayer::AudioOutput audio, QWidget *host);
    ~SalesSheets() override;

    // The sheets now open, or null.
    SearchSheet *searchSheet() const;
    EmailSheet *emailSheet() const;
    SalesTrimSheet *trimSheet() const;
    SalesProcessingCard *processingCard() const { return m_card; }

    // Follows the model's flags now (the sheets appear once the host is on screen).
    void update();

private:
    void updateSearch();
    void updateEmail();
    void updateTrim();
    void present(QDialog *sheet, void (SalesSheets::*closedByUser)());
    static void takeDown(QDialog *sheet);
    void searchClosed();
    void emailClosed();
    void trimClosed();
    void startSearch();

    SalesStationModel &m_model;
    UserDefaults &m_defaults;
    MoviePlayer::AudioOutput m_audio;
    QWidget *m_host;
    SalesProcessingCard *m_card;
    QPointer<SearchSheet> m_search;
    QPointer<EmailSheet> m_email;
    QPointer<SalesTrimSheet> m_trim;
    AsyncTask m_searchTask;
};

} // namespace quil
