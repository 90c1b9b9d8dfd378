#include "SalesStation/SalesSheets.h"

#include "SalesStation/EmailSheet.h"
#include "SalesStation/SalesProcessingCard.h"
#include "SalesStation/SalesStationModel.h"
#include "SalesStation/SalesTrimSheet.h"
#include "SalesStation/SearchSheet.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/SheetPlacement.h>

#include <QUrl>

namespace quil {

SalesSheets::SalesSheets(SalesStationModel &model, UserDefaults &defaults, MoviePlayer::AudioOutput audio,
                         QWidget *host)
    : QObject(host)
    , m_model(model)
    , m_defaults(defaults)
    , m_audio(audio)
    , m_host(host)
    , m_card(new SalesProcessingCard(host))
{
    connect(&m_model, &SalesStationModel::showSearchSheetChanged, this, &SalesSheets::updateSearch);
    connect(&m_model, &SalesStationModel::showEmailSheetChanged, this, &SalesSheets::updateEmail);
    connect(&m_model, &SalesStationModel::pendingTrimURLChanged, this, &SalesSheets::updateTrim);
    connect(&m_model, &SalesStationModel::isProcessingChanged, this,
            [this] { m_card->setShown(m_model.isProcessing()); });
}

SalesSheets::~SalesSheets()
{
    // Gone with the window, without telling the model: it is being taken down too.
    for (QDialog *sheet : {static_cast<QDialog *>(m_search.data()), static_cast<QDialog *>(m_email.data()),
                           static_cast<QDialog *>(m_trim.data())}) {
        if (sheet) {
            sheet->disconnect(this);
            delete sheet;
        }
    }
}

SearchSheet *SalesSheets::searchSheet() const
{
    return m_search;
}

EmailSheet *SalesSheets::emailSheet() const
{
    return m_email;
}

SalesTrimSheet *SalesSheets::trimSheet() const
{
    return m_trim;
}

void SalesSheets::update()
{
    updateSearch();
    updateEmail();
    updateTrim();
    m_card->setShown(m_model.isProcessing());
}

void SalesSheets::present(QDialog *sheet, void (SalesSheets::*closedByUser)())
{
    // Escape, the close button or a dialog button that ends the dialog: the
    // operator closed it, and the model hears so.
    connect(sheet, &QDialog::finished, this, closedByUser);
    SheetPlacement::followWindow(sheet);
    sheet->open();
}

void SalesSheets::takeDown(QDialog *sheet)
{
    if (!sheet)
        return;
    // Later: the sheet may be the sender of the very change that took it down.
    sheet->disconnect();
    sheet->hide();
    sheet->deleteLater();
}

void SalesSheets::updateSearch()
{
    const bool wanted = m_model.showSearchSheet() && m_host->isVisible();
    if (wanted && !m_search) {
        m_search = new SearchSheet(m_model, [this] { startSearch(); }, m_host);
        present(m_search, &SalesSheets::searchClosed);
    } else if (!wanted && m_search) {
        takeDown(m_search);
        m_search.clear();
    }
}

void SalesSheets::updateEmail()
{
    const bool wanted = m_model.showEmailSheet() && m_host->isVisible();
    if (wanted && !m_email) {
        m_email = new EmailSheet(m_model, m_defaults, m_host);
        present(m_email, &SalesSheets::emailClosed);
    } else if (!wanted && m_email) {
        takeDown(m_email);
        m_email.clear();
    }
}

void SalesSheets::updateTrim()
{
    const std::optional<QString> pending = m_host->isVisible() ? m_model.pendingTrimURL() : std::nullopt;
    // One sheet per movie path: a new path replaces the sheet, with a new player.
    if (m_trim && (!pending || m_trim->sourceURL().toLocalFile() != *pending)) {
        takeDown(m_trim);
        m_trim.clear();
    }
    if (pending && !m_trim) {
        m_trim = new SalesTrimSheet(m_model, QUrl::fromLocalFile(*pending), m_audio, m_host);
        present(m_trim, &SalesSheets::trimClosed);
    }
}

void SalesSheets::searchClosed()
{
    takeDown(m_search);
    m_search.clear();
    m_model.setShowSearchSheet(false);
}

void SalesSheets::emailClosed()
{
    takeDown(m_email);
    m_email.clear();
    m_model.setShowEmailSheet(false);
}

void SalesSheets::trimClosed()
{
    takeDown(m_trim);
    m_trim.clear();
    m_model.setPendingTrimURL(std::nullopt);
}

void SalesSheets::startSearch()
{
    // A search on its own is the model's (it holds itself weakly); a newer one decides.
    m_searchTask.start([model = &m_model](CancelToken) { return model->search(); });
}

} // namespace quil
