// The program as Tallowick starts it (its window, every plugin, the entry and
// the root view), with a line driver in place of the user's hands: commands
// on standard input do what the screens do, and every change of what the
// screens would show is printed on standard output. The device tests and the
// two-device benchmark run it once per "device", each on a home of its own.
//
// Commands:  create EMAIL PASSWORD | signin EMAIL PASSWORD | add NAME AMOUNT |
//            currency CODE | savings AMOUNT|none | reload | quit
// Lines:     started | user UID|none | expenses NAME,NAME,... | currency CODE |
//            savings AMOUNT|none | done COMMAND | failed COMMAND CODE

#include <cstdio>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QSocketNotifier>

#include <qcoro/qcorotask.h>
#include <unistd.h>

#include "app.h"
#include "interface_file.h"
#include "launch.h"
#include "platform/auth_service.h"
#include "platform/cloud_documents.h"
#include "platform/registry.h"
#include "quit_signals.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "ui/common/app_scope.h"
#include "ui/common/engine_singleton.h"
#include "ui/editor/editor_rules.h"

namespace {

using namespace tallowick;

void say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string failureCode(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::AuthError& e) {
        return e.code().toStdString();
    } catch (const platform::CloudError& e) {
        return e.code().toStdString();
    } catch (const std::exception& e) {
        return std::string("error:") + e.what();
    }
}

QCoro::Task<void> report(std::string command, QCoro::Task<void> task) {
    try {
        co_await std::move(task);
        say("done " + command);
    } catch (...) {
        say("failed " + command + " " + failureCode(std::current_exception()));
    }
}

QCoro::Task<void> signIn(std::string command, bool create, QString email, QString password) {
    auto& auth = *platform::registry().auth;
    try {
        if (create) {
            co_await auth.createAccount(email, password);
        } else {
            co_await auth.signInWithPassword(email, password);
        }
        say("done " + command);
    } catch (...) {
        say("failed " + command + " " + failureCode(std::current_exception()));
    }
}

class Driver : public QObject {
  public:
    // Follows the start of the entry that runs the views of `start`'s engine.
    explicit Driver(AppStart& start) : input_(STDIN_FILENO, QSocketNotifier::Read), start_(&start) {
        connect(&input_, &QSocketNotifier::activated, this, &Driver::readInput);
        connect(&start, &AppStart::startedChanged, this, &Driver::onStarted);
    }

  private:
    void onStarted() {
        if (!start_ || !start_->started() || started_) {
            return;
        }
        started_ = true;
        ProviderContainer& container = AppScope::container();
        if (auto auth = platform::registry().auth) {
            connect(auth.get(), &platform::AuthService::userChanged, this, [] {
                const auto user = platform::registry().auth->currentUser();
                say("user " + (user ? user->uid.toStdString() : std::string("none")));
            });
        }
        data_ = container.listen(dataProvider, [this](const AppData& data) { showExpenses(data); });
        settings_ = container.listen(settingsProvider, [this](const Settings& s) { showCurrency(s); });
        say("started");
        showExpenses(container.read(dataProvider));
        showCurrency(container.read(settingsProvider));
        for (const QString& line : std::exchange(early_, {})) {
            run(line);
        }
    }

    void showExpenses(const AppData& data) {
        if (data.loading) {
            return;
        }
        std::string line = "expenses ";
        for (std::size_t i = 0; i < data.expenses.size(); ++i) {
            line += (i ? "," : "") + data.expenses[i].name;
        }
        if (line != lastExpenses_) {
            lastExpenses_ = line;
            say(line);
        }
    }

    void showCurrency(const Settings& settings) {
        if (settings.currency != lastCurrency_) {
            lastCurrency_ = settings.currency;
            say("currency " + settings.currency);
        }
        const std::string savings =
            settings.savings ? QString::number(*settings.savings).toStdString() : std::string("none");
        if (savings != lastSavings_) {
            lastSavings_ = savings;
            say("savings " + savings);
        }
    }

    void readInput() {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(buffer, n);
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            if (!started_) {
                early_.push_back(line);
            } else {
                run(line);
            }
        }
    }

    void run(const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            return;
        }
        const std::string command = words[0].toStdString();
        Reader reader = AppScope::reader();
        if ((command == "create" || command == "signin") && words.size() == 3) {
            (void)signIn(command, command == "create", words[1], words[2]);
        } else if (command == "add" && words.size() == 3) {
            // What the editor saves for a new expense.
            const std::optional<Expense> expense = ui::buildExpense(
                std::nullopt, ui::EditorInput{words[1], words[2], "Other", std::nullopt},
                reader.read(settingsProvider).currency, toLocal(reader.read(clockProvider)()));
            if (!expense) {
                say("failed add invalid");
                return;
            }
            (void)report(command, reader.notifier(dataProvider).saveExpense(*expense));
        } else if (command == "currency" && words.size() == 2) {
            reader.notifier(settingsProvider).setCurrency(words[1].toStdString());
            say("done currency");
        } else if (command == "savings" && words.size() == 2) {
            // What the savings dialog does: a balance, or none when it is removed.
            bool number = false;
            const double balance = words[1].toDouble(&number);
            reader.notifier(settingsProvider)
                .setSavings(number ? std::optional<double>(balance) : std::optional<double>());
            say("done savings");
        } else if (command == "reload") {
            (void)report(command, reader.notifier(dataProvider).reload());
        } else if (command == "quit") {
            QCoreApplication::quit();
        } else {
            say("failed " + command + " unknown");
        }
    }

    QSocketNotifier input_;
    QPointer<AppStart> start_;
    QByteArray pending_;
    std::vector<QString> early_;
    bool started_ = false;
    ProviderSubscription data_;
    ProviderSubscription settings_;
    std::string lastExpenses_;
    std::string lastCurrency_;
    std::string lastSavings_;
};

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tallowick"));
    // Signals end it as they end Tallowick.
    const tallowick::host::QuitOnSignals quitOnSignals;
    int status = 0;
    {
        tallowick::host::Launched launched =
            tallowick::host::launch(QString::fromUtf16(tallowick::host::mainInterfaceFile));
        // The entry runs from the event loop, so the driver listens before it starts.
        QQmlEngine& engine = launched.windows.front()->viewController()->engine();
        std::unique_ptr<Driver> driver = std::make_unique<Driver>(ui::engineSingleton<AppStart>(engine));
        status = QGuiApplication::exec();
        driver.reset();
    }
    tallowick::platform::registry() = {};
    return status;
}
