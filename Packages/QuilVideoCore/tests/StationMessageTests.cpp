/*
 * Checks the words that station messages use for their actions and the JSON form of the messages
 * themselves. Words are converted both ways and must match exactly; messages are written to an
 * object, read back and compared. The refusal tests change one key of a valid message and expect a
 * decoding error that names it.
 */
#include <QuilVideoCore/RecordDecodingError.h>
#include <QuilVideoCore/StationMessage.h>

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quil;

TEST(StationAction, WordsAreExactAndCaseSensitive)
{
    // In the order of allStationActions(), because the loop compares by index. The spelling is
    // deliberately uneven, as in playvideofile, and belongs to the message format.
    const char *words[] = {"SetCustomerID", "newCustomerSittingStarted", "StartRecording", "StopRecording",
                           "GetStatus", "statusIsRecording", "statusNotRecording", "statusMovieThumbnailCreated",
                           "burnVideo", "playvideofile", "StopPlayingMovie"};
    // Asserted, since the loop below reads indexes 0 to 10 and must not run on a shorter list.
    ASSERT_EQ(allStationActions().size(), 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(words[i]);
        EXPECT_EQ(rawValue(allStationActions()[i]), QString::fromUtf8(words[i]));
        EXPECT_EQ(stationActionFromRaw(QString::fromUtf8(words[i])), allStationActions()[i]);
    }
    EXPECT_EQ(stationActionFromRaw(QStringLiteral("playvideofile")), StationAction::PlayVideoFile);
    // Near misses: other letter case, a trailing space and an empty word all give no action.
    for (const char *other : {"playVideoFile", "setcustomerid", "SetCustomerID ", "", "PlayVideoFile"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(stationActionFromRaw(QString::fromUtf8(other)), std::nullopt);
    }
}

TEST(StationAction, RecordingActionsAreTheSix)
{
    EXPECT_EQ(recordingActions(),
              (QSet<StationAction>{StationAction::GetStatus, StationAction::StartRecording, StationAction::StopRecording,
                                   StationAction::StatusIsRecording, StationAction::StatusNotRecording,
                                   StationAction::StatusMovieThumbnailCreated}));
    EXPECT_FALSE(recordingActions().contains(StationAction::SetCustomerID));
    EXPECT_FALSE(recordingActions().contains(StationAction::BurnVideo));
}

TEST(StationMessage, RoundTripsThroughJson)
{
    const StationMessage message{StationAction::SetCustomerID, QStringLiteral("PhotoStation"),
                                 {{QStringLiteral("customerID"), QStringLiteral("C1234")}}};
    const QJsonObject o = message.toJson();
    EXPECT_EQ(o.value("action").toString(), QStringLiteral("SetCustomerID"));
    EXPECT_EQ(o.value("senderApp").toString(), QStringLiteral("PhotoStation"));
    EXPECT_EQ(StationMessage::fromJson(o), message);

    const StationMessage empty{StationAction::PlayVideoFile, QStringLiteral("Sales"), {}};
    // An empty payload is written as an empty object, not left out, because the reader refuses a
    // message without that key.
    EXPECT_TRUE(empty.toJson().value("payload").isObject());
    EXPECT_TRUE(empty.toJson().value("payload").toObject().isEmpty());
    EXPECT_EQ(StationMessage::fromJson(empty.toJson()), empty);
}

TEST(StationMessage, ReaderRefusals)
{
    using Kind = RecordDecodingError::Kind;
    const QJsonObject good = StationMessage{StationAction::GetStatus, QStringLiteral("A"), {}}.toJson();
    struct Case {
        const char *what;
        QJsonObject object;
        Kind kind;
        const char *key;
    };
    // This helper and the next edit a copy, so good stays valid for the other cases.
    auto without = [&](const char *key) {
        QJsonObject o = good;
        o.remove(QString::fromUtf8(key));
        return o;
    };
    auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject o = good;
        o.insert(QString::fromUtf8(key), value);
        return o;
    };
    // A word of the wrong case is a string and so an InvalidValue. A number inside the payload is
    // reported as WrongType under payload, not under its own key n.
    const Case cases[] = {
        {"no payload", without("payload"), Kind::MissingKey, "payload"},
        {"no action", without("action"), Kind::MissingKey, "action"},
        {"no sender", without("senderApp"), Kind::MissingKey, "senderApp"},
        {"case name as word", with("action", "playVideoFile"), Kind::InvalidValue, "action"},
        {"lower-case word", with("action", "setcustomerid"), Kind::InvalidValue, "action"},
        {"payload with a number", with("payload", QJsonObject{{"n", 1}}), Kind::WrongType, "payload"},
        {"payload as list", with("payload", QJsonArray{}), Kind::WrongType, "payload"},
        {"sender as number", with("senderApp", 3), Kind::WrongType, "senderApp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            StationMessage::fromJson(c.object);
            // Reached only if the reader accepted the message.
            ADD_FAILURE() << "read";
        } catch (const RecordDecodingError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.key(), QString::fromUtf8(c.key));
        }
    }
    QJsonObject extra = good;
    extra.insert("other", 5);
    // Unknown keys are ignored, so a sender may add some without being refused.
    EXPECT_NO_THROW(StationMessage::fromJson(extra));
}
