/*
 * Rewrites a local SQL text for SQLite by working on a token list, not the raw string. tokenize
 * splits the text, and replaceTableNames merges file-style names. splitBranches records each
 * top-level SELECT's clauses as token index ranges. translateSql then replaces tokens in place or
 * queues text after them, and joins everything back. Because no token is added or removed after
 * splitBranches runs, its indices stay valid through every edit. The same tokens yield the
 * compound-order and single-table flags, and compareStored orders rows by SQLite's storage
 * classes.
 */
#include "SqlTranslator.h"
#include "Schema.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvelan {

namespace {

// Space also covers both comment forms; Quoted is an identifier in "", [] or backquotes; String is
// a '...' literal; Punct is always exactly one character.
enum class Tok { Space, Word, String, Quoted, Param, Punct };

struct Token {
    Tok kind;
    QString text;
    // Only a Word can match, so a quoted "select" is never taken for a keyword.
    bool isWord(const char *w) const { return kind == Tok::Word && text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; }
};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Each character lands in exactly one token, so joining the token texts gives back the input with
// its spacing and comments.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        const QChar c = s[i];
        int j = i + 1;
        Tok kind = Tok::Punct;
        if (c.isSpace()) {
            while (j < n && s[j].isSpace())
                ++j;
            kind = Tok::Space;
        } else if (c == QLatin1Char('-') && j < n && s[j] == QLatin1Char('-')) {
            // Comments count as blanks, so a quote inside one ("/* it's */") starts no literal.
            while (j < n && s[j] != QLatin1Char('\n'))
                ++j;
            kind = Tok::Space;
        } else if (c == QLatin1Char('/') && j < n && s[j] == QLatin1Char('*')) {
            const int close = s.indexOf(QLatin1String("*/"), j + 1);
            j = close < 0 ? n : close + 2;
            kind = Tok::Space;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
            // SQLite's other identifier quotes; their text is never a literal either.
            const QChar end = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            while (j < n && s[j] != end)
                ++j;
            // An unclosed bracket or backquote ends the token at the end of the text, not beyond
            // it.
            j = qMin(j + 1, n);
            kind = Tok::Quoted;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote stays inside the literal.
            while (j < n) {
                if (s[j] == c) {
                    // 'it''s' stays a single String token.
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            kind = c == QLatin1Char('\'') ? Tok::String : Tok::Quoted;
        } else if (c == QLatin1Char(':') && j < n && isWordChar(s[j])) {
            while (j < n && isWordChar(s[j]))
                ++j;
            kind = Tok::Param;
        } else if (isWordChar(c)) {
            while (j < n && isWordChar(s[j]))
                ++j;
            kind = Tok::Word;
        }
        out.push_back({kind, s.mid(i, j - i)});
        i = j;
    }
    return out;
}

// `NAME.db` becomes one token holding the quoted stored name.
void replaceTableNames(std::vector<Token> &t)
{
    std::vector<Token> out;
    for (size_t i = 0; i < t.size(); ++i) {
        // Only Word, ".", db with nothing between them: "OTR3 . db" with blanks is left alone.
        if (t[i].kind == Tok::Word && i + 2 < t.size() && t[i + 1].text == QLatin1String(".") && t[i + 2].isWord("db")) {
            out.push_back({Tok::Quoted, quoteIdent(t[i].text)});
            i += 2;
            continue;
        }
        out.push_back(t[i]);
    }
    t.swap(out);
}

QString unquote(const Token &t)
{
    if (t.kind != Tok::Quoted)
        return t.text;
    // Drops the first and last character; a [name] needs nothing more, since the tokenizer never
    // doubles a bracket. A String token comes back with its quotes.
    QString s = t.text.mid(1, t.text.size() - 2);
    if (t.text.startsWith(QLatin1Char('"')))
        s.replace(QLatin1String("\"\""), QLatin1String("\""));
    else if (t.text.startsWith(QLatin1Char('`')))
        s.replace(QLatin1String("``"), QLatin1String("`"));
    return s;
}

bool isClauseKeyword(const Token &t)
{
    return t.isWord("select") || t.isWord("from") || t.isWord("where") || t.isWord("group") || t.isWord("union") ||
           t.isWord("order") || t.isWord("having") || t.isWord("limit") || t.isWord("intersect") || t.isWord("except");
}

// Each range is half-open and ends at the index of the next top-level clause keyword. An absent
// clause keeps 0,0 and a false flag.
struct Branch {
    size_t selectBegin = 0, selectEnd = 0;  // select list
    size_t fromBegin = 0, fromEnd = 0;
    size_t whereBegin = 0, whereEnd = 0;
    size_t groupBegin = 0, groupEnd = 0;    // after "GROUP BY"
    bool hasGroup = false, hasWhere = false, hasFrom = false;
};

// Splits the top level (parenthesis depth 0) into SELECT branches and their clauses.
std::vector<Branch> splitBranches(const std::vector<Token> &t)
{
    std::vector<Branch> branches;
    int depth = 0;
    Branch *cur = nullptr;
    // Points at the end field of the clause being read; each top-level keyword closes it at its
    // own index. ORDER, HAVING, LIMIT and set operators only close. close runs before push_back,
    // so openEnd never points into storage the vector has moved.
    size_t *openEnd = nullptr;
    auto close = [&](size_t at) {
        if (openEnd)
            *openEnd = at;
        openEnd = nullptr;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const Token &k = t[i];
        if (k.text == QLatin1String("("))
            ++depth;
        else if (k.text == QLatin1String(")"))
            --depth;
        // Keywords inside parentheses belong to subqueries, so a nested SELECT adds no branch.
        if (depth != 0 || !isClauseKeyword(k))
            continue;
        close(i);
        if (k.isWord("select")) {
            branches.push_back({});
            cur = &branches.back();
            cur->selectBegin = i + 1;
            openEnd = &cur->selectEnd;
        } else if (!cur) {
            continue;
        } else if (k.isWord("from")) {
            cur->hasFrom = true;
            cur->fromBegin = i + 1;
            openEnd = &cur->fromEnd;
        } else if (k.isWord("where")) {
            cur->hasWhere = true;
            cur->whereBegin = i + 1;
            openEnd = &cur->whereEnd;
        } else if (k.isWord("group")) {
            // GROUP without BY still closes the previous clause but opens nothing, leaving
            // hasGroup false.
            size_t j = i + 1;
            while (j < t.size() && t[j].kind == Tok::Space)
                ++j;
            if (j < t.size() && t[j].isWord("by")) {
                cur->hasGroup = true;
                cur->groupBegin = j + 1;
                openEnd = &cur->groupEnd;
            }
        }
    }
    close(t.size());
    return branches;
}

// Comma-separated items of a range at its own depth, as [begin, end) pairs.
std::vector<std::pair<size_t, size_t>> splitItems(const std::vector<Token> &t, size_t b, size_t e)
{
    // Always returns at least one item: an empty range or a trailing comma gives an empty pair,
    // which callers drop through significant.
    std::vector<std::pair<size_t, size_t>> items;
    int depth = 0;
    size_t start = b;
    for (size_t i = b; i < e; ++i) {
        if (t[i].text == QLatin1String("("))
            ++depth;
        else if (t[i].text == QLatin1String(")"))
            --depth;
        else if (depth == 0 && t[i].text == QLatin1String(",")) {
            items.emplace_back(start, i);
            start = i + 1;
        }
    }
    items.emplace_back(start, e);
    return items;
}

std::vector<size_t> significant(const std::vector<Token> &t, size_t b, size_t e)
{
    std::vector<size_t> out;
    for (size_t i = b; i < e; ++i)
        if (t[i].kind != Tok::Space)
            out.push_back(i);
    return out;
}

QString join(const std::vector<Token> &t, size_t b, size_t e)
{
    QString s;
    for (size_t i = b; i < e; ++i)
        s += t[i].text;
    return s;
}

}  // namespace

