#pragma once

#include <QString>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace orvelan {

// Progress of one table after another on standard error: a bar redrawn in place on a terminal, a
// line per tenth of the table otherwise (a log keeps every line). The words say what is done to
// the rows ("прочитано", "перенесено") and what the first count is ("строк в заголовке").
class TableProgress {
public:
    TableProgress(const QString &doneWord, const QString &countWords)
        : m_err(stderr), m_terminal(isatty(fileno(stderr)) != 0), m_done(doneWord), m_count(countWords)
    {
    }

    // `count` is what the first line reports; `total` what the bar counts to.
    void operator()(const QString &table, qint64 done, qint64 count, qint64 total, bool finished)
    {
        if (m_terminal) {
            // Redrawn in place, only when the bar moves a per cent.
            const int width = 30;
            const int percent = total ? int(std::min(done, total) * 100 / total) : 100;
            if (done != 0 && !finished && percent == m_lastPercent)
                return;
            m_lastPercent = percent;
            const int filled = percent * width / 100;
            m_err << "\r" << table.leftJustified(16) << " [" << QString(filled, QLatin1Char('#'))
                  << QString(width - filled, QLatin1Char('.')) << "] " << done << " / " << total;
            if (finished) {
                m_err << "\n";
                m_lastPercent = -1;
            }
        } else if (done == 0 && !finished) {
            m_step = std::max<qint64>(total / 10, 1);
            m_nextLine = m_step;
            m_err << table << ": " << m_count << " " << count << "\n";
        } else if (finished) {
            m_err << table << ": " << m_done << " строк " << done << "\n";
        } else if (done >= m_nextLine) {
            m_err << table << ": " << m_done << " " << done << " из " << total << "\n";
            m_nextLine = (done / m_step + 1) * m_step;
        }
        m_err.flush();
    }

private:
    QTextStream m_err;
    bool m_terminal;
    QString m_done, m_count;
    int m_lastPercent = -1;
    qint64 m_step = 1;
    qint64 m_nextLine = 1;
};

}  // namespace orvelan
