/*
 * Builds the form for the upload account, the running switch, the numbers of parallel uploads and
 * the handling of name clashes, and keeps it in step with the station. Input goes out through
 * m_station: the two text fields by way of RQ7FieldCommit, the other controls by direct setters.
 * Changes come back through signals, to refreshStation() for running and account hold and to
 * followDefaults() for stored preferences. The controls report through clicked and activated,
 * which the program's own updates do not emit, so a value shown is not written straight back.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadAccountSection.h"

#include "QuilRQ7UploadUIKit/RQ7AccountCheckRow.h"
#include "QuilRQ7UploadUIKit/RQ7Caption.h"
#include "QuilRQ7UploadUIKit/RQ7FieldCommit.h"

#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace quil {

using Key = RQ7UploadPrefs::Key;

namespace {

QLineEdit *nameField(const QString &label, const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setAccessibleName(label);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(140);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

void selectData(QComboBox *box, const QVariant &value)
{
    // findData() gives -1 for a value that is not in the list, and that index leaves the box with
    // nothing selected.
    box->setCurrentIndex(box->findData(value));
}

} // namespace

RQ7UploadAccountSection::RQ7UploadAccountSection(RQ7UploadStation &station, RunningToggle toggle, QWidget *parent,
                                                 Clock &clock)
    : RQ7Section(QStringLiteral("Uploads"), new QWidget, nullptr, parent)
    , m_station(station)
{
    setObjectName(QStringLiteral("rq7UploadAccountSection"));
    // The base class has to be given its rows widget before any member function can run here, so
    // it gets an empty one, and the finished form is put inside it afterwards.
    auto *built = buildRows(toggle, clock);
    auto *holder = new QVBoxLayout(rows());
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(built);
    connect(&station, &RQ7UploadStation::wantsRunningChanged, this, &RQ7UploadAccountSection::refreshStation);
    connect(&station, &RQ7UploadStation::accountHoldChanged, this, &RQ7UploadAccountSection::refreshStation);
    if (const auto *defaults = station.prefs().defaults)
        connect(defaults, &UserDefaults::changed, this, &RQ7UploadAccountSection::followDefaults);
    // The signals above only report later changes, so the starting state is read once here.
    refreshStation();
}

QString RQ7UploadAccountSection::runningHint(bool wantsRunning)
{
    return wantsRunning ? QStringLiteral("Sending everything in forUpload. Untick to pause; nothing is lost.")
                        : QStringLiteral("Paused \u2014 files wait in forUpload until this is ticked.");
}

bool RQ7UploadAccountSection::showsHeldNotice(bool wantsRunning, bool held)
{
    // While paused the notice stays hidden even for a held account, as nothing would be sent
    // anyway.
    return wantsRunning && held;
}

QWidget *RQ7UploadAccountSection::buildRows(RunningToggle toggle, Clock &clock)
{
    const RQ7UploadPrefs &prefs = m_station.prefs();
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);

    // With any other toggle neither the box nor its hint is created, which is why refreshStation()
    // tests m_running before it uses them.
    if (toggle == RunningToggle::Shown) {
        m_running = new QCheckBox(QStringLiteral("Uploading"), content);
        m_running->setObjectName(QStringLiteral("uploading"));
        // clicked, unlike toggled, is not emitted by setChecked(), so refreshStation() can update
        // the box without calling setRunning() again.
        connect(m_running, &QCheckBox::clicked, this, [this](bool on) { m_station.setRunning(on); });
        form->addRow(m_running);
        m_runningHint = new RQ7Caption(QString(), content);
        form->addRow(m_runningHint);
    }

    auto *names = new QWidget(content);
    auto *line = new QHBoxLayout(names);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    m_account = nameField(QStringLiteral("Account"), QStringLiteral("account"), names);
    m_account->setObjectName(QStringLiteral("account"));
    m_location = nameField(QStringLiteral("Location"), QStringLiteral("location"), names);
    m_location->setObjectName(QStringLiteral("location"));
    auto *slash = new RQ7Caption(QStringLiteral("/"), names);
    slash->setWordWrap(false);
    line->addWidget(m_account, 0, Qt::AlignVCenter);
    line->addWidget(slash, 0, Qt::AlignVCenter);
    line->addWidget(m_location, 0, Qt::AlignVCenter);
    line->addStretch();
    form->addRow(QStringLiteral("Account / Location"), names);
    // Filled before the RQ7FieldCommit objects are made, since those take the field's current text
    // as the value already committed.
    m_account->setText(prefs.account());
    m_location->setText(prefs.locationID());
    // Stored and applied once committed: a half-typed account never gets uploads.
    const auto commitTo = [this](Key key) {
        // The inner function outlives buildRows(), so it captures the key by value and fetches the
        // prefs from the station at each commit. The text is stored first, then applyPrefs() is
        // called.
        return [this, key](const QString &text) {
            m_station.prefs().defaults->set(m_station.prefs().key(key), text);
            m_station.applyPrefs();
        };
    };
    m_accountCommit = new RQ7FieldCommit(m_account, m_account->text(), RQ7FieldCommit::Settle::After,
                                         commitTo(Key::Account), clock);
    m_locationCommit = new RQ7FieldCommit(m_location, m_location->text(), RQ7FieldCommit::Settle::After,
                                          commitTo(Key::LocationID), clock);

    form->addRow(QStringLiteral("Event"), new RQ7AccountCheckRow(m_station.account(), content));
    m_held = new RQ7Caption(QStringLiteral("Uploads are held: the server doesn't recognise this account / location. "
                                           "Files wait in forUpload; fix them above, or press \u21bb to check again."),
                            content, RQ7Tint::Red);
    form->addRow(m_held);
    form->addRow(new RQ7Caption(QStringLiteral("The code comes from each file's name: basecode_nnn.jpg, or "
                                               "basecode_nnn.mp4 with basecode_nnn.mp4.jpg \u2192 basecode."),
                                content));

    m_photos = new QComboBox(content);
    m_photos->setObjectName(QStringLiteral("photosAtOnce"));
    // The label is only for display; the number travels as item data, which is what the handler
    // reads and what selectData() searches for.
    for (const int count : RQ7UploadPrefs::kPhotoCountChoices)
        m_photos->addItem(QString::number(count), qlonglong(count));
    form->addRow(QStringLiteral("Photos at once"), m_photos);
    // activated fires when the user picks an item, not on setCurrentIndex(). Showing a stored
    // count that is not in the list therefore leaves that count as it is.
    connect(m_photos, &QComboBox::activated, this,
            [this](int index) { m_station.setMaxConcurrentPhotos(m_photos->itemData(index).toLongLong()); });

    m_movies = new QComboBox(content);
    m_movies->setObjectName(QStringLiteral("moviesAtOnce"));
    for (const int count : RQ7UploadPrefs::kMovieCountChoices)
        m_movies->addItem(QString::number(count), qlonglong(count));
    form->addRow(QStringLiteral("Movies at once"), m_movies);
    connect(m_movies, &QComboBox::activated, this,
            [this](int index) { m_station.setMaxConcurrentMovies(m_movies->itemData(index).toLongLong()); });
    form->addRow(new RQ7Caption(QStringLiteral("A movie and its thumbnail go up together as one upload."), content));

    m_importCollision = new QComboBox(content);
    m_importCollision->setObjectName(QStringLiteral("nameAlreadyWaiting"));
    // The second argument is the raw value that is parsed on a choice and matched against the
    // stored preference. The label can be reworded freely, but the raw value must stay in step
    // with importCollisionFromRaw() and rawValue().
    m_importCollision->addItem(QStringLiteral("Skip"), QStringLiteral("skip"));
    m_importCollision->addItem(QStringLiteral("Replace"), QStringLiteral("replace"));
    m_importCollision->addItem(QStringLiteral("Duplicate"), QStringLiteral("duplicate"));
    form->addRow(QStringLiteral("Name already waiting"), m_importCollision);
    connect(m_importCollision, &QComboBox::activated, this, [this](int index) {
        // A raw value that does not parse changes nothing at the station.
        if (const auto policy = importCollisionFromRaw(m_importCollision->itemData(index).toString()))
            m_station.setImportCollision(*policy);
    });

    m_doneCollision = new QComboBox(content);
    m_doneCollision->setObjectName(QStringLiteral("nameAlreadyInDoneUpload"));
    // These raw values follow the same rule, here with doneCollisionFromRaw().
    m_doneCollision->addItem(QStringLiteral("Keep both"), QStringLiteral("keepBoth"));
    m_doneCollision->addItem(QStringLiteral("Replace"), QStringLiteral("replace"));
    form->addRow(QStringLiteral("Name already in doneUpload"), m_doneCollision);
    connect(m_doneCollision, &QComboBox::activated, this, [this](int index) {
        if (const auto policy = doneCollisionFromRaw(m_doneCollision->itemData(index).toString()))
            m_station.setDoneCollision(*policy);
    });
    form->addRow(new RQ7Caption(QStringLiteral("Duplicate and Keep both add the next free -N (acorn_010 \u2192 "
                                               "acorn_010-1, -2 \u2026). Replace switches to Duplicate if that file "
                                               "is uploading."),
                                content));

    // Sets the starting choices through the same path as later changes. It has to come after all
    // four boxes exist; the account and location were already filled above.
    for (const Key key : {Key::MaxConcurrentPhotos, Key::MaxConcurrentMovies, Key::ImportCollision, Key::DoneCollision})
        followDefaults(prefs.key(key));
    return content;
}

void RQ7UploadAccountSection::refreshStation()
{
    const bool wants = m_station.wantsRunning();
    if (m_running) {
        m_running->setChecked(wants);
        m_runningHint->setText(runningHint(wants));
    }
    // Depends on both signals: either a pause or the end of the hold hides the notice.
    m_held->setVisible(showsHeldNotice(wants, m_station.accountHold().has_value()));
}

// Takes the full stored key including the prefix, and is called for changes to keys that may have
// no control here.
void RQ7UploadAccountSection::followDefaults(const QString &key)
{
    const RQ7UploadPrefs &prefs = m_station.prefs();
    // The prefix is cut off by length alone, so the startsWith() test below is what rejects a
    // foreign key whose remainder happens to match.
    const auto raw = prefs.keyFromRaw(key.mid(prefs.keyPrefix.size()));
    if (!key.startsWith(prefs.keyPrefix) || !raw)
        return;
    const UserDefaults &defaults = *prefs.defaults;
    switch (*raw) {
    case Key::Account:
        // New stored text must not overwrite typing in progress, so it is skipped only when the
        // field has focus and differs from its committed text. With "north" committed and "northe"
        // being typed, the field is left alone; with "north" still in it, it is updated.
        if (!m_account->hasFocus() || m_account->text() == m_accountCommit->committed()) {
            m_account->setText(prefs.account());
            // The new text also becomes the committed one, which the test above compares with next
            // time.
            m_accountCommit->setCommitted(m_account->text());
        }
        break;
    case Key::LocationID:
        // Same rule as for the account, kept apart so that typing in one field does not hold back
        // the other.
        if (!m_location->hasFocus() || m_location->text() == m_locationCommit->committed()) {
            m_location->setText(prefs.locationID());
            m_locationCommit->setCommitted(m_location->text());
        }
        break;
    // A stored count that is not a choice (3 photos) stays in force and selects none.
    case Key::MaxConcurrentPhotos:
        // The prefs' default goes along as the fallback for a key without a stored value.
        selectData(m_photos, defaults.integerValue(key, prefs.defaultMaxConcurrentPhotos));
        break;
    case Key::MaxConcurrentMovies:
        selectData(m_movies, defaults.integerValue(key, prefs.defaultMaxConcurrentMovies));
        break;
    case Key::ImportCollision:
        // The default is turned into its raw string because the box holds raw strings as item
        // data.
        selectData(m_importCollision, defaults.stringValue(key, rawValue(prefs.defaultImportCollision)));
        break;
    case Key::DoneCollision:
        selectData(m_doneCollision, defaults.stringValue(key, rawValue(prefs.defaultDoneCollision)));
        break;
    // Other preference keys have no control in this form.
    default:
        break;
    }
}

} // namespace quil
