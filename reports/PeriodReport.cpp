/*
 * Builds the period report with plain SQL over four patient registers, which a static table of
 * column names describes. countPeriod checks the period and calls countRegister for each register.
 * countRegister gets grouped counts through a PeriodQuery, and every statement of that query binds
 * the period's two dates as ?1 and ?2. addCategory turns each set of counts into ordered report
 * lines, and the register reports are then summed into a summary that is placed first.
 */
#include "PeriodReport.h"

#include "Database.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "Schema.h"

#include <cmath>

namespace orvelan {

namespace {

// Converts the UTF-8 literals of the tables below to QString.
QString u(const char *s) { return QString::fromUtf8(s); }

// One breakdown of a register: its caption, the column grouped on, and the values always shown in
// this order, even at a count of 0.
struct Category {
    const char *title;
    const char *field;
    std::vector<const char *> listed;
};

// The columns of one register's table, and of the table that names its nosological forms; groupKey
// of groupTable is matched against link of the register.
struct RegisterFields {
    const char *name;
    const char *table;
    const char *admitted;   // the date that decides the period
    const char *admittedCaption;
    const char *groupTable, *groupKey, *groupName, *link;
    const char *age;
    std::vector<Category> categories;
    const char *bedDays = nullptr;     // a stored count of bed-days
    const char *discharged = nullptr;  // else counted from admission to discharge
    const char *died = nullptr;        // the date of death, for the deceased
};

const std::vector<const char *> kBrought{"Скорой помощью", "Самостоятельно", "Милицией", "Посторонними",
                                         "Родственниками"};
const std::vector<const char *> kAgreement{"Совпадение", "Расхождение"};
const std::vector<const char *> kOutcome{"Выздоровление", "Улучшение", "Переведен"};

// Built once, on the first call. The first register stores bed-days, the next two count them from
// admission to discharge, and the last has a date of death instead. An empty listed vector, as for
// the residence category, shows every stored value in text order.
const std::vector<RegisterFields> &registers()
{
    static const std::vector<RegisterFields> all{
        {"Отравления", "OTR3", "DATAPOST", "Поступление", "OTR2", "ID", "OTR", "OT", "VOZRAST",
         {{"Причина отравления", "PRICHINY", {"Суицидальное", "Случайное", "Криминальное"}},
          {"Степень тяжести", "ST_TIAG", {"Легкая", "Средняя", "Тяжелая", "Крайне тяжелая"}},
          {"Время от отравления", "VREMIA_OTR", {"Первые 6 часов", "6 -12 часов", "12 -24 часа", "Более 24 часов"}},
          {"Совпадение диагнозов", "DIAGNOZSOVP", kAgreement},
          {"Кем доставлен", "KEM", kBrought},
          {"Житель", "GHITEL", {}},
          {"Исход", "ISHOD", kOutcome}},
         "KOIKO", nullptr, nullptr},
        {"Терапия", "FIO", "DATA_TO", "Поступление", "OTRAVLENIYA", "ID_OTR", "NAME_LONG", "ID_OBS", "VOZ",
         {{"Кем доставлен", "KEM_DOST", kBrought}, {"Исход", "ISHOD", kOutcome}},
         nullptr, "DATA_FROM", nullptr},
        {"Реанимация", "OTR5", "DATA_TO", "Поступление", "OTR4", "ID_OTR", "NAME_LONG", "ID_OBS", "VOZ",
         {{"Кем доставлен", "KEM_DOST", kBrought}, {"Исход", "ISHOD", kOutcome}},
         nullptr, "DATA_FROM", nullptr},
        {"Умершие", "MORE", "DATA_P", "Дата поступления", "OTR6", "ID_OTR", "NAME_LONG", "MOR", "VOZRAST",
         {{"Категория", "KATEGOR", {"Отравления", "Терапия", "Реанимация"}},
          {"Время смерти", "VREMIA", {"До 3-х часов", "До 12 часов", "До 3-х суток", "Свыше 3-х суток"}},
          {"Совпадение диагнозов", "COVP", kAgreement}},
         nullptr, nullptr, "DATA_S"},
    };
    return all;
}

QString q(const char *ident) { return quoteIdent(u(ident)); }

// Counts grouped by one expression over a register's cases of the period.
class PeriodQuery {
public:
    // Keeps references to db and reg, so both must outlive the query; the registers table is
    // static.
    PeriodQuery(Database &db, const RegisterFields &reg, const QDate &from, const QDate &to)
        : m_db(db), m_reg(reg), m_from(from), m_to(to)
    {
    }

