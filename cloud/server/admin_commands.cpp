/*
 * Runs operator commands against the database: listing support messages, listing pending deletion
 * requests, disabling or enabling an account by e-mail address, and approving or rejecting a
 * deletion request. runAdmin picks the command by its first word and its argument count, prints
 * results to out and problems to err, and returns the process status. Deletion requests are
 * documents at deletion_requests/UID, and their "status" member decides what may still be done
 * with them. A decision rewrites that document through a helper that stamps the verdict and the
 * time.
 */
#include "admin_commands.h"

#include "account_service.h"
#include "document_service.h"
#include "protocol/error_codes.h"
#include "protocol/value.h"

namespace tallowick::cloud {

namespace {

// Yields an empty string when "status" is absent or is not a string, so such a document never
// counts as "pending".
std::string statusOf(const std::string& data) {
    const Map m = mapFromJson(Json::parse(data), false);
    const Value* status = m.find("status");
    return status && status->type() == Value::Type::String ? status->asString() : std::string();
}

// Returns the document with its status and decided_at set. admin_note is written whenever a note
// was given, and on a rejection even without one, where it is stored as null.
std::string decided(const std::string& data, const std::string& status, const Value& note, std::int64_t now) {
    Map m = mapFromJson(Json::parse(data), false);
    m.set("status", Value(status));
    m.set("decided_at", Value(Timestamp{now}));
    if (!note.isNull() || status == "rejected") {
        m.set("admin_note", note);
    }
    return mapToJson(m).dump();
}

// With pendingOnly, only documents whose status is "pending" are printed. Each prints as one
// compact JSON line, with invalid UTF-8 replaced rather than thrown.
void printDocuments(const CollectionRead& read, QTextStream& out, bool pendingOnly) {
    for (const auto& d : read.documents) {
        if (pendingOnly && statusOf(d.data) != "pending") {
            continue;
        }
        out << QString::fromStdString(documentJson(d).dump(-1, ' ', false, Json::error_handler_t::replace))
            << '\n';
    }
}

} // namespace

int runAdmin(Database& db, const Clock& clock, const QStringList& command, QTextStream& out,
             QTextStream& err) {
    const QString name = command.value(0);
    try {
        if (name == QStringLiteral("support") && command.size() == 1) {
            printDocuments(db.readCollection("support_messages"), out, false);
            return 0;
        }
        if (name == QStringLiteral("deletions") && command.size() == 1) {
            printDocuments(db.readCollection("deletion_requests"), out, true);
            return 0;
        }
        if ((name == QStringLiteral("disable") || name == QStringLiteral("enable")) && command.size() == 2) {
            bool found = false;
            // Tries each stored form of the address in order and stops at the first one
            // setDisabled reports as found. An account kept under the older form is therefore
            // matched before the normalised form is tried.
            for (const auto& email : AccountService::storedEmailForms(command[1].toStdString())) {
                if (!found) {
                    found = db.setDisabled(email, name == QStringLiteral("disable"));
                }
            }
            if (!found) {
                err << "tallowick-cloud: no account has the e-mail " << command[1] << '\n';
                return 1;
            }
            out << (name == QStringLiteral("disable") ? "disabled " : "enabled ") << command[1] << '\n';
            return 0;
        }
        // Accepts "UID approve|reject" or "UID approve|reject --note TEXT"; any other argument
        // count falls through to the unknown-command answer.
        if (name == QStringLiteral("decide") && (command.size() == 3 || command.size() == 5)) {
            const std::string uid = command[1].toStdString();
            const QString verdict = command[2];
            Value note;
            if (command.size() == 5) {
                if (command[3] != QStringLiteral("--note")) {
                    throw std::runtime_error("decide takes UID approve|reject [--note TEXT]");
                }
                note = Value(command[4].toStdString());
            }
            if (verdict != QStringLiteral("approve") && verdict != QStringLiteral("reject")) {
                throw std::runtime_error("decide takes approve or reject");
            }
            // The uid becomes a path segment, so anything that is not a valid segment is refused
            // before the path is built.
            if (DocumentPath::segmentProblem(uid)) {
                throw std::runtime_error("not a user id");
            }
            const std::string path = "deletion_requests/" + uid;
            const auto request = db.readDocument(path);
            // This read only picks the message; the write below checks the status again.
            if (!request.document || statusOf(request.document->data) != "pending") {
                err << "tallowick-cloud: " << command[1] << " has no pending deletion request\n";
                return 1;
            }
            const std::int64_t now = clock.nowMicros();
            if (verdict == QStringLiteral("reject")) {
                // The callback sees the document as it is at write time. If it stopped being
                // pending after the read above, the CloudError thrown there reaches the catch
                // below and gives status 1.
                db.write(path, now,
                         [&](const std::optional<StoredDocument>& existing) -> std::optional<std::string> {
                             if (!existing || statusOf(existing->data) != "pending") {
                                 throw CloudError(codes::notFound, "the request is no longer pending");
                             }
                             return decided(existing->data, "rejected", note, now);
                         });
                out << "rejected the deletion request of " << command[1] << '\n';
            } else {
                db.deleteAccount(
                    uid, now, [&](const std::string& data) { return decided(data, "completed", note, now); });
                out << "deleted the account " << command[1] << " and its documents\n";
            }
            return 0;
        }
        err << "tallowick-cloud: unknown admin command; see --help\n";
        return 2;
    } catch (const CloudError& e) {
        err << "tallowick-cloud: " << e.what() << '\n';
        return 1;
    } catch (const StorageError& e) {
        err << "tallowick-cloud: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        err << "tallowick-cloud: " << e.what() << '\n';
        return 2;
    }
}

} // namespace tallowick::cloud
