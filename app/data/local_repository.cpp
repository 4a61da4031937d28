/*
 * Keeps the three lists as JSON text in the device's key-value store, and parses a list only when
 * its stored text differs from the text it was last decoded from. read() caches each parsed array
 * in decoded_ next to that exact text, and records() streams a list element by element when the
 * cache does not match. Every change goes through changeList, which waits for its turn in Turns so
 * that changes of one key run one after another. It then takes the cached list out, edits it, and
 * write() stores the dumped text and refills the cache. upsert, removeId and recordToday each
 * decode the whole list before editing it, so a damaged list fails the change instead of being
 * rewritten.
 */
#include "data/local_repository.h"

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
#include <exception>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <QUuid>

#include "data/json_reader.h"
#include "platform/kv_store.h"

namespace tallowick {

namespace {

// Walks arrays and objects recursively; only floating-point numbers can be non-finite, so
// integers, texts and empty structures pass.
bool allFinite(const Json& value) {
    if (value.is_number_float()) {
        return std::isfinite(value.get<double>());
    }
    if (value.is_structured()) {
        for (const Json& inner : value) {
            if (!allFinite(inner)) {
                return false;
            }
        }
    }
    return true;
}

std::string newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The returned reference lives inside element, so it is valid only while that element is neither
// changed nor destroyed.
const std::string& textId(const Json& element, const std::string& key, std::size_t index) {
    const auto found = element.find("id");
    if (found == element.end() || !found->is_string()) {
        throw StoredListError(key, "element " + std::to_string(index) + " has no text \"id\"");
    }
    return found->get_ref<const std::string&>();
}

// False when the member is absent or is not a text, so removeWhere never removes such an element.
bool hasText(const Json& element, const char* member, const std::string& value) {
    const auto found = element.find(member);
    return found != element.end() && found->is_string() && found->get_ref<const std::string&>() == value;
}

// Removes every matching element, not only the first, so duplicate ids already in a list collapse
// into the single element appended after. get_ref throws when list is not an array; read()
// guarantees that it is.
void removeWhere(Json& list, const char* member, const std::string& value) {
    std::erase_if(list.get_ref<Json::array_t&>(),
                  [&](const Json& element) { return hasText(element, member, value); });
}

// Every element as its record; a change runs it too, so that it never rewrites a
// list that its reads refuse.
template <typename Record> std::vector<Record> decode(const Json& list, const QString& storeKey) {
    const std::string key = storeKey.toStdString();
    std::vector<Record> records;
    records.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The id is checked for every element, even for BurnRecord, whose fromMap does not take
        // it, so a history element without an id is refused too.
        [[maybe_unused]] const std::string& id = textId(list[i], key, i);
        if constexpr (std::is_same_v<Record, BurnRecord>) {
            records.push_back(BurnRecord::fromMap(list[i]));
        } else {
            records.push_back(Record::fromMap(id, list[i]));
        }
    }
    return records;
}

// The map form followed by "id", so that "id" is always the last member.
Json withId(Json map, const std::string& id) {
    map.erase("id");
    map["id"] = id;
    return map;
}

} // namespace

// Held by shared_ptr, and every changeList and clear coroutine keeps its own copy, so suspended
// changes outlive the repository.
struct LocalRepository::Turns {
    struct Line {
        std::deque<std::coroutine_handle<>> waiting;
    };
    // A key is present while a change of its list is in progress.
    std::map<QString, Line> lines;
    bool closed = false;