    // The condition on the admission date, the period's ends bound as dates: on a file ISO text
    // compares as the dates do, the server compares its date column with them.
    QString where() const
    {
        return QStringLiteral("%1 >= ?1 AND %1 <= ?2").arg(q(m_reg.admitted));
    }

    // Counts per distinct value of expr, which the caller passes already quoted; the rows come
    // back in no set order, so addCategory orders them.
    std::vector<std::pair<QVariant, qint64>> grouped(const QString &expr)
    {
        const QString sql = QStringLiteral("SELECT %1 AS v, COUNT(*) FROM %2 WHERE %3 GROUP BY v")
                                .arg(expr, q(m_reg.table), where());
        std::vector<std::pair<QVariant, qint64>> out;
        Statement st(m_db, sql);
        bindPeriod(st);
        while (st.step())
            out.emplace_back(st.column(0), st.columnInt64(1));
        return out;
    }

    // The first row of an aggregate select as a list of values, or an empty list when the
    // statement gives no row; extraWhere is joined to the period condition with AND.
    QVariantList row(const QString &select, const QString &extraWhere = {})
    {
        Statement st(m_db, QStringLiteral("SELECT %1 FROM %2 WHERE %3%4")
                               .arg(select, q(m_reg.table), where(),
                                    extraWhere.isEmpty() ? QString() : QStringLiteral(" AND ") + extraWhere));
        bindPeriod(st);
        QVariantList values;
        if (st.step())
            for (int i = 0; i < st.columnCount(); ++i)
                values << st.column(i);
        return values;
    }

    // Counts per nosological form. The left join keeps a case whose link matches no form, with a
    // null name. Grouping on p.link as well keeps two forms of one name on separate lines. The
    // largest counts come first, and ties follow link order; the period condition is qualified
    // with p. so it reads the register's own admission date.
    std::vector<std::pair<QVariant, qint64>> forms()
    {
        const QString sql =
            QStringLiteral("SELECT g.%1, COUNT(*) FROM %2 AS p LEFT JOIN %3 AS g ON g.%4 = p.%5 WHERE %6 "
                           "GROUP BY p.%5, g.%1 ORDER BY COUNT(*) DESC, p.%5")
                .arg(q(m_reg.groupName), q(m_reg.table), q(m_reg.groupTable), q(m_reg.groupKey), q(m_reg.link),
                     QStringLiteral("p.%1 >= ?1 AND p.%1 <= ?2").arg(q(m_reg.admitted)));
        std::vector<std::pair<QVariant, qint64>> out;
        Statement st(m_db, sql);
        bindPeriod(st);
        while (st.step())
            out.emplace_back(st.column(0), st.columnInt64(1));
        return out;
    }

