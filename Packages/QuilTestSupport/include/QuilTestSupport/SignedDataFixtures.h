#pragma once

#include <QByteArray>

namespace quil::test {

// DER CMS containers made in the test, the shape of signed provisioning files.
// Any thread.

// SignedData embedding `content`, signed with a self-signed P-256 certificate
// made once per test process.
QByteArray makeSignedData(const QByteArray &content);
// A CMS container of plain (unsigned) data embedding `content`.
QByteArray makeUnsignedCmsData(const QByteArray &content);

} // namespace quil::test
