/*
 * Builds DER-encoded CMS messages in memory for tests, either signed by a throwaway P-256
 * certificate or plain data with no signature. Both kinds take the same path: the content is
 * wrapped in a memory BIO, turned into a CMS structure and serialised. The signing key and
 * certificate are made on first use and shared by later calls in the process. A failed OpenSSL
 * step ends in a std::runtime_error naming it.
 */
#include "QuilTestSupport/SignedDataFixtures.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace quil::test {

namespace {

struct OpenSslFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(X509 *cert) const { X509_free(cert); }
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(CMS_ContentInfo *cms) const { CMS_ContentInfo_free(cms); }
};
template<typename T>
using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

struct Signer {
    OpenSslPtr<EVP_PKEY> key;
    OpenSslPtr<X509> certificate;
};

Signer makeSigner()
{
    Signer signer;
    signer.key.reset(EVP_EC_gen("P-256"));
    check(signer.key != nullptr, "EVP_EC_gen");
    signer.certificate.reset(X509_new());
    X509 *cert = signer.certificate.get();
    check(cert != nullptr, "X509_new");
    // X.509 counts versions from zero, so 2 means v3.
    check(X509_set_version(cert, 2) == 1, "X509_set_version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1, "serial");
    check(X509_gmtime_adj(X509_getm_notBefore(cert), 0) != nullptr, "notBefore");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600) != nullptr, "notAfter");
    check(X509_set_pubkey(cert, signer.key.get()) == 1, "X509_set_pubkey");
    X509_NAME *name = X509_get_subject_name(cert);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char *>("QuilVideo Test Signer"), -1, -1, 0)
              == 1,
          "subject");
    // Issuer equals subject, which makes the certificate self-signed. The signature covers these
    // fields, so signing has to come last.
    check(X509_set_issuer_name(cert, name) == 1, "issuer");
    check(X509_sign(cert, signer.key.get(), EVP_sha256()) > 0, "X509_sign");
    return signer;
}

QByteArray toDer(CMS_ContentInfo *cms)
{
    // A null pointer makes i2d allocate the buffer, so it is ours to free once QByteArray has
    // copied it.
    unsigned char *der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms, &der);
    check(length > 0, "i2d_CMS_ContentInfo");
    QByteArray bytes(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return bytes;
}

// The BIO reads straight from content without copying, so content must outlive it.
OpenSslPtr<BIO> memoryBio(const QByteArray &content)
{
    OpenSslPtr<BIO> bio(BIO_new_mem_buf(content.constData(), static_cast<int>(content.size())));
    check(bio != nullptr, "BIO_new_mem_buf");
    return bio;
}

} // namespace

QByteArray makeSignedData(const QByteArray &content)
{
    static const Signer signer = makeSigner();
    // CMS_BINARY keeps line endings as they are; without CMS_DETACHED the content is embedded in
    // the result.
    OpenSslPtr<BIO> input = memoryBio(content);
    OpenSslPtr<CMS_ContentInfo> cms(
        CMS_sign(signer.certificate.get(), signer.key.get(), nullptr, input.get(), CMS_BINARY));
    check(cms != nullptr, "CMS_sign");
    return toDer(cms.get());
}

QByteArray makeUnsignedCmsData(const QByteArray &content)
{
    OpenSslPtr<BIO> input = memoryBio(content);
    OpenSslPtr<CMS_ContentInfo> cms(CMS_data_create(input.get(), CMS_BINARY));
    check(cms != nullptr, "CMS_data_create");
    return toDer(cms.get());
}

} // namespace quil::test
