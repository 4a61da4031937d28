#pragma once
// A list of rows for a QML view that creates delegates only for what is on
// screen. Each row has a key (a record's id) and one value per role; setRows
// compares the new rows with the ones shown by key and tells the view only
// what differs: rows removed, rows inserted, rows whose values changed. A save
// of one record therefore changes one row, and the other delegates stay.

#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tallowick::ui {

class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    struct Row {
        QString key;
        std::vector<QVariant> values; // one per role, in the order of the role names

        friend bool operator==(const Row&, const Row&) = default;
    };

    // The roles by name, in the order of each row's values. "key" is added
    // before them, holding the row's key.
    explicit RowListModel(QList<QByteArray> roles, QObject* parent = nullptr);

    // Shows these rows. Rows are matched by key: removed, moved (a few at
    // most), inserted and changed rows are told one run at a time; where keys
    // repeat or many rows change places, the whole list is reset instead.
    void setRows(std::vector<Row> rows);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<Row>& rows() const { return rows_; }
    // The role's number, -1 for a name that is not one.
    int role(const QByteArray& name) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    bool applyByKey(std::vector<Row>& next);
    void emitChanged(int first, int last, const QList<int>& roles);

    QList<QByteArray> roles_;
    std::vector<Row> rows_;
};

} // namespace tallowick::ui
