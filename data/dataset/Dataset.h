#pragma once

#include "RowPages.h"
#include "Schema.h"

#include <QObject>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;

namespace orvelan {

class Database;
class Statement;
struct TranslatedSql;

// A computed, unstored field showing a dictionary row's text for a key field of the row.
struct LookupDef {
    QString name;
    int width = 0;
    QString keyField;                 // KeyFields
    class Dataset *lookupDataset = nullptr;  // LookupDataSet (names the dictionary table)
    QString lookupKeyField;           // LookupKeyFields
    QString resultField;              // LookupResultField
};

// One dictionary entry as a lookup column offers it.
struct LookupEntry {
    QVariant key;
    QString text;
};

// A cursor over one table (or one query result) of an alias, with the record buffer, states
// and events of a table object. Rows are known by their keys: the view the cursor walks is the
// list of keys of the rows shown, in the order shown (the link, a live query's condition, the
// value filters and the sort decide it), and values are read a page at a time by key.
//
// The work is spread over files of one job each: Dataset.cpp (configuration, open and close),
// DatasetSql.cpp (the SQL texts), DatasetView.cpp (the key list and its pages),
// DatasetPlacement.cpp (where a posted row stands in the order), DatasetCursor.cpp (moving),
// DatasetEditing.cpp (insert, edit, post, delete), DatasetFields.cpp (the buffer),
// DatasetLookups.cpp and DatasetSortFilter.cpp.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Handler = std::function<void(Dataset &)>;

    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    // --- configuration (while closed) ---
    void setDatabaseName(const QString &alias) { m_alias = alias; }
    void setTableName(const QString &fileName);  // a table object
    void setSql(const QString &localSql);         // a query object
    void setRequestLive(bool live) { m_live = live; }
    void addField(const FieldDef &field);         // a field object; none declared binds every stored field
    void addLookup(const LookupDef &lookup);
    void setIndexName(const QString &name) { m_indexName = name; }
    void setMasterSource(Dataset *master);
    void setMasterFields(const QString &field) { m_masterField = field; }
    // Whether lookups follow key changes while a row is edited (they always do on fetch).
    void setLookupsWhileEditing(bool on) { m_lookupsWhileEditing = on; }

    const QString &tableName() const { return m_tableFile; }
    const QString &indexName() const { return m_indexName; }
    Dataset *masterSource() const { return m_master; }

    // --- parameters of a query, by position (0 = first) ---
    int paramCount() const;
    void setParam(int index, const QVariant &value);

    // --- open and close ---
    // A failed open leaves the dataset closed, as if never opened.
    void open();
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    State state() const { return m_state; }
    bool canModify() const;

