/*
 * Lets the user edit the upload server address and shows why nothing is sent when the station
 * reports a problem with it. Text typed in the field goes through the commit helper into the
 * defaults, after which the station applies its settings. A change of the stored address made
 * elsewhere flows back into the field. The red caption is worked out again after a commit and
 * whenever the station's health changes.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadAdvancedSection.h"

#include "QuilRQ7UploadUIKit/RQ7Caption.h"
#include "QuilRQ7UploadUIKit/RQ7FieldCommit.h"

#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/UserDefaults.h>

#include <QFormLayout>
#include <QLineEdit>

namespace quil {

using Key = RQ7UploadPrefs::Key;

RQ7UploadAdvancedSection::RQ7UploadAdvancedSection(RQ7UploadStation &station, QWidget *extra, QWidget *parent,
                                                   Clock &clock)
    : RQ7Section(QStringLiteral("Uploads \u2014 Advanced"), new QWidget, nullptr, parent)
    , m_station(station)
    , m_server(new QLineEdit(rows()))
{
    setObjectName(QStringLiteral("rq7UploadAdvancedSection"));
    const RQ7UploadPrefs &prefs = station.prefs();
    auto *form = new QFormLayout(rows());
    m_server->setObjectName(QStringLiteral("server"));
    m_server->setText(prefs.defaults->stringValue(prefs.key(Key::BaseURL), prefs.defaultBaseURL));
    form->addRow(QStringLiteral("Server"), m_server);
    m_problem = new RQ7Caption(QString(), rows(), RQ7Tint::Red);
    m_problem->setObjectName(QStringLiteral("serverProblem"));
    form->addRow(m_problem);
    form->addRow(new RQ7Caption(QStringLiteral("Photos go to /upload; a movie and its thumbnail go to /upload/video "
                                               "together in one POST."),
                                rows()));
    if (extra)
        form->addRow(extra);

    m_commit = new RQ7FieldCommit(
        m_server, m_server->text(), RQ7FieldCommit::Settle::After,
        [this](const QString &text) {
            m_station.prefs().defaults->set(m_station.prefs().key(Key::BaseURL), text);
            m_station.applyPrefs();
            refreshProblem();
        },
        clock);
    connect(prefs.defaults, &UserDefaults::changed, this, [this](const QString &key) {
        const RQ7UploadPrefs &prefs = m_station.prefs();
        // While the field has focus and holds text not yet committed, an outside change is not
        // written over it. In other cases the stored value replaces what the field shows.
        if (key != prefs.key(Key::BaseURL) || (m_server->hasFocus() && m_server->text() != m_commit->committed()))
            return;
        m_server->setText(prefs.defaults->stringValue(key, prefs.defaultBaseURL));
        // The helper has to learn the new text as well, since the test above compares the field
        // with its committed value.
        m_commit->setCommitted(m_server->text());
    });
    connect(&station, &RQ7UploadStation::healthChanged, this, &RQ7UploadAdvancedSection::refreshProblem);
    refreshProblem();
}

void RQ7UploadAdvancedSection::refreshProblem()
{
    const auto &problem = m_station.addressProblem();
    m_problem->setText(problem ? QStringLiteral("Nothing is sent: ") + *problem : QString());
    m_problem->setVisible(problem.has_value());
}

} // namespace quil
