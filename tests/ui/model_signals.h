/*
 * Records each row-level signal an item model emits as a short string, in the order they arrive,
 * so a test can compare the whole sequence with an expected list. The constructor connects one
 * lambda per signal, and each lambda appends to the public said vector. The destructor disconnects
 * them again, so a model that outlives the recorder stops writing into it.
 */
#pragma once
// What an item model told its views, one entry per signal, so a test can tell
// that exactly one row changed: "insert 2-2", "remove 0-1", "change 1-1",
// "move 3-3 to 9", "reset", "layout".

#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QObject>

namespace tallowick::test {

class ModelSignals {
  public:
    explicit ModelSignals(QAbstractItemModel* model) {
        // The row ranges in these signals are inclusive, so a single row at index 2 is recorded as
        // "insert 2-2", not "insert 2-3".
        auto range = [](const char* what, int a, int b) {
            return std::string(what) + " " + std::to_string(a) + "-" + std::to_string(b);
        };
        // These connections have no context object, so Qt keeps them until the destructor
        // disconnects them.
        connections_ = {
            QObject::connect(
                model, &QAbstractItemModel::rowsInserted,
                [=, this](const QModelIndex&, int a, int b) { said.push_back(range("insert", a, b)); }),
            QObject::connect(
                model, &QAbstractItemModel::rowsRemoved,
                [=, this](const QModelIndex&, int a, int b) { said.push_back(range("remove", a, b)); }),
            QObject::connect(model, &QAbstractItemModel::dataChanged,
                             [=, this](const QModelIndex& a, const QModelIndex& b) {
                                 // Only the rows of the top-left and bottom-right indexes are
                                 // kept, so a change in any column of row 4 is recorded as "change
                                 // 4-4".
                                 said.push_back(range("change", a.row(), b.row()));
                             }),
            QObject::connect(model, &QAbstractItemModel::modelReset, [this] { said.push_back("reset"); }),
            QObject::connect(model, &QAbstractItemModel::rowsMoved,
                             [=, this](const QModelIndex&, int a, int b, const QModelIndex&, int to) {
                                 said.push_back(range("move", a, b) + " to " + std::to_string(to));
                             }),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { said.push_back("layout"); }),
        };
    }
    ~ModelSignals() {
        for (const QMetaObject::Connection& c : connections_)
            QObject::disconnect(c);
    }
    // A copy would hold the same connection handles, and destroying it would cut off the
    // original's recording, so copying is refused.
    ModelSignals(const ModelSignals&) = delete;
    ModelSignals& operator=(const ModelSignals&) = delete;

    // The signals in emission order. Tests compare it whole, so one unexpected extra signal fails
    // the check.
    std::vector<std::string> said;

  private:
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace tallowick::test
