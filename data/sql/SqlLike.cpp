#include "SqlLike.h"

#include <sqlite3.h>

namespace orvelan {

namespace {

using Byte = unsigned char;

// Decodes one UTF-8 code point and advances; malformed bytes pass through as themselves.
unsigned next(const Byte *&p, const Byte *end)
{
    unsigned c = *p++;
    if (c < 0x80)
        return c;
    int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
    if (extra == 0)
        return c;
    c &= (0x3F >> extra);
    while (extra-- > 0 && p < end && (*p & 0xC0) == 0x80)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

unsigned fold(unsigned c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0x0410 && c <= 0x042F)  // А..Я
        return c + 32;
    if (c >= 0x0400 && c <= 0x040F)  // Ѐ..Џ, Ё among them
        c += 80;
    if (c == 0x0451)  // ё is looked for and found as е
        return 0x0435;
    return c;
}

// The character a pattern must match first at p, folded; 0 when that is "_" (any character).
unsigned firstToMatch(const Byte *p, const Byte *pEnd, unsigned esc)
{
    unsigned c = next(p, pEnd);
    if (esc && c == esc)
        return p == pEnd ? 0 : fold(next(p, pEnd));
    return c == '_' ? 0 : fold(c);
}

// The classic matcher with one fallback point: only the last "%" seen is ever retried, one
// character further each time. Earlier "%" never need retrying, because whatever a later
// match needs, the last "%" can absorb; so the cost is at most (pattern + 1) × (text + 1).
bool match(const Byte *p, const Byte *pEnd, const Byte *t, const Byte *tEnd, unsigned esc, long long &steps)
{
    // Trailing blanks of the text do not count, as they do not in comparisons.
    const Byte *tBlanks = tEnd;
    while (tBlanks > t && tBlanks[-1] == ' ')
        --tBlanks;
    const Byte *starP = nullptr;  // pattern after the last "%"
    const Byte *starT = nullptr;  // where the text after that "%" is being tried
    unsigned starFirst = 0;       // what the pattern after it must match first (0: anything)
    for (;;) {
        ++steps;
        if (p == pEnd) {
            if (t >= tBlanks)
                return true;
        } else {
            const Byte *pAt = p;
            unsigned pc = next(p, pEnd);
            bool literal = false;
            if (esc && pc == esc) {
                if (p == pEnd)
                    return false;  // an escape with nothing after it matches nothing
                pc = next(p, pEnd);
                literal = true;
            }
            if (!literal && pc == '%') {
                while (p < pEnd && *p == '%')
                    ++p;
                if (p == pEnd)
                    return true;
                starP = p;
                starT = t;
                starFirst = firstToMatch(p, pEnd, esc);
                continue;
            }
            if (t == tEnd)
                return false;  // the pattern wants a character the text has not got, however "%" is retried
            const Byte *tAt = t;
            const unsigned tc = next(t, tEnd);
            if ((!literal && pc == '_') || fold(pc) == fold(tc))
                continue;
            p = pAt;
            t = tAt;
        }
        // A mismatch, or the pattern ended before the text: the last "%" takes one more character,
        // and more at once up to where the character after it can match.
        if (!starP || starT == tEnd)
            return false;
        next(starT, tEnd);
        while (starFirst) {
            if (starT == tEnd)
                return false;
            const Byte *after = starT;
            if (fold(next(after, tEnd)) == starFirst)
                break;
            starT = after;
            ++steps;
        }
        p = starP;
        t = starT;
    }
}

const Byte *bytes(const char *s) { return reinterpret_cast<const Byte *>(s); }

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // SQLite calls like(pattern, text[, escape]).
    const unsigned char *pattern = sqlite3_value_text(argv[0]);
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    const unsigned char *text = sqlite3_value_text(argv[1]);
    const int textBytes = sqlite3_value_bytes(argv[1]);
    if (!pattern || !text)
        return;  // NULL result: LIKE against NULL matches nothing
    unsigned esc = 0;
    if (argc == 3) {
        const unsigned char *e = sqlite3_value_text(argv[2]);
        if (!e)
            return;
        const int escBytes = sqlite3_value_bytes(argv[2]);
        if (escBytes > 0)
            esc = next(e, e + escBytes);
    }
    long long steps = 0;
    sqlite3_result_int(ctx, match(pattern, pattern + patternBytes, text, text + textBytes, esc, steps) ? 1 : 0);
}

}  // namespace

bool likeMatch(std::string_view pattern, std::string_view text, unsigned escape, long long *steps)
{
    long long taken = 0;
    const bool matched = match(bytes(pattern.data()), bytes(pattern.data()) + pattern.size(), bytes(text.data()),
                               bytes(text.data()) + text.size(), escape, taken);
    if (steps)
        *steps += taken;
    return matched;
}

void installCaseFoldingLike(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
}

}  // namespace orvelan
