#include "ui/common/row_list_model.h"

#include <algorithm>

#include <QHash>
#include <QSet>

namespace tallowick::ui {

namespace {

constexpr int keyRole = Qt::UserRole;

int valueRole(std::size_t i) {
    return keyRole + 1 + static_cast<int>(i);
}

bool uniqueKeys(const std::vector<RowListModel::Row>& rows, QSet<QString>& keys) {
    keys.reserve(static_cast<qsizetype>(rows.size()));
    for (const RowListModel::Row& row : rows) {
        if (keys.contains(row.key))
            return false;
        keys.insert(row.key);
    }
    return true;
}

// The roles whose values differ between two rows with the same key.
QList<int> changedRoles(const RowListModel::Row& before, const RowListModel::Row& after) {
    QList<int> roles;
    const std::size_t n = std::max(before.values.size(), after.values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const QVariant a = i < before.values.size() ? before.values[i] : QVariant();
        const QVariant b = i < after.values.size() ? after.values[i] : QVariant();
        if (a != b)
            roles.append(valueRole(i));
    }
    return roles;
}

} // namespace

RowListModel::RowListModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

void RowListModel::setRows(std::vector<Row> rows) {
    const int before = count();
    if (!applyByKey(rows)) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    if (count() != before)
        emit countChanged();
}

bool RowListModel::applyByKey(std::vector<Row>& next) {
    // Filling an empty list, or emptying one, is one run: no key needs looking at.
    if (rows_.empty() || next.empty()) {
        if (!rows_.empty()) {
            beginRemoveRows(QModelIndex(), 0, count() - 1);
            rows_.clear();
            endRemoveRows();
        } else if (!next.empty()) {
            beginInsertRows(QModelIndex(), 0, static_cast<int>(next.size()) - 1);
            rows_ = std::move(next);
            endInsertRows();
        }
        return true;
    }
    QSet<QString> oldKeys, newKeys;
    if (!uniqueKeys(rows_, oldKeys) || !uniqueKeys(next, newKeys))
        return false;

    // The rows that stay, in their new order; a few moves bring them there (an
    // edited record moves to the end of its list), more are shown as a reset.
    std::vector<QString> order;
    for (const Row& row : rows_)
        if (newKeys.contains(row.key))
            order.push_back(row.key);
    std::vector<QString> wanted;
    QHash<QString, int> wantedAt;
    for (const Row& row : next) {
        if (!oldKeys.contains(row.key))
            continue;
        wantedAt.insert(row.key, static_cast<int>(wanted.size()));
        wanted.push_back(row.key);
    }
    constexpr int mostMoves = 16;
    std::vector<std::pair<int, int>> moves; // from, to: positions among the rows that stay
    for (int p = 0; p < static_cast<int>(order.size()); ++p) {
        if (order[static_cast<std::size_t>(p)] == wanted[static_cast<std::size_t>(p)])
            continue;
        if (static_cast<int>(moves.size()) == mostMoves)
            return false;
        int from = p, to = p;
        if (p + 1 < static_cast<int>(order.size()) &&
            order[static_cast<std::size_t>(p + 1)] == wanted[static_cast<std::size_t>(p)]) {
            to = wantedAt.value(order[static_cast<std::size_t>(p)]); // this one went further down
        } else {
            from = static_cast<int>(
                std::find(order.begin() + p, order.end(), wanted[static_cast<std::size_t>(p)]) -
                order.begin()); // that one came up here
        }
        QString key = order[static_cast<std::size_t>(from)];
        order.erase(order.begin() + from);
        order.insert(order.begin() + to, std::move(key));
        moves.emplace_back(from, to);
        if (to > from)
            --p; // the row now at p is yet to be checked
    }

    // Removals from the end, so the rows before keep their numbers; one signal per run.
    for (int i = count() - 1; i >= 0;) {
        if (newKeys.contains(rows_[static_cast<std::size_t>(i)].key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !newKeys.contains(rows_[static_cast<std::size_t>(first - 1)].key))
            --first;
        beginRemoveRows(QModelIndex(), first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // The rows that stay are now exactly rows_; each move is one signal.
    for (const auto& [from, to] : moves) {
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        Row row = std::move(rows_[static_cast<std::size_t>(from)]);
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + to, std::move(row));
        endMoveRows();
    }

    // Insertions in the new order; the rows already there are the kept ones, in that order.
    const int n = static_cast<int>(next.size());
    for (int j = 0; j < n;) {
        if (oldKeys.contains(next[static_cast<std::size_t>(j)].key)) {
            ++j;
            continue;
        }
        int last = j;
        while (last + 1 < n && !oldKeys.contains(next[static_cast<std::size_t>(last + 1)].key))
            ++last;
        beginInsertRows(QModelIndex(), j, last);
        rows_.insert(rows_.begin() + j, next.begin() + j, next.begin() + last + 1);
        endInsertRows();
        j = last + 1;
    }

    // Changes of the rows that stayed, one signal per run of changed rows.
    int runFirst = -1;
    QList<int> runRoles;
    for (int j = 0; j < n; ++j) {
        Row& shown = rows_[static_cast<std::size_t>(j)];
        Row& wanted = next[static_cast<std::size_t>(j)];
        const QList<int> roles = shown == wanted ? QList<int>() : changedRoles(shown, wanted);
        if (!roles.isEmpty()) {
            shown = std::move(wanted);
            if (runFirst < 0)
                runFirst = j;
            for (int r : roles)
                if (!runRoles.contains(r))
                    runRoles.append(r);
            continue;
        }
        if (runFirst >= 0) {
            emitChanged(runFirst, j - 1, runRoles);
            runFirst = -1;
            runRoles.clear();
        }
    }
    if (runFirst >= 0)
        emitChanged(runFirst, n - 1, runRoles);
    return true;
}

void RowListModel::emitChanged(int first, int last, const QList<int>& roles) {
    emit dataChanged(index(first), index(last), roles);
}

int RowListModel::role(const QByteArray& name) const {
    if (name == "key")
        return keyRole;
    const qsizetype i = roles_.indexOf(name);
    return i < 0 ? -1 : valueRole(static_cast<std::size_t>(i));
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == keyRole)
        return row.key;
    const int i = role - keyRole - 1;
    if (i < 0 || i >= static_cast<int>(row.values.size()))
        return {};
    return row.values[static_cast<std::size_t>(i)];
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    QHash<int, QByteArray> names;
    names.insert(keyRole, "key");
    for (qsizetype i = 0; i < roles_.size(); ++i)
        names.insert(valueRole(static_cast<std::size_t>(i)), roles_[i]);
    return names;
}

} // namespace tallowick::ui
