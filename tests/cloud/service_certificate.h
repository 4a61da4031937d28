#pragma once
// A throwaway self-signed certificate for TLS tests.

#include <QString>

namespace cloudtest {

// Writes cert.pem and key.pem for 127.0.0.1 into dir, valid for this run only;
// false with the reason in error when openssl could not make them.
bool makeCertificate(const QString& dir, QString& error);

} // namespace cloudtest
