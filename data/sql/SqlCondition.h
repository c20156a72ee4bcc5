#pragma once

#include <QString>

namespace orvelan {

// The condition of a live query, made fit to stand in parentheses beside the view's own
// conditions: comments become blanks (a "-- note" would swallow the closing parenthesis), a
// trailing ";" goes. Throws EngineError for a condition that cannot be read that way: a
// parenthesis closed that was never opened or left open, a string, quoted name or comment left
// open, a ";" inside. Parsed, never cut by position: strings and quoted names may hold anything.
QString liveQueryCondition(const QString &condition);

}  // namespace orvelan
