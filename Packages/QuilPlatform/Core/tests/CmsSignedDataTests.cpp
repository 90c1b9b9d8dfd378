/*
 * Checks that content wrapped in CMS signed data comes back unchanged, and that other input is
 * refused with an error code telling the reason.
 */
#include <QuilPlatform/CmsSignedData.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/SignedDataFixtures.h>

#include <gtest/gtest.h>

using namespace quil;

TEST(CmsSignedData, GivesTheEmbeddedContentBackExactly)
{
    // The explicit length is needed because the content holds a zero byte, where a plain C string
    // would end.
    const QByteArray content("<?xml version=\"1.0\"?>\0binary\xff tail", 33);
    EXPECT_EQ(CmsSignedData::content(test::makeSignedData(content)), content);
    EXPECT_EQ(CmsSignedData::content(test::makeSignedData(QByteArray())), QByteArray());
}

TEST(CmsSignedData, RefusesWhatIsNotSignedData)
{
    const QByteArray good = test::makeSignedData("content");
    struct Case { const char *name; QByteArray data; long long code; };
    // Code 2 covers input that does not parse, even with one byte missing; 3 is valid CMS of
    // another type. The oversized case begins with a good container, yet must give 1 for its size.
    const Case cases[] = {
        {"empty", QByteArray(), 2},
        {"text", QByteArray("<?xml version=\"1.0\"?><plist/>"), 2},
        {"truncated", good.chopped(1), 2},
        {"plain CMS data", test::makeUnsignedCmsData("content"), 3},
        {"too large", good + QByteArray(CmsSignedData::kMaxContainerBytes, '\0'), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CmsSignedData::content(c.data);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("OpenSSL"));
            EXPECT_EQ(error.code(), c.code);
        }
    }
}
