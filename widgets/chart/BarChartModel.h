#pragma once

#include "BarChartSettings.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace orvelan {

// The bars of one chart and the texts that go with them: shares, totals, marks and legend
// lines. It knows nothing of painting.
class BarChartModel {
public:
    struct Bar {
        QString label;
        qint64 count = 0;
        QColor color;
    };
    enum class State { Counting, Ready, Failed };

    // Takes one bar per row, in row order, from the named label and count columns of a result.
    // Throws EngineError naming a column the result lacks.
    void fill(const QStringList &columns, const std::vector<std::vector<QVariant>> &rows, const QString &labelColumn,
              const QString &countColumn);
    void setBars(std::vector<Bar> bars);
    void setCounting();
    void setFailed(const QString &message);

    State state() const { return m_state; }
    bool isCounting() const { return m_state == State::Counting; }
    const QString &failure() const { return m_failure; }
    int barCount() const { return int(m_bars.size()); }
    const Bar &bar(int i) const { return m_bars[size_t(i)]; }
    qint64 total() const { return m_total; }
    // The longest bar, which the count axis reaches (1 when there is none, so the axis has a scale).
    qint64 axisMaximum() const;

    double share(int i) const;          // per cent of the total
    QString shareText(int i) const;     // "##0.## %"
    QString totalText() const;          // "#,##0.###"
    QString markText(int i) const;      // label, a blank, "<share> of <total>"
    QString legendValue(int i) const;   // the count as a legend line reads it
    QString legendLine(int i, LegendText order) const;

    // The fixed palette, one colour per bar position.
    static QColor paletteColor(int i);
    // Numbers as the system writes them; tests may set another locale as the default.
    static QLocale locale() { return QLocale(); }

private:
    std::vector<Bar> m_bars;
    qint64 m_total = 0;
    State m_state = State::Counting;
    QString m_failure;
};

}  // namespace orvelan