    // With byAdmission set, the register's admission date decides and dateField is unused;
    // otherwise dateField, already quoted, is compared with the period.
    qint64 count(const QString &dateField, bool byAdmission)
    {
        // Deaths are counted by the date of death in the period, whenever the patient came.
        const QString cond = byAdmission ? where() : QStringLiteral("%1 >= ?1 AND %1 <= ?2").arg(dateField);
        Statement st(m_db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(q(m_reg.table), cond));
        bindPeriod(st);
        return st.step() ? st.columnInt64(0) : 0;
    }

private:
    void bindPeriod(Statement &st)
    {
        st.bind(1, m_from);
        st.bind(2, m_to);
    }
    Database &m_db;
    const RegisterFields &m_reg;
    QDate m_from, m_to;
};

// Days from one date field to another: a file keeps ISO text, which julianday reads; the
// server's dates subtract to a whole number of days.
QString daysBetween(const Database &db, const QString &from, const QString &to)
{
    if (db.onServer())
        return QStringLiteral("(%1 - %2)").arg(to, from);
    return QStringLiteral("(julianday(%1) - julianday(%2))").arg(to, from);
}

// Null and blank values both become empty, so they fall to the none label; values that differ only
// in surrounding spaces merge.
QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// The listed values in their order (0 when none), other values in text order, the empty last.
void addCategory(RegisterReport &r, const QString &title, const std::vector<const char *> &listed,
                 std::vector<std::pair<QVariant, qint64>> counts, const QString &noneLabel)
{
    // The std::map merges trimmed duplicates and yields the unlisted values in QString order. For
    // listed {A, B} and counts A 2, C 1, null 3, blank 1, the lines are A 2, B 0, C 1, then
    // noneLabel 4.
    std::map<QString, qint64> byValue;
    qint64 none = 0;
    for (const auto &[value, n] : counts) {
        const QString t = text(value);
        if (t.isEmpty())
            none += n;
        else
            byValue[t] += n;
    }
    for (const char *l : listed) {
        const QString v = u(l);
        const auto it = byValue.find(v);
        r.lines.push_back({title, v, it == byValue.end() ? qint64(0) : it->second});
        if (it != byValue.end())
            byValue.erase(it);
    }
    for (const auto &[value, n] : byValue)
        r.lines.push_back({title, value, n});
    if (none > 0)
        r.lines.push_back({title, noneLabel, none});
}

// The lines follow in this order: cases, sex, the register's own categories, nosological forms,
// age groups, then bed-days.
RegisterReport countRegister(Database &db, const RegisterFields &reg, const QDate &from, const QDate &to)
{
    PeriodQuery pq(db, reg, from, to);
    RegisterReport r;
    r.name = u(reg.name);
    r.dateCaption = u(reg.admittedCaption);
    r.cases = pq.count({}, true);
    const QString cases = QStringLiteral("Случаев");
    r.lines.push_back({cases, QStringLiteral("Поступило в периоде"), r.cases});
    // Only the deceased register has a date of death, so only it gets this line, counted by that
    // date rather than by admission.
    if (reg.died)
        r.lines.push_back({cases, QStringLiteral("Умерло в периоде (по дате смерти)"), pq.count(q(reg.died), false)});

    // Sex letters as the registers store them, labelled as the statistics label them.
    std::vector<std::pair<QVariant, qint64>> sexes;
    // SEX is grouped trimmed. The two letters are renamed to the listed labels; any other value is
    // kept as stored and listed after them.
    for (auto [value, n] : pq.grouped(QStringLiteral("TRIM(%1)").arg(q("SEX")))) {
        const QString t = text(value);
        if (t == QStringLiteral("М"))
            value = QStringLiteral("Мужчины");
        else if (t == QStringLiteral("Ж"))
            value = QStringLiteral("Женщины");
        sexes.emplace_back(value, n);
    }
    addCategory(r, QStringLiteral("Пол"), {"Мужчины", "Женщины"}, sexes, QStringLiteral("(не указан)"));

    for (const Category &c : reg.categories)
        addCategory(r, u(c.title), c.listed, pq.grouped(QStringLiteral("TRIM(%1)").arg(q(c.field))),
                    QStringLiteral("(не указано)"));

    for (const auto &[name, n] : pq.forms())
        r.lines.push_back({QStringLiteral("Нозологическая форма"),
                           text(name).isEmpty() ? QStringLiteral("(без названия)") : text(name), n});

    static const std::vector<const char *> ageGroups{"до 18 лет", "18–29 лет", "30–44 года", "45–59 лет",
                                                     "60–74 года", "75 лет и старше"};
    const QString age = q(reg.age);
    std::vector<std::pair<QVariant, qint64>> ages;
    // The CASE yields an index into ageGroups from 0 to 5, each bound exclusive: age 29 gives 1
    // and 30 gives 2. Anything below 18, negative included, gives 0. A null age stays null and is
    // counted under the none label.
    for (const auto &[group, n] : pq.grouped(QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %1 < 18 THEN 0 "
                                                            "WHEN %1 < 30 THEN 1 WHEN %1 < 45 THEN 2 WHEN %1 < 60 "
                                                            "THEN 3 WHEN %1 < 75 THEN 4 ELSE 5 END")
                                                 .arg(age)))
        ages.emplace_back(group.isNull() ? QVariant() : QVariant(u(ageGroups[size_t(group.toInt())])), n);
    addCategory(r, QStringLiteral("Возраст"), ageGroups, ages, QStringLiteral("(не указан)"));