    // --- the view: which rows are shown and in which order (grids use these) ---
    // Both are kept while the dataset is closed and applied when it opens.
    // Sorts by a field or lookup field, text in Russian alphabetical order; the key breaks
    // ties. An empty name restores the dataset's own order.
    void setSortField(const QString &field, bool ascending = true);
    const QString &sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }
    // Keeps only the rows whose field holds one of the values (null stands for blank);
    // an empty list removes that field's filter.
    void setValueFilter(const QString &field, const QVariantList &values);
    QStringList filteredFields() const;
    QVariantList valueFilter(const QString &field) const;
    // The values of a field under the link, whatever the filters say, in the view's text order;
    // none while closed.
    QVariantList distinctValues(const QString &field);

    // --- counting ---
    // Every row under the link and a query's own condition, whatever the view's filters hide:
    // what the rules count.
    int recordCount();
    // The rows the view shows: what the cursor walks.
    int viewCount();

    // --- cursor (positions in the view) ---
    int recNo() const { return m_rec; }  // 0-based; -1 when the view is empty
    bool isEmpty() { return viewCount() == 0; }  // no row of the view to stand on
    bool isFirst() const { return m_rec <= 0; }
    bool isLast();
    void first();
    void prior();
    void next();
    void last();
    // A failed move leaves the cursor, its key and its buffer where they were.
    void moveTo(int row);
    // The key of a row of the view, and moving to a row by key: a row chosen while another is
    // edited stays the one chosen even when the post moves rows about.
    qint64 rowKey(int row);
    void moveToKey(qint64 key);
    // Some fields of the stored rows of up to a page of keys (RowPages::kPageSize), in the order of
    // `keys`; a key no longer stored gives an empty row. A reader of many rows that shows a few
    // fields (an export) reads only those. Only for a view of keys (not materialized results).
    std::vector<std::vector<QVariant>> fieldsOfKeys(const std::vector<int> &columns, const std::vector<qint64> &keys);
    bool readsByKey() const { return !m_isMaterialized; }

    // --- editing ---
    void insert();
    void edit();
    // Writes a changed row (an unchanged one only returns to browsing) and stands on it by
    // its key at its place in the view. Once the write is done the post has happened: a
    // failure to read the row back is reported as such, with the cursor on the stored row.
    void post();
    void cancel();
    void deleteRecord();
    // Reads the view again (what others wrote appears), keeping the current row.
    void refresh();
    // While held (a grid's cell editor open, nothing typed yet), rows written elsewhere are not
    // read in: the view is read once the last hold is released.
    void holdRereads() { ++m_rereadHolds; }
    void releaseRereads();
    // A post or delete refused with RowConflict, decided by the user: write the changed fields
    // (or delete) all the same, or drop the typing and show the row as it is stored now.
    void postOverwriting();
    void deleteOverwriting();
    void takeStoredRow();
    // The name a field goes by in messages (a grid's caption); the field's own name by default.
    void setFieldLabel(const QString &field, const QString &label);
    QString fieldLabel(int column) const;
    // Posts a changed row, drops an untouched new one (before the cursor or a master moves).
    void checkBrowseMode();
    bool isModified() const { return m_modified; }

    // --- fields ---
    int fieldCount() const { return int(m_columns.size()); }
    QString fieldName(int column) const;
    int fieldIndex(const QString &name) const;  // -1 if unknown
    const FieldDef *fieldDef(const QString &name) const;
    const LookupDef *lookupDef(const QString &name) const;
    bool isLookup(int column) const;
    QVariant value(const QString &field) const;  // the current row (or the edit buffer)
    QVariant value(int column) const;
    void setValue(const QString &field, const QVariant &value);  // enters edit when browsing
    QVariant rowValue(int row, int column);  // any row of the view, without moving the cursor
    qint64 currentKey() const { return m_key; }

    // Entries of a lookup field's dictionary, in key order, and choosing one of them.
    std::vector<LookupEntry> lookupEntries(const QString &lookupField);
    void setLookupValue(const QString &lookupField, const QVariant &dictionaryKey);

    // --- events ---
    void addBeforeDelete(Handler h) { m_beforeDelete.push_back(std::move(h)); }
    void addAfterDelete(Handler h) { m_afterDelete.push_back(std::move(h)); }
    void addAfterPost(Handler h) { m_afterPost.push_back(std::move(h)); }

    // Rows whose values are held (for benchmarks and tests of paging).
    int cachedRowCount() const;

signals:
    void stateChanged();
    void currentChanged();   // the cursor moved or the current row was reloaded
    void rowsReset();        // the visible rows changed: count, order or content
    void bufferChanged();    // a field of the row being edited changed