TranslatedSql translateSql(const QString &local, const std::function<QStringList(const QString &)> &columnsOf)
{
    std::vector<Token> t = tokenize(local);
    replaceTableNames(t);
    const std::vector<Branch> branches = splitBranches(t);

    TranslatedSql result;
    // Text appended after a token, keyed by token index; the token itself may be replaced.
    std::vector<QString> after(t.size());
    for (const Branch &br : branches) {
        QStringList tables;
        if (br.hasFrom)
            for (auto [b, e] : splitItems(t, br.fromBegin, br.fromEnd)) {
                const auto sig = significant(t, b, e);
                if (!sig.empty())
                    tables << unquote(t[sig.front()]);
            }
        // Comes from the first branch whose FROM names any table.
        if (result.tables.isEmpty())
            result.tables = tables;

        for (auto [b, e] : splitItems(t, br.selectBegin, br.selectEnd)) {
            const auto sig = significant(t, b, e);
            // Exactly name ( arg ). count(*) fails because "*" is Punct, and an item with its own
            // AS has more tokens and keeps its name.
            if (sig.size() != 4 || t[sig[1]].text != QLatin1String("(") || t[sig[3]].text != QLatin1String(")"))
                continue;
            const Token &fn = t[sig[0]];
            const Token &arg = t[sig[2]];
            if (fn.kind != Tok::Word || (arg.kind != Tok::Word && arg.kind != Tok::Quoted))
                continue;
            static const char *aggregates[] = {"count", "sum", "min", "max", "avg"};
            for (const char *a : aggregates)
                if (fn.isWord(a))
                    after[sig[3]] += QStringLiteral(" AS ") +
                                     quoteIdent(fn.text.toUpper() + QStringLiteral(" OF ") + unquote(arg));
        }

        if (br.hasGroup) {
            QMap<QString, QStringList> owners;  // column (upper case) -> tables having it
            for (const QString &table : tables)
                for (const QString &col : columnsOf(table))
                    owners[col.toUpper()] << table;
            for (auto [b, e] : splitItems(t, br.groupBegin, br.groupEnd)) {
                const auto sig = significant(t, b, e);
                if (sig.size() != 1 || (t[sig[0]].kind != Tok::Word && t[sig[0]].kind != Tok::Quoted))
                    continue;
                const QString name = unquote(t[sig[0]]);
                const QStringList has = owners.value(name.toUpper());
                // Only a column of exactly one table is qualified: with OTDEL only in EMP, GROUP
                // BY OTDEL becomes EMP's OTDEL. A name no table has, or several have, stays as
                // written.
                if (has.size() == 1)
                    t[sig[0]] = {Tok::Quoted, quoteIdent(has.front()) + QLatin1Char('.') + quoteIdent(name)};
            }
        }
    }

    // Each token is followed by whatever was queued after it.
    for (size_t i = 0; i < t.size(); ++i)
        result.sql += t[i].text + after[i];

    bool compound = false, ordered = false;
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text == QLatin1String("("))
            ++depth;
        else if (t[i].text == QLatin1String(")"))
            --depth;
        if (depth != 0)
            continue;
        if (t[i].isWord("union")) {
            size_t j = i + 1;
            while (j < t.size() && t[j].kind == Tok::Space)
                ++j;
            // UNION ALL keeps every row as it comes, so only a bare UNION counts, including one at
            // the very end of the text.
            compound = compound || j >= t.size() || !t[j].isWord("all");
        } else if (t[i].isWord("intersect") || t[i].isWord("except")) {
            compound = true;
        } else if (t[i].isWord("order")) {
            // An ORDER at depth 0 in any branch marks the whole text as ordered.
            ordered = true;
        }
    }
    result.unorderedCompound = compound && !ordered;

    if (branches.size() == 1 && result.tables.size() == 1 && !branches[0].hasGroup) {
        const Branch &br = branches[0];
        const auto sel = significant(t, br.selectBegin, br.selectEnd);
        // Nothing may follow the WHERE clause but the end of the text.
        bool onlyWhereAfterFrom = true;
        // fromEnd is the index of the keyword that closed FROM, or the text's end, so this scans
        // WHERE and all that follows; any ORDER, LIMIT, HAVING or set operator clears the flag.
        for (size_t i = br.fromEnd; i < t.size(); ++i)
            if (isClauseKeyword(t[i]) && !t[i].isWord("where"))
                onlyWhereAfterFrom = false;
        // The select list must be a lone "*"; "t.*" or a column list does not qualify.
        if (sel.size() == 1 && t[sel[0]].text == QLatin1String("*") && onlyWhereAfterFrom) {
            result.singleTableSelect = true;
            if (br.hasWhere)
                result.whereClause = join(t, br.whereBegin, br.whereEnd).trimmed();
        }
    }
    return result;
}

namespace {

// SQLite's order of storage classes: null, numbers, text (other kinds after, as text).
int storageRank(const QVariant &v)
{
    // An invalid and a null QVariant both rank as SQL NULL.
    if (!v.isValid() || v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return 1;
    default:
        return 2;
    }
}

int compareStored(const QVariant &a, const QVariant &b)
{
    const int ra = storageRank(a), rb = storageRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 1) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (ra == 2) {
        // Byte order of UTF-8 is the order of code points.
        const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
        // Bytes first, then length: "ab" sorts before "abc".
        const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        return c != 0 ? c : (x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0));
    }
    // Two nulls are equal.
    return 0;
}

}  // namespace

void sortAsCompound(std::vector<std::vector<QVariant>> &rows)
{
    // The first differing column decides, over the shorter row's length only; stable_sort keeps
    // rows equal there in their incoming order.
    std::stable_sort(rows.begin(), rows.end(), [](const std::vector<QVariant> &a, const std::vector<QVariant> &b) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (const int c = compareStored(a[i], b[i]))
                return c < 0;
        return false;
    });
}

}  // namespace orvelan
