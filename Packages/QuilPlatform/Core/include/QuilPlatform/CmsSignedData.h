#pragma once

#include <QByteArray>

namespace quil {

// Reads the content out of a CMS (PKCS#7) SignedData container in DER, the form
// of signed provisioning files. The signature is not verified: callers only
// display what the container holds. Stateless; any thread.
class CmsSignedData {
public:
    // Files larger than this are refused before decoding.
    static constexpr qsizetype kMaxContainerBytes = 4 * 1024 * 1024;

    // The encapsulated content. Throws PlatformError (domain "OpenSSL") when the
    // bytes are larger than kMaxContainerBytes, are not DER CMS, are not
    // SignedData, carry no signer, or carry no embedded content.
    static QByteArray content(const QByteArray &der);
};

} // namespace quil
