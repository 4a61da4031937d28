/*
 * Checks how RowListModel::setRows reports a new list of rows. Each case loads one list, records
 * the model's signals during a second setRows, and compares them and the rows then shown. Rows are
 * written as "key:value" items separated by single spaces. rows parses that form and shown prints
 * the model back in it, so a model holding the right rows round-trips the spec.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_signals.h"
#include "ui/common/row_list_model.h"

namespace tallowick::ui {
namespace {

using Rows = std::vector<RowListModel::Row>;

// Rows "a:1 b:2": key a with the value 1, key b with the value 2.
Rows rows(const std::string& spec) {
    // Splits at each space and each item at its first colon, so "a:1 b:2" gives key a with value
    // "1" and key b with value "2"; an empty spec gives no rows.
    Rows out;
    std::size_t at = 0;
    while (at < spec.size()) {
        std::size_t end = spec.find(' ', at);
        if (end == std::string::npos)
            end = spec.size();
        const std::string item = spec.substr(at, end - at);
        const std::size_t colon = item.find(':');
        out.push_back({QString::fromStdString(item.substr(0, colon)),
                       {QString::fromStdString(item.substr(colon + 1))}});
        // At the last item end equals the size, so at moves past it and the loop ends.
        at = end + 1;
    }
    return out;
}

std::string shown(const RowListModel& model) {
    std::string out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        if (!out.empty())
            out += ' ';
        // Roles are looked up by name; "key" resolves although the model was given only "value".
        out += model.data(at, model.role("key")).toString().toStdString() + ":" +
               model.data(at, model.role("value")).toString().toStdString();
    }
    return out;
}

struct Case {
    const char* name;
    std::string before, after;
    std::vector<std::string> said;
};

class RowListModelChange : public ::testing::TestWithParam<Case> {};

TEST_P(RowListModelChange, TellsOnlyWhatDiffers) {
    const Case& c = GetParam();
    RowListModel model({"value"});
    model.setRows(rows(c.before));
    // The recorder is attached only after the start state is checked, so it hears the second
    // setRows alone.
    ASSERT_EQ(shown(model), c.before);
    test::ModelSignals recorder(&model);
    model.setRows(rows(c.after));
    EXPECT_EQ(recorder.said, c.said);
    EXPECT_EQ(shown(model), c.after);
}

// The lists fix the order of signals: in removeInsertChange b goes first (a c), then d is inserted
// at 2 (a c d), and only then is a's new value told at row 0. Move destinations count rows before
// the move: in reversed, row 2 to 0 gives c a b, then row 1 to 3 puts a last.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowListModelChange,
    ::testing::Values(
        Case{"same", "a:1 b:2 c:3", "a:1 b:2 c:3", {}},
        Case{"oneChanged", "a:1 b:2 c:3", "a:1 b:9 c:3", {"change 1-1"}},
        Case{"appended", "a:1 b:2", "a:1 b:2 c:3", {"insert 2-2"}},
        Case{"insertedFirst", "b:2 c:3", "a:1 b:2 c:3", {"insert 0-0"}},
        Case{"removedMiddle", "a:1 b:2 c:3", "a:1 c:3", {"remove 1-1"}},
        Case{"removedRun", "a:1 b:2 c:3 d:4", "a:1 d:4", {"remove 1-2"}},
        Case{"everyValue", "a:1 b:2 c:3", "a:7 b:8 c:9", {"change 0-2"}},
        Case{"twoApart", "a:1 b:2 c:3", "a:7 b:2 c:9", {"change 0-0", "change 2-2"}},
        Case{"removeInsertChange", "a:1 b:2 c:3", "a:5 c:3 d:4", {"remove 1-1", "insert 2-2", "change 0-0"}},
        Case{"fromEmpty", "", "a:1 b:2", {"insert 0-1"}}, Case{"toEmpty", "a:1 b:2", "", {"remove 0-1"}},
        Case{"movedToTheEnd", "a:1 b:2 c:3 d:4", "a:1 c:3 d:4 b:2", {"move 1-1 to 4"}},
        Case{"editedToTheEnd", "a:1 b:2 c:3", "a:1 c:3 b:9", {"move 1-1 to 3", "change 2-2"}},
        Case{"movedUp", "a:1 b:2 c:3 d:4", "d:4 a:1 b:2 c:3", {"move 3-3 to 0"}},
        Case{"reversed", "a:1 b:2 c:3", "c:3 b:2 a:1", {"move 2-2 to 0", "move 1-1 to 3"}},
        Case{"shuffled",
             "a:1 b:2 c:3 d:4 e:5 f:6 g:7 h:8 i:9 j:10 k:11 l:12 m:13 n:14 o:15 p:16 q:17 r:18",
             "r:18 q:17 p:16 o:15 n:14 m:13 l:12 k:11 j:10 i:9 h:8 g:7 f:6 e:5 d:4 c:3 b:2 a:1",
             {"reset"}},
        Case{"repeatedKeys", "a:1 b:2", "a:1 a:2", {"reset"}},
        Case{"repeatedKeysFromEmpty", "", "a:1 a:2", {"insert 0-1"}},
        Case{"repeatedKeysToEmpty", "a:1 a:2", "", {"remove 0-1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The key role comes with every model besides the named ones; an unknown name gives -1 and a row
// past the end gives an invalid value.
TEST(RowListModel, NamesItsRolesAndCountsItsRows) {
    RowListModel model({"name", "amount"});
    int counts = 0;
    QObject::connect(&model, &RowListModel::countChanged, [&] { ++counts; });
    model.setRows({{QStringLiteral("x"), {QStringLiteral("Rent"), QStringLiteral("$900.00")}}});
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(counts, 1);
    model.setRows({{QStringLiteral("x"), {QStringLiteral("Rent"), QStringLiteral("$950.00")}}});
    EXPECT_EQ(counts, 1); // a change keeps the count

    const QHash<int, QByteArray> names = model.roleNames();
    EXPECT_EQ(names.value(model.role("key")), QByteArray("key"));
    EXPECT_EQ(names.value(model.role("amount")), QByteArray("amount"));
    EXPECT_EQ(model.role("nothing"), -1);
    EXPECT_EQ(model.data(model.index(0), model.role("amount")).toString(), QStringLiteral("$950.00"));
    EXPECT_FALSE(model.data(model.index(3), model.role("amount")).isValid());
}

} // namespace
} // namespace tallowick::ui