    // Ready at once when no change of the list is in progress; otherwise resumed by leave().
    // Holds pointers only: GCC 12 may destroy an awaiter of a co_await expression twice.
    struct Enter {
        Turns* turns;
        const QString* key;
        // try_emplace reports true only when it created the line, so the first change of a key
        // enters without suspending and its line marks the key busy; later changes suspend and
        // queue.
        bool await_ready() { return turns->lines.try_emplace(*key).second; }
        // The line exists here because await_ready has just found it.
        void await_suspend(std::coroutine_handle<> handle) { turns->lines[*key].waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // Hands the list to the next waiting change, which runs before this returns.
    void leave(const QString& key) {
        const auto line = lines.find(key);
        if (line == lines.end())
            return;
        // With nobody waiting, erasing the line frees the key. Otherwise the line stays, so the
        // key stays busy while the front change runs inline up to its next suspension. With
        // changes A, B and C queued on one key: A's leave resumes B, B's leave resumes C, and C's
        // leave erases the line.
        if (line->second.waiting.empty()) {
            lines.erase(line);
            return;
        }
        const std::coroutine_handle<> next = line->second.waiting.front();
        line->second.waiting.pop_front();
        next.resume();
    }
};

StoredListError::StoredListError(std::string key, const std::string& reason)
    : std::runtime_error(key + ": " + reason), key_(std::move(key)) {}

LocalRepository::LocalRepository(std::shared_ptr<platform::KeyValueStore> prefs, Clock clock)
    : prefs_(std::move(prefs)), clock_(std::move(clock)), turns_(std::make_shared<Turns>()) {}

LocalRepository::~LocalRepository() {
    // Only marks the shared Turns; a change resumed later sees closed and throws before it touches
    // this object.
    turns_->closed = true;
}

const Json& LocalRepository::read(const QString& key) const {
    // One shared empty array, returned for every key that was never stored.
    static const Json none = Json::array();
    // As UTF-8, the store's own form and the reader's: no conversion either way.
    const auto text = prefs_->getUtf8(key);
    auto found = decoded_.find(key);
    // The same buffer is the same text; otherwise compare.
    if (found != decoded_.end() && text && found->second.text.size() == text->size() &&
        (found->second.text.constData() == text->constData() || found->second.text == *text)) {
        return found->second.list;
    }
    // The stale entry goes before parsing, so a parse failure leaves no cached list and the next
    // read parses again.
    if (found != decoded_.end()) {
        decoded_.erase(found);
    }
    if (!text) {
        if (prefs_->contains(key)) {
            throw StoredListError(key.toStdString(), "the stored value is not a text");
        }
        return none;
    }
    Json list;
    try {
        list = readJson(std::string_view(text->constData(), static_cast<std::size_t>(text->size())));
    } catch (const JsonReadError& error) {
        throw StoredListError(key.toStdString(), error.what());
    }
    if (!list.is_array()) {
        throw StoredListError(key.toStdString(), "not a JSON array");
    }
    // Only top-level elements are checked here; decode checks the ids.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_object()) {
            throw StoredListError(key.toStdString(), "element " + std::to_string(i) + " is not an object");
        }
    }
    // The reference points into decoded_ and stays valid until this key's entry is replaced or
    // erased by a later read, take or write.
    return decoded_.insert_or_assign(key, Decoded{*text, std::move(list)}).first->second.list;
}

Json LocalRepository::take(const QString& key) {
    // read() validates and fills the cache, except for an absent key, which leaves no entry; that
    // is why a missing entry means an empty list.
    read(key);
    const auto found = decoded_.find(key);
    if (found == decoded_.end()) {
        return Json::array();
    }
    // Moving the list out and erasing its entry keeps reads from seeing a half-edited list;
    // write() puts the result back.
    Json list = std::move(found->second.list);
    decoded_.erase(found);
    return list;
}

QCoro::Task<void> LocalRepository::write(QString key, Json list) {
    // JSON has no infinity: the encoder would write null, which reads back as 0.
    if (!allFinite(list)) {
        throw std::domain_error("a figure that is not finite cannot be stored");
    }
    auto prefs = prefs_;
    const std::string dumped = list.dump();
    QByteArray text(dumped.data(), static_cast<qsizetype>(dumped.size()));
    auto written = prefs->setUtf8(key, text);
    // The store shows the new text at once; the next read finds it decoded.
    decoded_.insert_or_assign(std::move(key), Decoded{std::move(text), std::move(list)});
    co_await std::move(written);
}

QCoro::Task<void> LocalRepository::changeList(QString key, std::function<void(Json&)> edit) {
    // A local copy, so the coroutine frame keeps Turns alive even after the repository is gone.
    const std::shared_ptr<Turns> turns = turns_;
    co_await Turns::Enter{turns.get(), &key};
    std::exception_ptr failure;
    // Every failure is caught so that leave() runs on all paths; a key left busy would make every
    // later change of that list wait forever.
    try {
        if (turns->closed)
            throw std::logic_error("the device repository was closed before the change was made");
        Json list = take(key);
        edit(list);
        co_await write(key, std::move(list));
    } catch (...) {
        failure = std::current_exception();
    }
    // This may run the next change inline before this one rethrows its own failure.
    turns->leave(key);
    if (failure)
        std::rethrow_exception(failure);
}

template <typename Record> QCoro::Task<void> LocalRepository::upsert(QString key, std::string id, Json map) {
    // Named, not a temporary of the co_await expression: GCC 12 may destroy such temporaries twice.
    std::function<void(Json&)> edit = [key, id = std::move(id), map = std::move(map)](Json& list) mutable {
        // The result is discarded: decoding runs only so that it throws on a damaged list.
        decode<Record>(list, key);
        removeWhere(list, "id", id);
        // Appended at the end, so a saved record moves to the end of the list.
        list.push_back(withId(std::move(map), id));
    };
    co_await changeList(std::move(key), std::move(edit));
}

template <typename Record> QCoro::Task<void> LocalRepository::removeId(QString key, std::string id) {
    std::function<void(Json&)> edit = [key, id = std::move(id)](Json& list) {
        decode<Record>(list, key);
        removeWhere(list, "id", id);
    };
    co_await changeList(std::move(key), std::move(edit));
}

QCoro::Task<std::vector<Expense>> LocalRepository::expenses(bool /*fresh*/) {
    co_return decode<Expense>(read(expensesKey), expensesKey);
}

QCoro::Task<std::vector<SavingsGoal>> LocalRepository::goals(bool /*fresh*/) {
    co_return decode<SavingsGoal>(read(goalsKey), goalsKey);
}