    // Bed-days: stored in the Intoxications register, else the days from admission to discharge.
    QVariantList beds;
    // COUNT of the column counts only the cases whose bed-days are stored.
    if (reg.bedDays)
        beds = pq.row(QStringLiteral("AVG(%1), COUNT(%1)").arg(q(reg.bedDays)));
    else if (reg.discharged) {
        // Only cases with a discharge date and a stay of zero or more days are averaged and
        // counted, so COUNT(*) here is the number of cases with a known figure.
        const QString days = daysBetween(db, q(reg.admitted), q(reg.discharged));
        beds = pq.row(QStringLiteral("AVG(%1), COUNT(*)").arg(days),
                      QStringLiteral("%1 IS NOT NULL AND %2 >= 0").arg(q(reg.discharged), days));
    }
    // A register with neither field, the deceased one, gets no bed-days lines.
    if (beds.size() == 2) {
        const QString title = QStringLiteral("Койко-дни");
        const qint64 known = beds[1].toLongLong();
        r.lines.push_back({title, QStringLiteral("Случаев с известным числом"), known});
        // The mean is rounded to one decimal: 4.46 becomes 44.6, rounds to 45, and gives 4.5. The
        // figure is null when no case has a known number.
        r.lines.push_back({title, QStringLiteral("Среднее на случай"),
                           known > 0 ? QVariant(std::round(beds[0].toDouble() * 10) / 10) : QVariant()});
    }
    return r;
}

}  // namespace

// Counts each register in the order of registers(), then builds the summary: one line per
// register, every death line, and a total that sums all the registers' cases.
PeriodReport countPeriod(Database &db, const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        throw EngineError(QStringLiteral("Укажите начало и конец периода"));
    if (from > to)
        throw EngineError(QStringLiteral("Начало периода (%1) позже его конца (%2)")
                              .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy"))));
    PeriodReport report;
    report.from = from;
    report.to = to;
    RegisterReport summary;
    summary.name = QStringLiteral("Все регистры");
    for (const RegisterFields &reg : registers())
        report.registers.push_back(countRegister(db, reg, from, to));
    for (const RegisterReport &r : report.registers) {
        summary.cases += r.cases;
        summary.lines.push_back({QStringLiteral("По отделениям"), r.name, r.cases});
    }
    // Copies any line whose value starts with the death wording, which only the died-date line
    // has.
    for (const RegisterReport &r : report.registers)
        for (const ReportLine &l : r.lines)
            if (l.value.startsWith(QStringLiteral("Умерло")))
                summary.lines.push_back({QStringLiteral("Умершие"), l.value, l.figure});
    summary.lines.push_back({QStringLiteral("По отделениям"), QStringLiteral("Всего"), summary.cases});
    // Inserted at the front once all registers are counted; its dateCaption stays empty.
    report.registers.insert(report.registers.begin(), std::move(summary));
    return report;
}

}  // namespace orvelan
