/*
 * Offers the two settings for how queue rows look: whether they show thumbnails, and which
 * progress style they use. Both controls are bound to the user defaults, so the stored values fill
 * them at the start. The thumbnail box also governs the rest of the section: toggling it enables
 * or disables the style choice and changes the explaining note.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadDisplaySection.h"

#include "QuilRQ7UploadUIKit/RQ7Caption.h"

#include <QuilRQ7Upload/RQ7ProgressStyle.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/SettingsBinding.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

namespace quil {

RQ7UploadDisplaySection::RQ7UploadDisplaySection(RQ7UploadStation &station, QWidget *parent)
    : RQ7Section(QStringLiteral("Queue"), new QWidget, nullptr, parent)
    , m_thumbnails(new QCheckBox(QStringLiteral("Show thumbnails in the queue"), rows()))
    , m_style(new QComboBox(rows()))
    , m_note(new RQ7Caption(QString(), rows()))
{
    setObjectName(QStringLiteral("rq7UploadDisplaySection"));
    using Key = RQ7UploadPrefs::Key;
    const RQ7UploadPrefs &prefs = station.prefs();
    auto *form = new QFormLayout(rows());
    m_thumbnails->setObjectName(QStringLiteral("showThumbnails"));
    form->addRow(m_thumbnails);
    m_style->setObjectName(QStringLiteral("progressStyle"));
    // The raw value is kept as item data beside the visible label, so the fallback below can find
    // the ring by it.
    for (const auto style : kAllProgressStyles)
        m_style->addItem(label(style), rawValue(style));
    form->addRow(QStringLiteral("Progress"), m_style);
    form->addRow(m_note);
    SettingsBinding::bind(m_thumbnails, *prefs.defaults, prefs.key(Key::ShowThumbnails), true);
    SettingsBinding::bind(m_style, *prefs.defaults, prefs.key(Key::ProgressStyle), rawValue(RQ7ProgressStyle::Ring));
    // A stored text that is no style reads as the ring.
    if (m_style->currentIndex() < 0)
        m_style->setCurrentIndex(m_style->findData(rawValue(RQ7ProgressStyle::Ring)));
    connect(m_thumbnails, &QCheckBox::toggled, this, &RQ7UploadDisplaySection::refresh);
    // The toggled signal was connected after the stored value went in, so the first state has to
    // be set by hand.
    refresh();
}

QString RQ7UploadDisplaySection::note(bool showThumbnails)
{
    return showThumbnails ? QStringLiteral("How an uploading photo shows its progress. Off shows a photo / movie icon "
                                           "instead \u2014 lighter on a slow network forUpload folder.")
                          : QStringLiteral("Thumbnails off: rows show a photo / movie icon and a progress ring.");
}

void RQ7UploadDisplaySection::refresh()
{
    // With thumbnails off the rows show a ring whatever the style, so the choice is greyed out.
    m_style->setEnabled(m_thumbnails->isChecked());
    m_note->setText(note(m_thumbnails->isChecked()));
}

} // namespace quil
