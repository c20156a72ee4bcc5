/*
 * Holds the bars, their running total and a state (Counting, Ready or Failed), and builds the
 * texts shown for them. fill finds the named columns and hands the bars to setBars, which sums the
 * counts, gives any bar without a colour its palette colour, and marks the model Ready.
 * setCounting and setFailed empty the bars and zero the total, so share then returns 0 and
 * axisMaximum returns 1. Number texts use the default QLocale at the time of the call and are
 * trimmed by trimFraction.
 */
#include "BarChartModel.h"

#include "EngineError.h"

#include <algorithm>
#include <cmath>

namespace orvelan {

namespace {

// Drops the zeros a fixed-point rendering leaves after the decimal separator.
QString trimFraction(QString text, const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    // lastIndexOf finds the separator even when group separators come before it; with no
    // separator, the text is returned as it is.
    const int at = text.lastIndexOf(point);
    if (at < 0)
        return text;
    int end = int(text.size());
    // Stops at the first non-zero digit, or just after the separator: "12.50" becomes "12.5".
    while (end > at + point.size() && text[end - 1] == QLatin1Char('0'))
        --end;
    // When only the separator is left, it goes too: "3.00" becomes "3".
    if (end == at + point.size())
        end = at;
    text.truncate(end);
    return text;
}

}  // namespace

void BarChartModel::fill(const QStringList &columns, const std::vector<std::vector<QVariant>> &rows,
                         const QString &labelColumn, const QString &countColumn)
{
    // Matching ignores case, and the first matching column wins when two names match.
    auto find = [&columns](const QString &name) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        throw EngineError(QStringLiteral("Поле «%1» не найдено в результате запроса").arg(name));
    };
    const int label = find(labelColumn), count = find(countColumn);
    std::vector<Bar> bars;
    bars.reserve(rows.size());
    for (const auto &row : rows)
        bars.push_back({row[size_t(label)].toString(), row[size_t(count)].toLongLong(), {}});
    setBars(std::move(bars));
}

void BarChartModel::setBars(std::vector<Bar> bars)
{
    m_bars = std::move(bars);
    m_total = 0;
    for (size_t i = 0; i < m_bars.size(); ++i) {
        m_total += m_bars[i].count;
        // A bar passed in with a valid colour keeps it.
        if (!m_bars[i].color.isValid())
            m_bars[i].color = paletteColor(int(i));
    }
    m_state = State::Ready;
    // Clears any failure message left by an earlier setFailed.
    m_failure.clear();
}

void BarChartModel::setCounting()
{
    m_bars.clear();
    m_total = 0;
    m_state = State::Counting;
}

void BarChartModel::setFailed(const QString &message)
{
    m_bars.clear();
    m_total = 0;
    m_state = State::Failed;
    m_failure = message;
}

qint64 BarChartModel::axisMaximum() const
{
    qint64 longest = 0;
    for (const Bar &b : m_bars)
        longest = std::max(longest, b.count);
    return std::max<qint64>(1, longest);
}

double BarChartModel::share(int i) const
{
    // With counts 1 and 3 the total is 4, so the shares are 25 and 75.
    return m_total == 0 ? 0.0 : double(bar(i).count) * 100.0 / double(m_total);
}

QString BarChartModel::shareText(int i) const
{
    const QLocale l = locale();
    QLocale plain = l;
    // Shares never show group separators, whatever the locale's options.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return trimFraction(plain.toString(share(i), 'f', 2), plain) + QStringLiteral(" %");
}

QString BarChartModel::totalText() const
{
    const QLocale l = locale();
    QLocale grouped = l;
    // Group separators are turned on even if the default locale omits them: 1234567 in an English
    // locale gives "1,234,567.000", which trims to "1,234,567".
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return trimFraction(grouped.toString(double(m_total), 'f', 3), grouped);
}

QString BarChartModel::markText(int i) const
{
    return bar(i).label + QLatin1Char(' ') + QStringLiteral("%1 of %2").arg(shareText(i), totalText());
}

QString BarChartModel::legendValue(int i) const { return locale().toString(bar(i).count); }

QString BarChartModel::legendLine(int i, LegendText order) const
{
    const QString value = legendValue(i);
    return order == LegendText::ValueThenLabel ? value + QLatin1Char(' ') + bar(i).label
                                               : bar(i).label + QLatin1Char(' ') + value;
}

QColor BarChartModel::paletteColor(int i)
{
    // Saturated, mutually distinct colours that stay apart in shaded faces and in grey print.
    static const QColor palette[] = {
        QColor(0xd6, 0x27, 0x28), QColor(0x1f, 0x77, 0xb4), QColor(0xf2, 0xc2, 0x1b), QColor(0x2c, 0xa0, 0x2c),
        QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x17, 0xbe, 0xcf), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22), QColor(0x00, 0x4c, 0x99),
        QColor(0x99, 0x00, 0x33), QColor(0x33, 0x99, 0x66), QColor(0xcc, 0x99, 0x00), QColor(0x66, 0x33, 0x99),
    };
    // The index wraps around the 16 colours, so bar 16 gets the same colour as bar 0.
    return palette[size_t(i) % std::size(palette)];
}

}  // namespace orvelan
