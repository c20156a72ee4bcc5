#pragma once

#include <QString>

namespace orvelan {

// The kinds a stored field can have. Widths belong to Text only; Memo is unbounded.
enum class FieldKind { AutoInc, Integer, Text, Date, Number, Memo };

QString fieldKindName(FieldKind kind);
// Whether a kind holds text (of a width, or a memo's).
inline bool isTextKind(FieldKind kind) { return kind == FieldKind::Text || kind == FieldKind::Memo; }

}  // namespace orvelan
