/*
 * Declares, as static data, the search window's four register queries and the dictionary tables
 * their lookups read. buildQueries fills each SearchQueryDecl from an aggregate, then derives its
 * grid columns through resultColumns. resultColumns consults the schema through findTable and the
 * query's own lookups to choose each column's editor and width. wardColumns shares one column list
 * between two tables with the same fields. Both lists are built on first use and kept in
 * function-local statics, so every caller sees the same objects.
 */
#include "SearchDecl.h"

#include "Schema.h"

namespace orvelan {

namespace {

struct ColumnRow {
    const char *caption;
    const char *field;
    Qt::Alignment header;
    int pixelWidth;  // 0: the field's display width
};

// The columns of a result grid. No pick lists here: a column edits its field as the field's kind
// says (a date with its calendar, anything else as text), a lookup column offers its dictionary.
// A column is as wide as its field shows: the text's width, 10 for numbers and dates, the lookup's
// own width.
std::vector<GridColumn> resultColumns(const QString &file, const std::vector<SearchLookup> &lookups,
                                      std::initializer_list<ColumnRow> rows)
{
    // An unknown file gives no table: every column then keeps the Text editor and a width of 10,
    // unless a lookup names it.
    const TableDef *table = findTable(file);
    std::vector<GridColumn> out;
    for (const ColumnRow &r : rows) {
        GridColumn c{QString::fromUtf8(r.caption), QString::fromUtf8(r.field), EditorKind::Text, r.header, 10, r.pixelWidth, {}};
        const FieldDef *f = table ? table->field(c.field) : nullptr;
        // Text fields take their declared width. A date keeps 10 and gets the calendar editor, and
        // numbers and other kinds keep 10 with the Text editor.
        if (f && f->kind == FieldKind::Text)
            c.displayWidth = f->width;
        else if (f && f->kind == FieldKind::Date)
            c.editor = EditorKind::Date;
        // A lookup named like the column overrides the field's kind, setting both editor and
        // width; with two lookups of one name the later one would win.
        for (const SearchLookup &l : lookups)
            if (l.name == c.field) {
                c.editor = EditorKind::Lookup;
                c.displayWidth = l.width;
            }
        out.push_back(c);
    }
    return out;
}

QString likeSql(const char *file)
{
    // For "FIO.db" this gives SELECT*, FROM FIO.db and WHERE FIO LIKE :FIO on three lines; the
    // window fills :FIO with the typed text plus "%".
    return QStringLiteral("SELECT*\nFROM %1\nWHERE FIO LIKE :FIO").arg(QLatin1String(file));
}

// The Therapy and Reanimation tables have the same fields; their grids differ in three captions
// and in the lookup.
std::vector<GridColumn> wardColumns(const QString &file, const std::vector<SearchLookup> &lookups, const char *fio,
                                    const char *sickLeave, const char *diagnosis)
{
    const Qt::Alignment h = kHeaderCentred, hv = kHeaderCentredMiddle;
    // The diagnosis column takes the lookup's name as its field, so resultColumns makes it the
    // lookup column. DIA alone has a fixed 255 pixels and the hv header, and the other columns
    // size to their fields (px 0).
    return resultColumns(file, lookups,
                         {
                             //  caption            field          header  px
                             {"№ истории",         "N IST",       h,      0},
                             {fio,                 "FIO",         h,      0},
                             {"Поступление",       "DATA_TO",     h,      0},
                             {"Выписка",           "DATA_FROM",   h,      0},
                             {"Пол",               "SEX",         h,      0},
                             {"Возраст",           "VOZ",         h,      0},
                             {"Кем доставлен",     "KEM_DOST",    h,      0},
                             {sickLeave,           "IS_LIST_Y_N", h,      0},
                             {"Диагноз МКБ-10",    diagnosis,     h,      0},
                             {"Диагноз(полный)",   "DIA",         hv,     255},
                             {"Исход",             "ISHOD",       h,      0},
                         });
}

// Each entry is first assigned as an aggregate with empty columns, because resultColumns needs the
// entry's file and lookups. The trailing number is the grid height in pixels.
std::vector<SearchQueryDecl> buildQueries()
{
    const Qt::Alignment h = kHeaderCentred, hv = kHeaderCentredMiddle;
    std::vector<SearchQueryDecl> q(4);

    // Lookup members in order: name, width, key field in this table, dictionary object, the
    // dictionary's key and the field shown. Here DIAGNOZ1 shows NAME_DIAGNOZ of the Table5 row
    // whose ID equals DIAGNOZ. The dictionary must be one of searchDictionaries(), because the
    // window resolves it with std::map::at, which throws for an unknown name.
    q[0] = {"Query1", "DataSource1", "cxGrid1", "Терапия", "FIO.db", likeSql("FIO.db"),
            {{"DIAGNOZ1", 44, "DIAGNOZ", "Table5", "ID", "NAME_DIAGNOZ"}}, {}, 111};
    // Therapy's lookup is named DIAGNOZ1, so its diagnosis column edits through Table5 at width
    // 44.
    q[0].columns = wardColumns(q[0].file, q[0].lookups, "Ф.И.О. терапия", "Лист нетрудоспособности", "DIAGNOZ1");

    // Intoxications has field names of its own, so its columns are listed in full rather than
    // through wardColumns.
    q[1] = {"Query2", "DataSource2", "cxGrid2", "Отравления", "OTR3.db", likeSql("OTR3.db"),
            {{"DIAGNOZ2", 40, "DIADNOZ", "Table13", "ID", "MKB"}}, {}, 112};
    q[1].columns = resultColumns(q[1].file, q[1].lookups,
                                 {
                                     //  caption                    field          header  px
                                     {"№ истории",                 "N IST",       h,      0},
                                     {"Ф.И.О. отравления",         "FIO",         h,      0},
                                     {"Поступление",               "DATAPOST",    h,      0},
                                     {"Выписка",                   "DataVIP",     h,      0},
                                     {"Пол",                       "SEX",         h,      0},
                                     {"Возраст",                   "VOZRAST",     h,      0},
                                     {"Койко-дни",                 "KOIKO",       h,      0},
                                     {"Причина отравления",        "PRICHINY",    h,      0},
                                     {"Расхождение",               "DIAGNOZSOVP", h,      0},
                                     {"Кем доставлен",             "KEM",         h,      0},
                                     {"Житель",                    "GHITEL",      h,      0},
                                     {"Ст.тяжести",                "ST_TIAG",     h,      0},
                                     {"Время отравления",          "VREMIA_OTR",  h,      0},
                                     {"Лист нетрудоспособности",   "LIST NETR",   h,      0},
                                     {"Яд",                        "IAG",         h,      0},
                                     {"% Алкоголя",                "%ALC",        h,      0},
                                     {"Диагноз МКБ-10",            "DIAGNOZ2",    h,      0},
                                     {"Диагноз(полный)",           "DIA",         hv,     255},
                                     {"Исход",                     "ISHOD",       h,      0},
                                 });

    q[2] = {"Query3", "DataSource3", "cxGrid3", "Реанимация", "OTR5.db", likeSql("OTR5.db"),
            {{"DIAGNOZ4", 40, "DIAGNOZ", "Table14", "ID", "MKB"}}, {}, 112};
    // Same field list as Therapy; only the captions and the DIAGNOZ4 lookup on Table14 differ.
    q[2].columns = wardColumns(q[2].file, q[2].lookups, "Ф.И.О. реанимация", "Лист нетудоспособности", "DIAGNOZ4");

    // Both Deceased lookups match on NAME_LONG and show NAME_LONG, so the stored value is the
    // dictionary text itself. Height 0 lets this grid fill what the other three leave.
    q[3] = {"Query4", "DataSource4", "cxGrid4", "Умершие", "MORE.db", likeSql("MORE.db"),
            {{"KLIN", 50, "DIAGN KLIN", "Table15", "NAME_LONG", "NAME_LONG"},
             {"PAT", 50, "DIAGN PAT", "Table16", "NAME_LONG", "NAME_LONG"}},
            {}, 0};
    q[3].columns = resultColumns(q[3].file, q[3].lookups,
                                 {
                                     //  caption                                   field          header  px
                                     {"№ истории",                                "N ist bol",   hv,     0},
                                     {"Категория",                                "KATEGOR",     hv,     0},
                                     {"Ф.И.О. умершие",                           "FIO",         hv,     0},
                                     {"Дата поступления",                         "DATA_P",      hv,     0},
                                     {"Дата смерти",                              "DATA_S",      hv,     0},
                                     {"Возраст",                                  "VOZRAST",     hv,     0},
                                     {"Пол",                                      "SEX",         hv,     0},
                                     {"Время смерти",                             "VREMIA",      hv,     0},
                                     {"Диагноз патологоанатомический МКБ-10",     "PAT",         hv,     0},
                                     {"Диагноз патологоанатомический(полный)",    "DIA_PAT",     hv,     304},
                                     {"Диагноз клинический МКБ-10",               "KLIN",        h,      0},
                                     {"Диагоз клинический(полный)",               "DIA",         hv,     255},
                                     {"Совпадение",                               "COVP",        hv,     0},
                                     {"% Алкоголя",                               "% alk",       hv,     0},
                                     {"Примечания",                               "PRIMECHANIA", hv,     0},
                                 });
    // Applied after resultColumns, which has no way to give a column a sort order.
    for (GridColumn &c : q[3].columns)
        if (c.field == QLatin1String("FIO"))
            c.sortOrder = SortOrder::Ascending;  // the deceased are listed by name
    return q;
}

}  // namespace

// Built on the first call and shared afterwards; each object name here is the dictionary a
// SearchLookup refers to.
const std::vector<SearchDictionary> &searchDictionaries()
{
    static const std::vector<SearchDictionary> dictionaries = {
        {"Table5", "DIAGNOZ.db"}, {"Table13", "OT_R.db"}, {"Table14", "OT_R1.db"},
        {"Table15", "TYPE_WORK.db"}, {"Table16", "PATANATOM.db"},
    };
    return dictionaries;
}

// Built on the first call. The returned reference stays valid for the rest of the program, so
// callers may keep pointers into it.
const std::vector<SearchQueryDecl> &searchQueries()
{
    static const std::vector<SearchQueryDecl> queries = buildQueries();
    return queries;
}

}  // namespace orvelan
