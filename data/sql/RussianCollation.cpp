#include "RussianCollation.h"

#include <cstdint>
#include <sqlite3.h>

namespace orvelan {

namespace {

// Primary weights: what the alphabet says. Characters outside the blocks below follow by code.
constexpr std::uint32_t kDigits = 0x100;
constexpr std::uint32_t kLatin = 0x200;
constexpr std::uint32_t kCyrillic = 0x300;    // а..я, 32 letters, ё with е
constexpr std::uint32_t kCyrillicRest = 0x340;  // ѐ..џ (Ukrainian, Belarusian, Serbian letters)
constexpr std::uint32_t kOther = 0x10000;
constexpr int kYe = 5;  // е is the sixth letter

struct AsciiTable {
    std::uint32_t weight[128];
    constexpr AsciiTable() : weight()
    {
        for (int c = 0; c < 128; ++c)
            weight[c] = std::uint32_t(c);
        for (int c = '0'; c <= '9'; ++c)
            weight[c] = kDigits + std::uint32_t(c - '0');
        for (int c = 'a'; c <= 'z'; ++c)
            weight[c] = weight[c - 'a' + 'A'] = kLatin + std::uint32_t(c - 'a');
    }
};
constexpr AsciiTable kAscii;

// The next character of a UTF-8 text; a byte that starts no valid sequence stands for itself.
inline std::uint32_t next(const unsigned char *&p, const unsigned char *end)
{
    const std::uint32_t c = *p++;
    if (c < 0x80)
        return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more == 0 || end - p < more)
        return 0xDC00 + c;  // a lone byte sorts among the other characters, by its value
    std::uint32_t cp = c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xDC00 + c;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += more;
    return cp;
}

inline std::uint32_t primary(std::uint32_t cp)
{
    if (cp < 0x80)
        return kAscii.weight[cp];
    if (cp >= 0x410 && cp <= 0x44F)
        return kCyrillic + ((cp - 0x410) & 0x1F);
    if (cp == 0x401 || cp == 0x451)
        return kCyrillic + kYe;
    if (cp >= 0x400 && cp <= 0x40F)
        return kCyrillicRest + (cp - 0x400);
    if (cp >= 0x450 && cp <= 0x45F)
        return kCyrillicRest + (cp - 0x450);
    return kOther + cp;
}

// Among characters of one primary weight: the letter before its Ё form, capital before small.
inline int tie(std::uint32_t cp)
{
    const bool yo = cp == 0x401 || cp == 0x451;
    const bool small = (cp >= 'a' && cp <= 'z') || (cp >= 0x430 && cp <= 0x45F);
    return (yo ? 2 : 0) + (small ? 1 : 0);
}

int collate(void *, int aBytes, const void *a, int bBytes, const void *b)
{
    return russianCompare(static_cast<const char *>(a), aBytes, static_cast<const char *>(b), bBytes);
}

}  // namespace

int russianCompare(const char *aText, int aBytes, const char *bText, int bBytes)
{
    const auto *a = reinterpret_cast<const unsigned char *>(aText);
    const auto *b = reinterpret_cast<const unsigned char *>(bText);
    const unsigned char *const aEnd = a + aBytes;
    const unsigned char *const bEnd = b + bBytes;
    // A common beginning (a surname shared by many rows) is skipped byte by byte, back to the
    // start of the character where the texts part.
    int same = 0;
    const int shorter = aBytes < bBytes ? aBytes : bBytes;
    while (same < shorter && a[same] == b[same])
        ++same;
    if (same == aBytes && same == bBytes)
        return 0;
    auto continues = [](const unsigned char *s, int bytes, int at) { return at < bytes && (s[at] & 0xC0) == 0x80; };
    while (same > 0 && (continues(a, aBytes, same) || continues(b, bBytes, same)))
        --same;
    a += same;
    b += same;
    // The alphabet first. Two-byte Cyrillic and ASCII, nearly all of what is stored, take the
    // short way; nothing is allocated.
    const unsigned char *p = a, *q = b;
    while (p < aEnd && q < bEnd) {
        std::uint32_t wp, wq;
        if (*p < 0x80 && *q < 0x80) {
            wp = kAscii.weight[*p++];
            wq = kAscii.weight[*q++];
        } else {
            wp = primary(next(p, aEnd));
            wq = primary(next(q, bEnd));
        }
        if (wp != wq)
            return wp < wq ? -1 : 1;
    }
    if (p < aEnd || q < bEnd)
        return p < aEnd ? 1 : -1;
    // Equal in the alphabet: the same number of characters, told apart one by one.
    p = a;
    q = b;
    while (p < aEnd && q < bEnd) {
        const std::uint32_t cp = next(p, aEnd), cq = next(q, bEnd);
        if (cp == cq)
            continue;
        const int tp = tie(cp), tq = tie(cq);
        if (tp != tq)
            return tp < tq ? -1 : 1;
        return cp < cq ? -1 : 1;
    }
    // Only bytes that are no UTF-8 can get here: they decide by their values.
    for (; a < aEnd && b < bEnd; ++a, ++b)
        if (*a != *b)
            return *a < *b ? -1 : 1;
    return a == aEnd && b == bEnd ? 0 : a == aEnd ? -1 : 1;
}

void registerRussianCollation(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, "RU", SQLITE_UTF8, nullptr, collate, nullptr);
}

}  // namespace orvelan
