/*
 * Makes a function that puts a section's rows into a disclosure group, open or closed as
 * `defaults` last recorded for that title. Each later toggle is written back under the same key,
 * so sections with equal titles share one open state.
 */
#include "Settings/CollapsibleUploadSection.h"

#include "Settings/SettingsSection.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/DisclosureGroup.h>

#include <QAbstractButton>

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quil {

QString CollapsibleUploadSection::expandedKey(const QString &title)
{
    return SettingsSection::expandedKey(title);
}

RQ7SectionWrapper::Function CollapsibleUploadSection::wrapper(UserDefaults &defaults)
{
    return [&defaults](const QString &title, QWidget *rows, QWidget *accessory) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(12, 4, 0, 8);
        column->addWidget(rows);
        auto *group = new DisclosureGroup(title, content, TappableDisclosureGroupStyle{},
                                          defaults.boolValue(expandedKey(title), true));
        group->setObjectName(QStringLiteral("uploadSection.") + title);
        if (accessory) {
            // Beside the title, at the header's leading edge.
            auto *header = group->header();
            auto *line = new QHBoxLayout(header);
            // The layout lies over the whole header, so its left margin must clear the title: a
            // title 100 pixels wide puts the accessory at 132.
            line->setContentsMargins(header->fontMetrics().horizontalAdvance(title) + 32, 0, 0, 0);
            line->addWidget(accessory, 0, Qt::AlignVCenter);
            line->addStretch();
        }
        // `title` is copied because the handler outlives this call.
        QObject::connect(group, &DisclosureGroup::expandedChanged, group, [&defaults, title](bool expanded) {
            defaults.set(expandedKey(title), expanded);
        });
        return group;
    };
}

} // namespace quil