template <typename Record> std::vector<Record> LocalRepository::records(const QString& key) const {
    const auto text = prefs_->getUtf8(key);
    const auto found = decoded_.find(key);
    // With no text, read() returns the empty list or throws; on a cache hit, the cached list is
    // decoded without parsing.
    if (!text || (found != decoded_.end() && found->second.text.size() == text->size() &&
                  (found->second.text.constData() == text->constData() || found->second.text == *text))) {
        return decode<Record>(read(key), key);
    }
    const std::string name = key.toStdString();
    std::vector<Record> records;
    bool isArray = false;
    try {
        isArray = readJsonArray(
            std::string_view(text->constData(), static_cast<std::size_t>(text->size())), [&](Json&& element) {
                // The number of elements already decoded is this element's position in the array.
                const std::size_t i = records.size();
                if (!element.is_object()) {
                    throw StoredListError(name, "element " + std::to_string(i) + " is not an object");
                }
                [[maybe_unused]] const std::string& id = textId(element, name, i);
                if constexpr (std::is_same_v<Record, BurnRecord>) {
                    records.push_back(BurnRecord::fromMap(element));
                } else {
                    records.push_back(Record::fromMap(id, element));
                }
            });
    } catch (const JsonReadError& error) {
        throw StoredListError(name, error.what());
    }
    // readJsonArray handed nothing over here, so records is still empty.
    if (!isArray) {
        // Some other value: read() refuses it with its own reason.
        return decode<Record>(read(key), key);
    }
    // This path leaves decoded_ untouched, so each later call with uncached text streams the text
    // again.
    return records;
}

QCoro::Task<std::vector<BurnRecord>> LocalRepository::history(int count, bool /*fresh*/) {
    auto records = this->records<BurnRecord>(historyKey);
    // Dates are YYYY-MM-DD, so text order is date order. Indices are sorted, not
    // records, and only as far as the records given back.
    std::vector<std::size_t> order(records.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto wanted =
        order.begin() +
        static_cast<std::ptrdiff_t>(std::min(records.size(), static_cast<std::size_t>(std::max(count, 0))));
    std::partial_sort(order.begin(), wanted, order.end(), [&records](std::size_t a, std::size_t b) {
        const int compared = records[a].date.compare(records[b].date);
        // Ties fall back to the stored position. With three records and count 2, the two greatest
        // date texts come back, newest first, and two records of one date keep their stored order.
        return compared > 0 || (compared == 0 && a < b);
    });
    std::vector<BurnRecord> latest;
    latest.reserve(static_cast<std::size_t>(wanted - order.begin()));
    for (auto i = order.begin(); i != wanted; ++i) {
        latest.push_back(std::move(records[*i]));
    }
    co_return latest;
}

QCoro::Task<void> LocalRepository::saveExpense(Expense expense) {
    // An empty id gets a new one; a non-empty id replaces the stored element that has the same id.
    const std::string id = expense.id.empty() ? newId() : expense.id;
    co_await upsert<Expense>(expensesKey, id, expense.toMap());
}

QCoro::Task<void> LocalRepository::deleteExpense(std::string id) {
    co_await removeId<Expense>(expensesKey, std::move(id));
}

QCoro::Task<void> LocalRepository::saveGoal(SavingsGoal goal) {
    const std::string id = goal.id.empty() ? newId() : goal.id;
    co_await upsert<SavingsGoal>(goalsKey, id, goal.toMap());
}

QCoro::Task<void> LocalRepository::deleteGoal(std::string id) {
    co_await removeId<SavingsGoal>(goalsKey, std::move(id));
}

QCoro::Task<void> LocalRepository::recordToday(std::string currency, double dailyAmount,
                                               double monthlyTotal) {
    const std::string day = todayKey(clock_);
    const BurnRecord record{day, dailyAmount, monthlyTotal, std::move(currency)};
    std::function<void(Json&)> edit = [day, map = record.toMap()](Json& list) mutable {
        decode<BurnRecord>(list, historyKey);
        // Today's element is matched by "date", and the day is also written as its id, so
        // recording twice on one day replaces the first record.
        removeWhere(list, "date", day);
        list.push_back(withId(std::move(map), day));
    };
    co_await changeList(historyKey, std::move(edit));
}

std::shared_ptr<ChangeStream> LocalRepository::changes() {
    return nullptr;
}

bool LocalRepository::isEmpty() const {
    // && stops early: when expenses are not empty, the goals list is neither read nor checked.
    return read(expensesKey).empty() && read(goalsKey).empty();
}

QCoro::Task<void> LocalRepository::clear() {
    // A removal takes its turn like any change, so that a refused one is not undone
    // into a change waiting behind it.
    const auto prefs = prefs_;
    const std::shared_ptr<Turns> turns = turns_;
    // The keys are removed in this order, and a failure stops the loop, leaving the later lists
    // stored. Cached lists are not dropped here; read() finds the text gone and drops them.
    for (const QString& key : {expensesKey, goalsKey, historyKey}) {
        co_await Turns::Enter{turns.get(), &key};
        std::exception_ptr failure;
        try {
            co_await prefs->remove(key);
        } catch (...) {
            failure = std::current_exception();
        }
        turns->leave(key);
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace tallowick