private:
    struct Column {
        QString name;
        FieldDef def;          // for a lookup, a Text def of the lookup's width
        int lookup = -1;       // index into m_lookups, or -1
        int keyColumn = -1;    // for a lookup: column of its key field
    };
    // One term of the view's order.
    struct OrderTerm {
        QString expr;
        bool russian = false;  // text: compared in Russian order
        bool descending = false;
    };

    // DatasetConflicts.cpp
    // In the transaction that writes: throws RowConflict when the stored row differs from
    // `asRead`, EngineError when it is gone.
    void requireUnchangedElsewhere(const std::vector<QVariant> &asRead, bool deleting);

    // Dataset.cpp
    void requireActive() const;
    void requireWritable(const char *what) const;
    void openTable();
    void openMaterialized(const TranslatedSql &tr);
    void bindFields();
    void resetClosed(bool keepFields);
    // DatasetSql.cpp
    QString selectList() const;
    QString columnExpression(const Column &c) const;
    QString lookupExpression(const LookupDef &l, const QString &keyExpr) const;
    QString whereSql(std::vector<QVariant> &binds, bool withFilters = true) const;
    std::vector<OrderTerm> orderTerms() const;
    bool keyDescending() const;
    QString orderSql() const;
    QVariant linkValue() const;
    void bindAll(Statement &st, const std::vector<QVariant> &binds) const;
    bool hasFilters() const;
    bool inKeyOrder() const;
    // DatasetView.cpp
    void buildView();
    std::vector<RowData> readRows(const std::vector<qint64> &keys);
    const RowData *rowAtIndex(int row);
    int positionOfKey(qint64 key) const;
    // DatasetPlacement.cpp
    int placeInView(qint64 key, int oldPos);
    bool rowInView(qint64 key);
    // DatasetCursor.cpp
    void standOn(int row);
    void followMaster();
    void reloadKeepingCurrent(bool firstIfGone, const std::function<void()> &undo = {});
    void standOnNewView(int pos);
    void mastersDetailsCheck();
    void afterMove();
    void clearBuffer();
    // DatasetEditing.cpp
    void fire(const std::vector<Handler> &handlers);
    void setState(State s);
    QString writeSql(bool inserting, std::vector<QVariant> &binds) const;
    // DatasetWatch.cpp: on a server, rows others write are read again on their own
    void watchChanges();
    void unwatchChanges();
    void changedElsewhere(const QString &table);
    void refreshFromElsewhere();
    void readWhatWaited();  // back to browsing: what others wrote meanwhile is read, once
    // DatasetLookups.cpp
    void recomputeLookups(int changedColumn);
    QVariant lookupFor(const Column &c, const QVariant &key) const;

    QString m_alias = QStringLiteral("Orvelan");
    std::shared_ptr<Database> m_db;
    QString m_tableFile;     // file name of the table, for a table object or a live query
    QString m_tableSql;      // stored table name, when rows are read from one table
    QString m_localSql;      // a query's text
    QString m_baseWhere;     // a live query's condition
    bool m_live = false;
    std::vector<QVariant> m_params;
    std::vector<FieldDef> m_declared;
    std::vector<LookupDef> m_lookups;
    // Each lookup's dictionary table, taken from its dataset at open, so a lookup outlives it.
    std::vector<QString> m_dictionaryFiles;
    const QString &dictionaryOf(const LookupDef &l) const { return m_dictionaryFiles[size_t(&l - m_lookups.data())]; }
    QString m_indexName;
    QString m_linkField;     // leading field of the named index
    QStringList m_indexFields;  // all fields of the named index: the order of the rows
    QPointer<Dataset> m_master;
    QString m_masterField;
    std::vector<Dataset *> m_details;
    bool m_lookupsWhileEditing = true;

    QString m_sortField;
    bool m_sortAscending = true;
    std::map<QString, QVariantList> m_filters;  // by field name

    std::vector<Column> m_columns;
    State m_state = State::Inactive;
    QVariant m_link;         // the master key the rows follow
    int m_count = -1;        // rows under the link without the filters; -1: not counted yet
    int m_rec = -1;
    qint64 m_key = 0;
    std::vector<QVariant> m_buffer;
    std::vector<QVariant> m_asRead;  // the row as read when its edit began: what a post checks
    bool m_overwriting = false;      // the next post or delete skips that check, once
    std::map<QString, QString> m_labels;  // by field name in capitals
    bool m_modified = false;
    std::vector<bool> m_changed;
    int m_insertReturnRow = -1;

    RowPages m_view;                        // a table's or a live query's rows
    std::unique_ptr<Statement> m_pageRead;  // reads a page of rows by key
    std::unique_ptr<Statement> m_fieldsRead;  // reads some fields of a page of rows by key
    std::vector<int> m_fieldsReadColumns;     // which ones
    bool m_fieldsReadRange = false;           // by a range of keys, or by each key
    std::vector<RowData> m_materialized;    // rows of a read-only query result
    bool m_isMaterialized = false;

    std::vector<Handler> m_beforeDelete, m_afterDelete, m_afterPost;

    QTimer *m_changeTimer = nullptr;  // gathers a burst of others' writes into one read
    std::vector<QMetaObject::Connection> m_changeLinks;
    bool m_changedElsewhere = false;       // a read waits for the row being edited to be posted
    int m_rereadHolds = 0;                 // cell editors open over this dataset
};

}  // namespace orvelan
