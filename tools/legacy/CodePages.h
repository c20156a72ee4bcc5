#pragma once

#include <QString>
#include <string>

namespace orvelan::legacy {

// The two Cyrillic code pages the old tables were written in: Windows (1251) and DOS (866).
// Decoding goes byte by byte to UTF-8 through a table, which keeps a million rows cheap and
// does not depend on which codecs the Qt build carries.
class CodePage {
public:
    // 866 or 1251; anything else is refused with isValid() false.
    explicit CodePage(int number);
    bool isValid() const { return m_number != 0; }
    int number() const { return m_number; }

    // Appends the UTF-8 form of n bytes of text in this code page.
    void appendUtf8(std::string &out, const unsigned char *bytes, int n) const;
    QString toQString(const unsigned char *bytes, int n) const;
    char32_t codePoint(unsigned char byte) const;

    static bool isSupported(int number) { return number == 866 || number == 1251; }

private:
    int m_number = 0;
    const char16_t *m_upper = nullptr;  // code points of bytes 0x80..0xFF
};

}  // namespace orvelan::legacy
