#include "state/profile_sync.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/currency.h"
#include "platform/registry.h"
#include "state/auth.h"
#include "state/providers.h"
#include "state/settings.h"

namespace tallowick {

namespace {

constexpr int inferenceSample = 200;

bool inTable(const std::string& code) {
    for (const Currency& c : currencies)
        if (c.code == code)
            return true;
    return false;
}

// One listener of the profile document; the state reached through the reader lives as long as it.
class ProfileFollower : public std::enable_shared_from_this<ProfileFollower> {
  public:
    ProfileFollower(std::shared_ptr<platform::CloudDocuments> db, QString path, Reader reader)
        : db_(std::move(db)), path_(std::move(path)), reader_(reader) {}

    void start() {
        const std::weak_ptr<ProfileFollower> self = weak_from_this();
        listener_ = db_->listenDocument(
            path_,
            [self](const platform::DocumentSnapshot& snapshot) {
                if (const auto follower = self.lock())
                    follower->apply(snapshot);
            },
            // Errors of the stream are ignored.
            [](const platform::CloudError&) {});
    }

    void stop() {
        stopped_ = true;
        listener_.reset();
    }

  private:
    void apply(const platform::DocumentSnapshot& snapshot) {
        if (stopped_)
            return;
        const platform::CloudFields data = snapshot.exists ? snapshot.fields : platform::CloudFields();
        const Settings settings = reader_.read(settingsProvider);
        SettingsNotifier& notifier = reader_.notifier(settingsProvider);
        // From the server means not from the cache: a snapshot the service has given counts even when
        // this device's own unconfirmed write (the sign-in screen's profile) lies over it.
        const bool fromServer = !snapshot.metadata.fromCache;

        const platform::CloudValue* currency = data.find("currency");
        if (currency && currency->text()) {
            notifier.setCurrency(*currency->text());
        } else if (fromServer) {
            (void)inferAndPush(weak_from_this(), db_, path_, settings.currency);
        }

        if (const platform::CloudValue* balance = data.find("savings_balance")) {
            // A value that is neither a number nor null is not a balance: it changes nothing.
            if (balance->isNull())
                notifier.setSavings(std::nullopt);
            else if (const std::optional<double> number = balance->number())
                notifier.setSavings(*number);
        } else if (fromServer && settings.savings) {
            pushProfile(reader_, {{"savings_balance", *settings.savings}});
        }
    }

    // Applies the inferred code, or the one the settings held when the snapshot came, and merges it
    // into the profile, so the profile has a currency even when the local one did not change.
    static QCoro::Task<void> inferAndPush(std::weak_ptr<ProfileFollower> self,
                                          std::shared_ptr<platform::CloudDocuments> db, QString path,
                                          std::string current) {
        const std::optional<std::string> inferred = co_await inferCurrency(std::move(db), std::move(path));
        const auto follower = self.lock();
        // Signed out or another user meanwhile: this profile is no longer the one to write.
        if (!follower || follower->stopped_)
            co_return;
        const std::string code = inferred.value_or(current);
        follower->reader_.notifier(settingsProvider).setCurrency(code);
        pushProfile(follower->reader_, {{"currency", code}});
    }

    std::shared_ptr<platform::CloudDocuments> db_;
    QString path_;
    Reader reader_;
    std::unique_ptr<platform::CloudListener> listener_;
    bool stopped_ = false;
};

} // namespace

QCoro::Task<std::optional<std::string>> inferCurrency(std::shared_ptr<platform::CloudDocuments> db,
                                                      QString profilePath) {
    try {
        const platform::QuerySnapshot snapshot = co_await db->getQuery(
            platform::CloudQuery::of(profilePath + QStringLiteral("/expenses")).limitTo(inferenceSample),
            platform::CloudSource::standard);
        std::vector<std::pair<std::string, int>> counts; // in the order first met
        for (const platform::DocumentSnapshot& d : snapshot.documents) {
            const platform::CloudValue* currency = d.fields.find("currency");
            if (!currency || !currency->text() || !inTable(*currency->text()))
                continue;
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == *currency->text(); });
            if (it == counts.end())
                counts.emplace_back(*currency->text(), 1);
            else
                ++it->second;
        }
        if (counts.empty())
            co_return std::nullopt;
        auto best = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it->second > best->second)
                best = it;
        co_return best->first;
    } catch (...) {
        co_return std::nullopt;
    }
}

std::monostate followProfile(Ref& ref) {
    const std::optional<AuthUser> user = signedInUser(ref.watch(authUserProvider));
    if (!user)
        return {};
    if (!ref.watch(cloudReadyProvider))
        return {};
    const std::shared_ptr<platform::CloudDocuments> db = platform::registry().cloudDocuments;
    if (!db || user->uid.isEmpty() || user->uid.contains(QLatin1Char('/')))
        return {};
    auto follower = std::make_shared<ProfileFollower>(db, QStringLiteral("users/") + user->uid, ref.reader());
    follower->start();
    ref.onDispose([follower] { follower->stop(); });
    return {};
}

} // namespace tallowick
