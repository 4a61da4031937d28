// The writer process of the kill test. When the test program is started with
// TALLOWICK_KV_WRITER_DIR set, it never reaches the tests: it opens the store
// in that folder and sets large values round after round until it is killed.
// Each round changes four keys together; after the write holding a round has
// finished it prints the round's number on standard output.

#include "kv_writer_child.h"

#include <cstdio>
#include <exception>

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include "kv_store/json_kv_store.h"

namespace kvtest {

QString writerBlob(qint64 round) {
    return QString::number(round) + QString(64 * 1024, QChar(u'a' + static_cast<char16_t>(round % 26)));
}

namespace {

void report(const QByteArray& line) {
    const QByteArray text = line + '\n';
    [[maybe_unused]] const auto written =
        ::write(STDOUT_FILENO, text.constData(), static_cast<size_t>(text.size()));
}

QCoro::Task<void> reportWhenSaved(QCoro::Task<void> saved, qint64 round) {
    try {
        co_await saved;
    } catch (const std::exception& e) {
        report(QByteArray("error ") + e.what());
        ::_exit(2);
    }
    report(QByteArray::number(round));
}

[[noreturn]] void runWriter(const QString& folder) {
    int argc = 1;
    char name[] = "kv_writer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    try {
        tallowick::plugins::JsonKeyValueStore store(folder);
        qint64 round = store.getInt(QStringLiteral("round")).value_or(0);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++round;
            store.setString(QStringLiteral("blob"), writerBlob(round));
            store.setDouble(QStringLiteral("half"), static_cast<double>(round) + 0.5);
            store.setBool(QStringLiteral("even"), round % 2 == 0);
            reportWhenSaved(store.setInt(QStringLiteral("round"), round), round);
        });
        tick.start(1);
        app.exec();
    } catch (const std::exception& e) {
        report(QByteArray("error ") + e.what());
    }
    ::_exit(2);
}

[[maybe_unused]] const bool writerMode = [] {
    const QString folder = qEnvironmentVariable(writerDirVariable);
    if (!folder.isEmpty())
        runWriter(folder);
    return false;
}();

} // namespace

} // namespace kvtest
