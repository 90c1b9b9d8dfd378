/*
 * Takes the embedded content out of a DER-encoded CMS signed-data container. The input goes
 * through checks of size, encoding, type, signer and content, and the first that doesn't hold ends
 * in fail, which throws. It only reads: a signer must be present, but no signature is verified.
 */
#include "QuilPlatform/CmsSignedData.h"

#include "QuilPlatform/PlatformError.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <memory>

namespace quil {

namespace {

struct CmsFree {
    void operator()(CMS_ContentInfo *cms) const { CMS_ContentInfo_free(cms); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

// The numbers leave this file as PlatformError codes, so existing ones must keep their meaning.
enum class Failure { TooLarge = 1, NotCms = 2, NotSignedData = 3, NoSigner = 4, NoContent = 5 };

[[noreturn]] void fail(Failure failure, const QString &description)
{
    // Drop OpenSSL's queued errors so they don't surface in a later, unrelated call.
    ERR_clear_error();
    throw PlatformError(QStringLiteral("OpenSSL"), static_cast<long long>(failure), description);
}

} // namespace

QByteArray CmsSignedData::content(const QByteArray &der)
{
    if (der.size() > kMaxContainerBytes)
        fail(Failure::TooLarge, QStringLiteral("signed data larger than %1 bytes").arg(kMaxContainerBytes));
    // OpenSSL moves this pointer past what it parsed, so it gets a pointer of its own.
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    if (!cms)
        fail(Failure::NotCms, QStringLiteral("not a DER CMS container"));
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        fail(Failure::NotSignedData, QStringLiteral("CMS container is not signed data"));
    // The get0 results here and below belong to cms and must not be freed.
    STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms.get());
    if (!signers || sk_CMS_SignerInfo_num(signers) < 1)
        fail(Failure::NoSigner, QStringLiteral("signed data without a signer"));
    ASN1_OCTET_STRING **content = CMS_get0_content(cms.get());
    if (!content || !*content)
        fail(Failure::NoContent, QStringLiteral("signed data without embedded content"));
    const int length = ASN1_STRING_length(*content);
    const unsigned char *bytes = ASN1_STRING_get0_data(*content);
    if (length < 0 || (length > 0 && !bytes))
        fail(Failure::NoContent, QStringLiteral("signed data without embedded content"));
    // Copies the bytes, since cms is freed on return; a zero length gives an empty array.
    return QByteArray(reinterpret_cast<const char *>(bytes), length);
}

} // namespace quil
