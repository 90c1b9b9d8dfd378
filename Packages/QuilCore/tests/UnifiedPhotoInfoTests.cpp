/*
 * Checks how a photo's property-list sidecar becomes labelled display rows, in three groups:
 * customer, composite and colour. Most cases build a variant tree, let the sidecar helper write it
 * to disk as an XML property list, and compare what readSidecar returns. The comparisons are
 * between whole lists, so the order of the rows and their exact labels count as much as the
 * values. The last test covers input that yields nothing, where the reader returns an empty result
 * instead of throwing.
 */
#include <QuilCore/UnifiedPhotoInfo.h>

#include <QuilPlatform/PropertyList.h>

#include "TemplateTestFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using Rows = QList<UnifiedPhotoInfo::Row>;

namespace {

// Takes any variant as the root, so that a test can also write a list where a dictionary belongs.
// The folder is deleted on return, so the rows must not depend on the file afterwards.
UnifiedPhotoInfo::SidecarRows sidecar(const QVariant &root)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.plist"));
    PropertyList::writeFile(path, root, PropertyList::Format::Xml);
    return UnifiedPhotoInfo::readSidecar(path);
}

} // namespace

TEST(UnifiedPhotoInfo, ReadsCustomerRowsFromTheSidecar)
{
    const auto rows = sidecar(QVariantMap{{QStringLiteral("email"), QStringLiteral("a@x.org,b@x.org")},
                                          {QStringLiteral("code"), 1234},
                                          {QStringLiteral("account"), QString()},
                                          {QStringLiteral("locationid"), QStringLiteral("L7")}});
    // The comma in the address value selects the plural label Emails. The code 1234 is a number
    // and the account is empty, so neither gets a row.
    EXPECT_EQ(rows.extraRows, (Rows{{QStringLiteral("Emails"), QStringLiteral("a@x.org,b@x.org")},
                                    {QStringLiteral("Location"), QStringLiteral("L7")}}));
    EXPECT_TRUE(rows.compositeRows.isEmpty());
    // A single address is labelled Email, and a code stored as text now gets its row. Email comes
    // first although QVariantMap sorts code before email, so the order is the reader's own.
    EXPECT_EQ(sidecar(QVariantMap{{QStringLiteral("code"), QStringLiteral("C1")},
                                  {QStringLiteral("email"), QStringLiteral("a@x.org")}})
                  .extraRows,
              (Rows{{QStringLiteral("Email"), QStringLiteral("a@x.org")}, {QStringLiteral("Code"), QStringLiteral("C1")}}));
}

TEST(UnifiedPhotoInfo, ReadsCompositeAndColourRows)
{
    const QVariantMap colour{{QStringLiteral("contrast"), QStringLiteral("1.1")},
                             {QStringLiteral("autoEnhance"), QStringLiteral("yes")}};
    auto rows = sidecar(QVariantMap{{QStringLiteral("compositeMetaData"),
                                     QVariantMap{{QStringLiteral("template_subfolder"), QStringLiteral("Wedding")},
                                                 {QStringLiteral("template_title"), QString()},
                                                 {QStringLiteral("adjustment_offsetY"), QStringLiteral("-3")},
                                                 {QStringLiteral("adjustment_scale"), QStringLiteral("1.2")},
                                                 {QStringLiteral("colorSettings"), colour}}}});
    // The title is present but empty, and it still wins over the subfolder: the Template row is
    // empty, not Wedding. Scale precedes Offset Y, the reverse of their key order in the map.
    EXPECT_EQ(rows.compositeRows, (Rows{{QStringLiteral("Template"), QString()},
                                        {QStringLiteral("Scale"), QStringLiteral("1.2")},
                                        {QStringLiteral("Offset Y"), QStringLiteral("-3")}}));
    EXPECT_EQ(rows.colorRows, (Rows{{QStringLiteral("Auto Enhance"), QStringLiteral("yes")},
                                    {QStringLiteral("Contrast"), QStringLiteral("1.1")}}));

    // No subfolder: no composite rows, but the colour settings still count;
    // one value that is not text drops them all.
    QVariantMap mixed = colour;
    rows = sidecar(QVariantMap{{QStringLiteral("compositeMetaData"), QVariantMap{{QStringLiteral("colorSettings"), colour}}}});
    EXPECT_TRUE(rows.compositeRows.isEmpty());
    EXPECT_EQ(rows.colorRows.size(), 2);
    // Now two texts and one integer. The result is no rows rather than two, unlike the customer
    // rows, where the numeric code lost only its own row.
    mixed.insert(QStringLiteral("warmth"), 3);
    rows = sidecar(QVariantMap{{QStringLiteral("compositeMetaData"), QVariantMap{{QStringLiteral("colorSettings"), mixed}}}});
    EXPECT_TRUE(rows.colorRows.isEmpty());

    // Without the composite dictionary the root stands in.
    rows = sidecar(QVariantMap{{QStringLiteral("template_subfolder"), QStringLiteral("Cards")},
                               {QStringLiteral("adjustment_offsetX"), QStringLiteral("4")}});
    // With no title key at all, the subfolder Cards fills the Template row.
    EXPECT_EQ(rows.compositeRows, (Rows{{QStringLiteral("Template"), QStringLiteral("Cards")},
                                        {QStringLiteral("Offset X"), QStringLiteral("4")}}));
}

TEST(UnifiedPhotoInfo, UnreadableSidecarsGiveNoRows)
{
    QTemporaryDir folder;
    EXPECT_EQ(UnifiedPhotoInfo::readSidecar(folder.filePath(QStringLiteral("missing.plist"))),
              UnifiedPhotoInfo::SidecarRows{});
    const QString garbage = folder.filePath(QStringLiteral("garbage.plist"));
    // Cut off inside a key, so the XML never closes.
    test::writeBytes(garbage, "<plist><dict><key>email");
    EXPECT_EQ(UnifiedPhotoInfo::readSidecar(garbage), UnifiedPhotoInfo::SidecarRows{});
    // This file is a valid property list, but its root is an array, so there are no keys to look
    // up.
    EXPECT_EQ(sidecar(QVariantList{QStringLiteral("email")}), UnifiedPhotoInfo::SidecarRows{});
    // Here a value that is not text drops only its own entry: b is left out, not turned into the
    // text 1, and a stays.
    EXPECT_EQ(UnifiedPhotoInfo::stringValues({{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), 1}}),
              (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("x")}}));
}
