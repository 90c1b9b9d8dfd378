#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// How a purchase is delivered.
enum class FulfillmentChannel { WebUpload, BurnFolder, UsbFlash, WistleCopy };

// "webUpload", "burnFolder", "usbFlash", "wistleCopy".
QString rawValue(FulfillmentChannel channel);
// Exact match only.
std::optional<FulfillmentChannel> fulfillmentChannelFromRaw(const QString &raw);
const QList<FulfillmentChannel> &allFulfillmentChannels();

size_t qHash(FulfillmentChannel channel, size_t seed = 0);

} // namespace quil
