/*
 * Converts fulfillment channels to their raw texts and back, and hashes a channel by that text. A
 * new channel needs a case in rawValue() and an entry in allFulfillmentChannels(), the list that
 * fulfillmentChannelFromRaw() searches.
 */
#include "QuilVideoCore/FulfillmentChannel.h"

#include <QuilPlatform/RawValueChoice.h>

#include <QHash>

namespace quil {

QString rawValue(FulfillmentChannel channel)
{
    switch (channel) {
    case FulfillmentChannel::WebUpload:
        return QStringLiteral("webUpload");
    case FulfillmentChannel::BurnFolder:
        return QStringLiteral("burnFolder");
    case FulfillmentChannel::UsbFlash:
        return QStringLiteral("usbFlash");
    case FulfillmentChannel::WistleCopy:
        return QStringLiteral("wistleCopy");
    }
    return {};
}

std::optional<FulfillmentChannel> fulfillmentChannelFromRaw(const QString &raw)
{
    return choiceFromRawValue(allFulfillmentChannels(), raw);
}

const QList<FulfillmentChannel> &allFulfillmentChannels()
{
    // Built on the first call and kept for the program's life, so callers may hold on to the
    // returned reference.
    static const QList<FulfillmentChannel> all{FulfillmentChannel::WebUpload, FulfillmentChannel::BurnFolder,
                                               FulfillmentChannel::UsbFlash, FulfillmentChannel::WistleCopy};
    return all;
}

size_t qHash(FulfillmentChannel channel, size_t seed)
{
    return qHash(rawValue(channel), seed);
}

} // namespace quil
