/*
 * Keeps all of a view's row keys, but holds values only in pages of kPageSize rows. A page is read
 * through the caller's Reader when a position in it is first asked for, then held in a map by page
 * number, with at most kMaxPages held at once. Because pages are keyed by position, assign and
 * clear drop every page, while move drops only the pages whose positions shift. find uses binary
 * search only when assign was told the keys ascend.
 */
#include "RowPages.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace orvelan {

void RowPages::assign(std::vector<qint64> keys, bool ascendingKeys)
{
    // Shrinks only when more than a quarter of the capacity is slack: 1000 keys in room for 1300
    // are shrunk, but in room for 1200 they are kept.
    if (keys.capacity() > keys.size() + keys.size() / 4)
        keys.shrink_to_fit();
    m_keys = std::move(keys);
    m_ascending = ascendingKeys;
    m_pages.clear();
}

void RowPages::clear()
{
    // Swapping with an empty vector frees the keys' memory, which clear() would keep as capacity.
    std::vector<qint64>().swap(m_keys);
    m_pages.clear();
    m_ascending = true;
}

int RowPages::find(qint64 key) const
{
    if (m_ascending) {
        const int pos = lowerBound(key);
        return pos < size() && m_keys[size_t(pos)] == key ? pos : -1;
    }
    // Keys in view order are not sorted, so only a linear scan finds them.
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    return it == m_keys.end() ? -1 : int(it - m_keys.begin());
}

int RowPages::lowerBound(qint64 key) const
{
    return int(std::lower_bound(m_keys.begin(), m_keys.end(), key) - m_keys.begin());
}

const RowData *RowPages::row(int pos, int near, const Reader &read)
{
    if (pos < 0 || pos >= size())
        return nullptr;
    // Position 450 is on page 2, which holds positions 400 to 599, at offset 50.
    const int page = pos / kPageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        const int begin = page * kPageSize;
        const int end = std::min(begin + kPageSize, size());
        const std::vector<qint64> keys(m_keys.begin() + begin, m_keys.begin() + end);
        std::vector<RowData> found = read(keys);  // throws before anything is held
        // Place what was read at its keys' positions; a key not found is a row gone.
        std::vector<int> order(keys.size());
        std::iota(order.begin(), order.end(), 0);
        // Sorting the page's indices by key lets each returned row find its slot by binary search,
        // whatever order the Reader returns rows in.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        std::vector<RowData> rows(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            rows[i].key = keys[i];
            rows[i].gone = true;
        }
        for (RowData &r : found) {
            const auto at = std::lower_bound(order.begin(), order.end(), r.key,
                                             [&](int i, qint64 k) { return keys[size_t(i)] < k; });
            if (at != order.end() && keys[size_t(*at)] == r.key) {
                r.gone = false;
                rows[size_t(*at)] = std::move(r);
            }
        }
        it = m_pages.emplace(page, std::move(rows)).first;
        // Too many pages: drop the one farthest from both `near` and the page just read, so a
        // view scrolled far from the cursor keeps what it shows and what the cursor needs.
        const int here = std::max(near, 0) / kPageSize;
        while (int(m_pages.size()) > kMaxPages) {
            // With the cursor on page 0 and page 30 just read, page 15 is 15 away; the two pages
            // at distance 0 are never dropped.
            auto distance = [&](int p) { return std::min(std::abs(p - here), std::abs(p - page)); };
            auto far = std::max_element(m_pages.begin(), m_pages.end(),
                                        [&](const auto &a, const auto &b) { return distance(a.first) < distance(b.first); });
            if (distance(far->first) == 0)
                break;
            m_pages.erase(far);
            it = m_pages.find(page);
        }
    }
    return &it->second[size_t(pos - page * kPageSize)];
}

void RowPages::move(int from, int to, qint64 key)
{
    if (from >= 0)
        m_keys.erase(m_keys.begin() + from);
    if (to >= 0)
        m_keys.insert(m_keys.begin() + to, key);
    // A move from 5 to 250 drops pages 0 and 1; a lone insert at 300 drops page 1 and every later
    // one.
    if (from >= 0 && to >= 0)
        dropPages(std::min(from, to), std::max(from, to));
    else if (from >= 0 || to >= 0)
        dropPages(std::max(from, to), std::numeric_limits<int>::max());  // every later row shifts
}

void RowPages::dropPages(int fromPos, int toPos)
{
    const int first = fromPos / kPageSize;
    const int last = toPos / kPageSize;
    m_pages.erase(m_pages.lower_bound(first), m_pages.upper_bound(last));
}

int RowPages::heldRows() const
{
    int n = 0;
    for (const auto &[page, rows] : m_pages)
        n += int(rows.size());
    return n;
}

}  // namespace orvelan
