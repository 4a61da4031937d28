#pragma once
// What a running service is told by its options, and the rates it enforces.

#include <cstdint>

#include <QString>

#include "clock.h"
#include "password_hasher.h"

namespace tallowick::cloud {

struct ServerSettings {
    QString listenHost = QStringLiteral("127.0.0.1");
    quint16 port = 8787;
    QString database; // "sqlite:PATH" or "postgresql://..."
    QString dataDir;
    QString publicUrl; // empty: http(s)://HOST:PORT
    QString mailCommand = QStringLiteral("sendmail -t -i");
    QString tlsCert;
    QString tlsKey;
    HashLimits hashLimits = HashLimits::interactive();
    int hashWorkers = 2;
    int hashQueue = 64;

    int requestBurst = 200;
    int requestsPerSecond = 100;
    int floodRefusals = 200; // refusals within 10 s that close a socket
    int signInFailures = 5;
    std::int64_t lockoutWindow = 15 * microsPerMinute;
    int accountCreationsPerHour = 10;
    int supportMessagesPer10Minutes = 10;
    std::int64_t sessionIdle = 60 * microsPerDay;
    std::int64_t resetValidity = microsPerHour;
    int pollIntervalMs = 500;

    // Bounds that keep one client from holding the service's memory, descriptors or
    // hashing workers.
    int maxRequestLineBytes = 4096;
    int maxHeaderBytes = 8192; // request line and headers together
    int maxBodyBytes = 4096;   // the reset form: a token and a password of up to 1,024 bytes, URL-encoded
    int requestTimeoutMs = 5000;
    int helloTimeoutMs = 5000;
    int pingIntervalMs = 30000;
    int pongTimeoutMs = 10000;
    int maxConnectionsPerAddress = 64;
    int maxHashesPerAddress = 4;
    int maxHashesPerSocket = 2;
    int maxPasswordBytes = 1024;
    std::int64_t resetMailInterval = microsPerMinute; // between two mails to one address
    int resetMailsPerAddressPerHour = 5;
    int resetMailsPerClientPerHour = 10;
    // Waits before making the change-feed connection again: the first, doubled after
    // each failed attempt up to the last.
    int feedRetryFirstMs = 100;
    int feedRetryMaxMs = 10000;
    QString mailFrom; // empty: Tallowick <no-reply@the public URL's host>
};

} // namespace tallowick::cloud
