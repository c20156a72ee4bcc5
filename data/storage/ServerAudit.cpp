#include "ServerAudit.h"
#include "Database.h"
#include "Schema.h"

namespace orvelan {

namespace {

// The field the table's identity belongs to: its auto-increment field, else `rowid`.
QString keyColumn(const TableDef &table)
{
    for (const FieldDef &f : table.fields)
        if (f.kind == FieldKind::AutoInc)
            return f.name;
    return QStringLiteral("rowid");
}

}  // namespace

QStringList serverAuditStatements()
{
    const QString t = QLatin1String(kAuditTable);
    // Its column names are none of the department's fields, so SQL passed through the engine
    // (which writes those in their stored case) names them as typed in psql.
    return {
        QStringLiteral("CREATE TABLE %1 (entry bigserial PRIMARY KEY, at timestamptz NOT NULL DEFAULT now(), "
                       "who text NOT NULL DEFAULT session_user, table_name text NOT NULL, row_key bigint, "
                       "action text NOT NULL CHECK (action IN ('insert', 'update', 'delete')), changes jsonb NOT NULL)")
            .arg(t),
        QStringLiteral("CREATE INDEX %1_at ON %1 (at)").arg(t),
        QStringLiteral("CREATE INDEX %1_row ON %1 (table_name, row_key)").arg(t),
        QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(t),
        // Each field that differs, {"old": …, "new": …}; an insert gives the fields it filled, a
        // delete the fields the row held; a change that leaves every field as it was records
        // nothing. `rowid` is the key, recorded apart. The record is found in the schema of the
        // table written, with a search path of the catalogue alone: the owner's rights are used
        // for this one insert only.
        QStringLiteral(
            "CREATE FUNCTION %1_row() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
            "SET search_path = pg_catalog, pg_temp AS $f$ "
            "DECLARE o jsonb := '{}'; n jsonb := '{}'; d jsonb; k bigint; "
            "BEGIN "
            "IF TG_OP <> 'INSERT' THEN o := to_jsonb(OLD); k := (o->>'rowid')::bigint; o := o - 'rowid'; END IF; "
            "IF TG_OP <> 'DELETE' THEN n := to_jsonb(NEW); k := (n->>'rowid')::bigint; n := n - 'rowid'; END IF; "
            "SELECT jsonb_object_agg(f, CASE TG_OP WHEN 'INSERT' THEN jsonb_build_object('new', n->f) "
            "WHEN 'DELETE' THEN jsonb_build_object('old', o->f) "
            "ELSE jsonb_build_object('old', o->f, 'new', n->f) END) INTO d "
            "FROM jsonb_object_keys(o || n) AS f "
            "WHERE coalesce(o->f, 'null') IS DISTINCT FROM coalesce(n->f, 'null'); "
            "IF d IS NULL THEN RETURN NULL; END IF; "
            "EXECUTE format('INSERT INTO %I.%1 (who, table_name, row_key, action, changes) "
            "VALUES (session_user, $1, $2, $3, $4)', TG_TABLE_SCHEMA) "
            "USING TG_TABLE_NAME, k, lower(TG_OP), d; "
            "RETURN NULL; END $f$")
            .arg(t),
        QStringLiteral("REVOKE ALL ON FUNCTION %1_row() FROM PUBLIC").arg(t),
    };
}

QString serverAuditTrigger(const TableDef &table)
{
    return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %1_row()")
        .arg(QLatin1String(kAuditTable), quoteIdent(table.sqlName()));
}

QStringList grantServerRoles(Database &db)
{
    QStringList warnings;
    Statement may(db, QStringLiteral("SELECT rolsuper OR rolcreaterole FROM pg_catalog.pg_roles WHERE rolname = current_user"));
    const bool mayCreate = may.step() && may.column(0).toLongLong() != 0;
    QStringList present;
    for (const char *role : {kWriterRole, kReaderRole}) {
        const QString name = QLatin1String(role);
        Statement exists(db, QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?1"));
        exists.bind(1, name);
        if (exists.step()) {
            present << name;
        } else if (mayCreate) {
            // Roles belong to the whole server: another database's create may make it meanwhile.
            db.exec(QStringLiteral("DO $role$ BEGIN CREATE ROLE %1 NOLOGIN; EXCEPTION WHEN duplicate_object OR "
                                   "unique_violation THEN NULL; END $role$")
                        .arg(name));
            present << name;
        } else {
            warnings << QStringLiteral("Роль %1 не создана: у пользователя сервера нет права создавать роли "
                                       "(CREATEROLE). Её может создать администратор сервера (CREATE ROLE %1 NOLOGIN) "
                                       "и затем снова выдать права на таблицы.")
                            .arg(name);
        }
    }
    const bool writer = present.contains(QLatin1String(kWriterRole));
    const bool reader = present.contains(QLatin1String(kReaderRole));
    for (const TableDef &table : allTables()) {
        const QString name = quoteIdent(table.sqlName());
        if (writer) {
            db.exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(name, QLatin1String(kWriterRole)));
            // A key given with the row moves the table's identity on (setval), so UPDATE too.
            Statement seq(db, QStringLiteral("SELECT pg_get_serial_sequence(?1, ?2)"));
            seq.bind(1, name);
            seq.bind(2, keyColumn(table));
            if (seq.step() && !seq.column(0).isNull())
                db.exec(QStringLiteral("GRANT USAGE, SELECT, UPDATE ON SEQUENCE %1 TO %2")
                            .arg(seq.column(0).toString(), QLatin1String(kWriterRole)));
        }
        if (reader)
            db.exec(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(name, QLatin1String(kReaderRole)));
    }
    for (const QString &role : present)
        db.exec(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(QLatin1String(kAuditTable), role));
    return warnings;
}

}  // namespace orvelan
