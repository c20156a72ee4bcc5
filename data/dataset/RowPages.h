#pragma once

#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <map>
#include <vector>

namespace orvelan {

// One row as read: its key and its values, or `gone` when another program deleted it after the
// view was made (such a row shows nothing, never another row's values).
struct RowData {
    qint64 key = 0;
    bool gone = false;
    std::vector<QVariant> values;
};

// The rows a view shows: their keys in the view's order (8 bytes a row) and a few pages of
// values read by key. A position always names the same key until the view is changed through
// this class, whatever others write to the table meanwhile.
class RowPages {
public:
    static constexpr int kPageSize = 200;
    static constexpr int kMaxPages = 40;
    // Reads the rows of the given keys, in any order; keys it cannot find are left out.
    using Reader = std::function<std::vector<RowData>(const std::vector<qint64> &keys)>;

    void assign(std::vector<qint64> keys, bool ascendingKeys);
    void clear();
    int size() const { return int(m_keys.size()); }
    qint64 keyAt(int pos) const { return m_keys[size_t(pos)]; }
    // The position of a key, or -1.
    int find(qint64 key) const;
    // The first position whose key is not less than `key`, for a view in key order.
    int lowerBound(qint64 key) const;
    bool inKeyOrder() const { return m_ascending; }

    // The row at a position, reading its page when it is not held (a failed read keeps
    // whatever was held). `near` is the position the reader keeps its pages around.
    const RowData *row(int pos, int near, const Reader &read);
    // Moves a key: out of `from` (or none, -1) and in at `to` (or none, -1), `to` counted in the
    // list without `from`. Pages whose rows shift are dropped.
    void move(int from, int to, qint64 key);
    // Forgets the values held (they are read again on demand), keeping the keys.
    void dropValues() { m_pages.clear(); }
    int heldRows() const;

private:
    void dropPages(int fromPos, int toPos);

    std::vector<qint64> m_keys;
    bool m_ascending = true;
    std::map<int, std::vector<RowData>> m_pages;
};

}  // namespace orvelan
