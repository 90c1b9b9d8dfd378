#pragma once

#include "QuilRQ7UploadUIKit/RQ7Section.h"

#include <QuilRQ7Upload/DoneUploadEntry.h>
#include <QuilRQ7Upload/DoneUploadsBreakdown.h>
#include <QuilPlatform/Clock.h>

#include <QList>
#include <QMessageBox>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QAbstractListModel;
class QLabel;
class QListView;
class QPushButton;
class QProgressBar;
class QWidget;

namespace quil {

class PillTabs;
class RQ7ForUploadsList;
class RQ7PillMenu;
class RQ7RowPictures;
class RQ7UploadStation;

// "Queue": the station's two folders as lists under pill tabs, what waits in
// forUpload (and is being sent) and what lies in doneUpload, with the
// doneUpload counts, a select mode, and Upload Again and Move to Trash behind
// their confirmations. The shown tab, thumbnails and progress style are the
// station's stored settings; select mode, the selection and the pending
// confirmations live while the section does. A host whose station keeps a done
// index may have each doneUpload row show the account it went up under, and
// fix or offer a choice of the account whose files are listed. It touches no
// file itself: every operation goes to the station. Main thread.
class RQ7UploadQueueSection : public RQ7Section {
    Q_OBJECT

public:
    static constexpr int kUploadAgainWithoutAsking = 20;
    static constexpr int kMinFillHeight = 152;
    static constexpr int kStartFillHeight = 240;

    // What the host asks of the section.
    struct Options {
        // Each doneUpload row shows the "account / location" of its record.
        bool showsAccount = false;
        // Lists only the doneUpload entries of this account label (entries
        // without a record stay).
        std::optional<QString> accountFilter;
        // Fill mode from the start (see setFillBottom).
        std::optional<int> fillBottom;
        // Present: the header offers a menu of the station's account labels,
        // starting at this one (empty: all accounts); the choice replaces
        // accountFilter and is told through accountSelectionChanged.
        std::optional<QString> accountSelection;
        // Titled "Queue", else untitled.
        bool showsTitle = true;
    };

    RQ7UploadQueueSection(RQ7UploadStation &station, Options options, Clock &clock = Clock::system(),
                          QWidget *parent = nullptr);
    // Titled, without account features or fill mode.
    explicit RQ7UploadQueueSection(RQ7UploadStation &station, Clock &clock = Clock::system(),
                                   QWidget *parent = nullptr);
    ~RQ7UploadQueueSection() override;

    // Fill mode: the list grows until the caption row under it ends at
    // `globalBottom`. None (the start) sizes the list by its rows.
    void setFillBottom(std::optional<int> globalBottom);
    const std::optional<QString> &accountSelection() const { return m_accountSelection; }
    // The host's side of the account choice; only with a selection given at creation.
    void setAccountSelection(const QString &account);
    RQ7PillMenu *accountMenu() const { return m_accountMenu; }
    // The account label a doneUpload row shows, when the section shows accounts.
    std::optional<QString> accountLabelOf(const DoneUploadEntry &entry) const;
    // The entries an account label keeps: those without a record under
    // `account`'s label elsewhere; all of them without an account.
    static QList<DoneUploadEntry> filteredEntries(const QList<DoneUploadEntry> &entries,
                                                  const std::optional<QString> &account,
                                                  const std::function<std::optional<QString>(const QString &)> &labelOf);

    bool isSelecting() const { return m_isSelecting; }
    const QSet<QString> &selection() const { return m_selection; }
    const std::optional<QList<DoneUploadEntry>> &pendingRemoval() const { return m_pendingRemoval; }
    const std::optional<QList<DoneUploadEntry>> &pendingAgain() const { return m_pendingAgain; }
    QString listTab() const;
    double fillHeight() const { return m_fillHeight; }
    RQ7ForUploadsList *forUploadsList() const { return m_forUploads; }
    PillTabs *tabs() const { return m_tabs; }

    // The entries shown in doneUpload, in list order, and those chosen.
    QList<DoneUploadEntry> visibleEntries() const;
    QList<DoneUploadEntry> selectedEntries() const;
    bool isBusy() const;

    // Text and state rules, for their tables of cases.
    static QString forUploadsTitle(int rows);
    static QString doneUploadsTitle(bool loaded, int total);
    static QString countsLine(bool loaded, int today, int entries, int total);
    static std::optional<QString> breakdownLine(bool loaded, const DoneUploadsBreakdown &breakdown);
    // Photos, and movies with their thumbnail: what Upload Again can send.
    static QList<DoneUploadEntry> againEntries(const QList<DoneUploadEntry> &selected);
    static bool asksBeforeUploadAgain(int count) { return count > kUploadAgainWithoutAsking; }
    static QString againTooltip(int again, int selected);
    static QString trashTitle(const QList<DoneUploadEntry> &entries);
    static QString trashMessage(const QList<DoneUploadEntry> &entries);
    static QString againTitle(const QList<DoneUploadEntry> &entries);
    static QString againMessage(const QList<DoneUploadEntry> &entries);
    static QString movingText(int completed, int total);
    // The fill height after the caption row reported its bottom; none when it stays.
    static std::optional<double> nextFillHeight(double fillHeight, std::optional<double> fillBottom,
                                                std::optional<double> captionBottom);
    // The upload speed, none unless above 0 and finite.
    static std::optional<QString> rateText(double bytesPerSecond);
    // The picture of a doneUpload row: the file itself, a movie's "<movie>.jpg" when paired, else none.
    static std::optional<QString> donePicture(const DoneUploadEntry &entry, const QString &doneFolder);

    // The actions behind the buttons and menus, as the user starts them.
    void setListTab(const QString &tab);
    void setSelecting(bool selecting);
    void toggle(const QString &id);
    void selectAllOrNone();
    void uploadAgainSelected();
    void askMoveToTrash(QList<DoneUploadEntry> entries);
    void uploadAgainOne(const DoneUploadEntry &entry);
    QMessageBox *confirmation() const { return m_confirmation; }

Q_SIGNALS:
    void accountSelectionChanged(const QString &account);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settingChanged(const QString &key);
    void applyTab(bool reacting);
    void entriesChanged();
    void refreshDone();
    void refreshTabs();
    void refreshRate();
    void refreshAccountMenu();
    void syncViewSelection();
    void recentlyDoneChanged();
    void captionMoved(int bottom);
    void confirmTrash(QList<DoneUploadEntry> entries);
    void confirmAgain(QList<DoneUploadEntry> entries);
    // How a confirmation of a doneUpload action looks.
    struct Confirmation {
        QMessageBox::Icon icon;
        QString title;
        QString message;
        QString confirmText;
        QMessageBox::ButtonRole role;
        QString objectName;
    };
    void askToConfirm(QList<DoneUploadEntry> entries, std::optional<QList<DoneUploadEntry>> &pending,
                      const Confirmation &look, std::function<void(const QList<DoneUploadEntry> &)> act);
    void showDoneMenu(const QPoint &at);
    void doneHeight();
    QString doneFolder() const;

    RQ7UploadStation &m_station;
    bool m_showsAccount;
    std::optional<QString> m_accountFilter;
    std::optional<QString> m_accountSelection;
    QString m_tabKey;
    QString m_thumbnailsKey;
    QString m_styleKey;
    PillTabs *m_tabs;
    QLabel *m_rate;
    RQ7PillMenu *m_accountMenu = nullptr;
    RQ7ForUploadsList *m_forUploads;
    QWidget *m_done;
    QWidget *m_selectionBar;
    QProgressBar *m_moving;
    QLabel *m_movingText;
    QPushButton *m_selectAll;
    QPushButton *m_again;
    QPushButton *m_trash;
    QListView *m_doneView;
    QLabel *m_doneEmpty;
    QWidget *m_caption;
    QLabel *m_counts;
    QLabel *m_breakdown;
    QPushButton *m_selectButton;
    RQ7RowPictures *m_pictures;
    QAbstractListModel *m_doneModel;
    QMessageBox *m_confirmation = nullptr;

    bool m_isSelecting = false;
    QSet<QString> m_selection;
    std::optional<QList<DoneUploadEntry>> m_pendingRemoval;
    std::optional<QList<DoneUploadEntry>> m_pendingAgain;
    std::optional<int> m_fillBottom;
    std::optional<int> m_captionBottom;
    double m_fillHeight = kStartFillHeight;
    QString m_shownTab;
    std::optional<QString> m_newestDone;
};

} // namespace quil
