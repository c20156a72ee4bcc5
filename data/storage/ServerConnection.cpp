#include "ServerConnection.h"
#include "EngineError.h"
#include "FieldValue.h"
#include "SqlDialect.h"

#include <QRegularExpression>
#include <libpq-fe.h>

#include <cstdlib>

namespace orvelan {

namespace {

// Type oids of the server's built-in types the engine reads as numbers.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

QString trimmedText(const char *text) { return QString::fromUtf8(text ? text : "").trimmed(); }

// Notices ("relation already exists, skipping") are no errors; they go nowhere.
void quietNotices(void *, const char *) {}

bool startsWithWord(const QString &sql, std::initializer_list<const char *> words)
{
    const QString head = sql.trimmed().section(QRegularExpression(QStringLiteral("[^A-Za-z]")), 0, 0);
    for (const char *w : words)
        if (head.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

QString serverMessage(pg_conn *connection, const pg_result *result, const QByteArray &sql)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString detail = trimmedText(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    const QString code = QString::fromLatin1(state ? state : "");
    // A session ended by the server comes as 57P01 or as no answer at all: either way the
    // connection is gone and the next statement makes it again.
    if (code.startsWith(QLatin1String("08")) || (connection && PQstatus(connection) != CONNECTION_OK))
        return QStringLiteral("Нет связи с сервером базы данных: действие не выполнено; повторите его, когда сервер "
                              "снова будет доступен (%1)")
            .arg(detail);
    if (code == QLatin1String("P0001")) {
        // A trigger's RAISE EXCEPTION: its own message, as a file's trigger refusal reads.
        const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        return QStringLiteral("База данных отклонила запись (%1)").arg(primary ? QString::fromUtf8(primary).trimmed() : detail);
    }
    if (code.startsWith(QLatin1String("23")))
        return QStringLiteral("Нарушение ключа (%1)").arg(detail);
    if (code == QLatin1String("42501")) {
        // The server names the table as it is stored, the name the user knows it by.
        static const QRegularExpression table(QStringLiteral("permission denied for (?:table|relation|view|sequence) (\\S+)"));
        const auto m = table.match(detail);
        // A change, or the read of a row about to be changed (a post's check for a lost update).
        static const QRegularExpression change(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE)\\b|\\bFOR\\s+(NO\\s+KEY\\s+)?UPDATE\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        if (m.hasMatch() && change.match(QString::fromUtf8(sql)).hasMatch())
            return QStringLiteral("Нет прав на изменение таблицы «%1»: этот пользователь сервера базы данных может её "
                                  "только читать; право изменять даёт администратор сервера (%2)")
                .arg(m.captured(1), detail);
        if (m.hasMatch())
            return QStringLiteral("Нет права доступа к таблице «%1»: у этого пользователя сервера базы данных нет прав "
                                  "на неё, их даёт администратор сервера (%2)")
                .arg(m.captured(1), detail);
        return QStringLiteral("Нет права доступа к таблице на сервере базы данных (%1)").arg(detail);
    }
    if (code == QLatin1String("53100"))
        return QStringLiteral("Нет места на диске сервера базы данных (%1)").arg(detail);
    if (code == QLatin1String("57014"))
        return QStringLiteral("Запрос прерван (%1)").arg(detail);
    if (code == QLatin1String("40001") || code == QLatin1String("40P01") || code == QLatin1String("55P03"))
        return QStringLiteral("База данных занята другим процессом (%1)").arg(detail);
    if (code.startsWith(QLatin1String("57P")))
        return QStringLiteral("Сервер базы данных остановлен или перезапускается (%1)").arg(detail);
    if (code.startsWith(QLatin1String("53")))
        return QStringLiteral("Серверу базы данных не хватает ресурсов (%1)").arg(detail);
    if (code == QLatin1String("42601") && detail.contains(QLatin1String("multiple commands")))
        return QStringLiteral("Текст SQL содержит больше одного оператора; ни один не выполнен, выполните их по одному");
    return QStringLiteral("Ошибка базы данных: %1").arg(detail);
}

namespace {

// Without a limit, libpq waits on a host that drops packets as long as the system's TCP does
// (two minutes and more), and the program with it.
constexpr const char *kConnectTimeoutSeconds = "10";

QByteArray connectTimeout()
{
    return qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT") ? QByteArray(kConnectTimeoutSeconds) : QByteArray();
}

// The limit first, so the URI's own connect_timeout (or PGCONNECT_TIMEOUT) stands over it; then
// the URI's settings, then a typed login over its user (libpq keeps the last value of a repeated
// keyword); empty values are left to the URI and libpq's defaults.
PGconn *connectWith(const QByteArray &uri, const std::optional<ServerLogin::Credentials> &login)
{
    const QByteArray user = login ? login->user.toUtf8() : QByteArray();
    const QByteArray password = login ? login->password.toUtf8() : QByteArray();
    const QByteArray timeout = connectTimeout();
    const char *const keys[] = {"connect_timeout", "dbname", "user", "password", nullptr};
    const char *const values[] = {timeout.constData(), uri.constData(), user.constData(), password.constData(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

// Why a connection could not be made, in words a user can act on.
QString connectFailure(const QString &uri, PGconn *conn)
{
    const QString detail = trimmedText(PQerrorMessage(conn));
    // A host that did not answer in time would keep a ping waiting as long again.
    if (detail.contains(QLatin1String("timeout expired")))
        return QStringLiteral("Сервер базы данных %1 недоступен: он не ответил вовремя (%2)").arg(uri, detail);
    if (PQconnectionNeedsPassword(conn))
        return QStringLiteral("Сервер базы данных %1 требует пароль, а он не задан (ни в ~/.pgpass, ни в PGPASSWORD, ни в файле "
                              "служб) и не введён (%2)").arg(uri, detail);
    // The ping tells a server that is not there from one that refused this login.
    const QByteArray u = uri.toUtf8(), timeout = connectTimeout();
    const char *const keys[] = {"connect_timeout", "dbname", nullptr};
    const char *const values[] = {timeout.constData(), u.constData(), nullptr};
    switch (PQpingParams(keys, values, 1)) {
    case PQPING_NO_RESPONSE:
        return QStringLiteral("Сервер базы данных %1 недоступен: он не запущен или адрес неверен (%2)").arg(uri, detail);
    case PQPING_REJECT:
        return QStringLiteral("Сервер базы данных %1 сейчас не принимает подключений (%2)").arg(uri, detail);
    case PQPING_NO_ATTEMPT:
        return QStringLiteral("Неверный адрес сервера базы данных %1 (%2)").arg(uri, detail);
    default: break;
    }
    if (detail.contains(QLatin1String("does not exist")) && detail.contains(QLatin1String("database")))
        return QStringLiteral("На сервере нет базы данных %1 (%2)").arg(uri, detail);
    if (detail.contains(QLatin1String("password authentication failed")) ||
        (detail.contains(QLatin1String("role")) && detail.contains(QLatin1String("does not exist"))))
        return QStringLiteral("Сервер базы данных %1 отклонил вход: неверное имя пользователя или пароль (%2)").arg(uri, detail);
    if (detail.contains(QLatin1String("no pg_hba.conf entry")))
        return QStringLiteral("Сервер базы данных %1 отклонил вход: этому пользователю не разрешено подключаться к этой "
                              "базе данных (%2)")
            .arg(uri, detail);
    return QStringLiteral("Сервер базы данных %1 отклонил вход (%2)").arg(uri, detail);
}

}  // namespace

ServerConnection::ServerConnection(const QString &uri) : m_uri(uri) { connect(ServerLogin::credentials(uri), true); }

ServerConnection::ServerConnection(const QString &uri, const ServerLogin::Credentials &given) : m_uri(uri)
{
    connect(given, false);
}

ServerConnection::ServerConnection(const QString &uri, const std::optional<ServerLogin::Credentials> &known) : m_uri(uri)
{
    connect(known, false);
}

void ServerConnection::connect(const std::optional<ServerLogin::Credentials> &login, bool mayAsk)
{
    const QByteArray u = m_uri.toUtf8();
    m_conn = connectWith(u, login);
    if (PQstatus(m_conn) != CONNECTION_OK && mayAsk && PQconnectionNeedsPassword(m_conn) && ServerLogin::canAsk()) {
        // The user's name as libpq settled it (the URI's, else the login's) for the box to offer.
        const QString user = QString::fromUtf8(PQuser(m_conn));
        PQfinish(m_conn);
        m_conn = nullptr;
        if (!ServerLogin::ask(m_uri, user))
            throw LoginCancelled();
        m_conn = connectWith(u, ServerLogin::credentials(m_uri));
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = connectFailure(m_uri, m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw EngineError(message);
    }
    try {
        setUp();
    } catch (...) {
        // A constructor that throws runs no destructor: the connection goes here.
        PQfreeCancel(m_cancel);
        m_cancel = nullptr;
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
}

void ServerConnection::setUp()
{
    PQsetNoticeProcessor(m_conn, quietNotices, nullptr);
    {
        std::lock_guard<std::mutex> locked(m_cancelLock);
        PQfreeCancel(m_cancel);
        m_cancel = PQgetCancel(m_conn);
    }
    PQsetClientEncoding(m_conn, "UTF8");
    ++m_generation;
    // Dates travel as ISO text, as SQLite holds them.
    exec(QStringLiteral("SET DateStyle = ISO, YMD"));
}

ServerConnection::~ServerConnection()
{
    PQfreeCancel(m_cancel);
    PQfinish(m_conn);
}

void ServerConnection::cancel()
{
    char error[256];
    std::lock_guard<std::mutex> locked(m_cancelLock);
    if (m_cancel)
        PQcancel(m_cancel, error, int(sizeof error));
}

bool ServerConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

int ServerConnection::socket() const { return PQstatus(m_conn) == CONNECTION_OK ? PQsocket(m_conn) : -1; }

int ServerConnection::backendPid() const { return PQstatus(m_conn) == CONNECTION_OK ? PQbackendPID(m_conn) : 0; }

bool ServerConnection::takeNotifications(std::vector<Notification> &out)
{
    if (PQstatus(m_conn) != CONNECTION_OK || !PQconsumeInput(m_conn))
        return false;
    while (PGnotify *n = PQnotifies(m_conn)) {
        out.push_back({QString::fromUtf8(n->relname), QString::fromUtf8(n->extra), n->be_pid});
        PQfreemem(n);
    }
    // A server that closed the session leaves the socket readable with nothing to read.
    return PQstatus(m_conn) == CONNECTION_OK;
}

void ServerConnection::ensureConnected(bool rollingBack)
{
    if (PQstatus(m_conn) == CONNECTION_OK) {
        m_transactionBefore = PQtransactionStatus(m_conn);
        return;
    }
    // The same parameters, the typed password among them, make the session again.
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw EngineError(QStringLiteral("Нет связи с сервером базы данных %1: действие не выполнено; повторите его, когда "
                                         "сервер снова будет доступен (%2)")
                              .arg(m_uri, trimmedText(PQerrorMessage(m_conn))));
    setUp();
    m_transactionBefore = PQTRANS_IDLE;
    if (m_lostTransaction && !rollingBack) {
        // What the lost transaction did is gone: its next statement must not run on its own.
        m_lostTransaction = false;
        throw EngineError(QStringLiteral("Связь с сервером базы данных прерывалась: начатое действие отменено сервером, "
                                         "повторите его"));
    }
    m_lostTransaction = false;
}

void ServerConnection::noteFailure()
{
    if (PQstatus(m_conn) != CONNECTION_OK &&
        (m_transactionBefore == PQTRANS_INTRANS || m_transactionBefore == PQTRANS_INERROR))
        m_lostTransaction = true;
}

void ServerConnection::exec(const QString &sql)
{
    if (sql.trimmed().isEmpty())
        throw EngineError(QStringLiteral("Пустой текст SQL"));
    ensureConnected(startsWithWord(sql, {"ROLLBACK"}));
    PGresult *r = PQexec(m_conn, serverSql(sql).toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString msg = serverMessage(m_conn, r);
        PQclear(r);
        noteFailure();
        throw EngineError(msg);
    }
    m_changes = QByteArray(PQcmdTuples(r)).toInt();
    PQclear(r);
}

ServerStatement::ServerStatement(ServerConnection &connection, const QString &sql) : m_connection(connection)
{
    if (sql.trimmed().isEmpty())
        throw EngineError(QStringLiteral("Пустой текст SQL"));
    m_sql = serverSql(sql).toUtf8();
    m_name = "orvelan_" + QByteArray::number(++connection.m_nextName);
    connection.ensureConnected();
    prepare();
    PGconn *c = connection.m_conn;
    PGresult *r = PQdescribePrepared(c, m_name.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        const QString msg = serverMessage(c, r);
        PQclear(r);
        connection.noteFailure();
        throw EngineError(msg);
    }
    m_params.resize(size_t(PQnparams(r)));
    m_paramNull.assign(m_params.size(), true);
    for (int i = 0; i < PQnfields(r); ++i) {
        m_columns << QString::fromUtf8(PQfname(r, i));
    }
    PQclear(r);
    m_readOnly = startsWithWord(sql, {"SELECT", "WITH", "VALUES", "SHOW", "EXPLAIN", "TABLE"});
}

// Prepares the statement under its name on the connection as it is now; the name is taken only
// once the server accepted it.
void ServerStatement::prepare()
{
    PGconn *c = m_connection.m_conn;
    m_generation = 0;
    PGresult *r = PQprepare(c, m_name.constData(), m_sql.constData(), 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        const QString msg = serverMessage(c, r);
        PQclear(r);
        m_connection.noteFailure();
        throw EngineError(msg);
    }
    PQclear(r);
    m_generation = m_connection.m_generation;
}

ServerStatement::~ServerStatement()
{
    clearResult();
    PGconn *c = m_connection.m_conn;
    // A transaction that failed takes no command before its rollback; the name then lasts only
    // as long as the connection. A name of a connection since made again is not on this one.
    if (m_generation == m_connection.m_generation && PQstatus(c) == CONNECTION_OK &&
        PQtransactionStatus(c) != PQTRANS_INERROR)
        PQclear(PQexec(c, ("DEALLOCATE " + m_name).constData()));
}

void ServerStatement::bind(int index, const QVariant &value)
{
    if (index < 1 || index > int(m_params.size()))
        throw EngineError(QStringLiteral("Ошибка базы данных: нет параметра номер %1").arg(index));
    const size_t i = size_t(index - 1);
    m_paramNull[i] = !value.isValid() || value.isNull();
    if (m_paramNull[i])
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: m_params[i] = QByteArray::number(value.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: m_params[i] = QByteArray::number(value.toDouble(), 'g', 17); break;
    case QMetaType::QDate: {
        // Years before 1 the server writes as years BC (Qt's year -1 is 1 BC).
        const QDate d = value.toDate();
        m_params[i] = d.year() >= 1 ? isoDate(d).toUtf8()
                                    : QStringLiteral("%1-%2-%3 BC")
                                          .arg(-d.year(), 4, 10, QLatin1Char('0'))
                                          .arg(d.month(), 2, 10, QLatin1Char('0'))
                                          .arg(d.day(), 2, 10, QLatin1Char('0'))
                                          .toUtf8();
        break;
    }
    default: m_params[i] = value.toString().toUtf8();
    }
}

bool ServerStatement::step()
{
    if (!m_result) {
        m_connection.ensureConnected();
        if (m_generation != m_connection.m_generation)
            prepare();  // made on a connection since lost
        std::vector<const char *> values(m_params.size());
        for (size_t i = 0; i < m_params.size(); ++i)
            values[i] = m_paramNull[i] ? nullptr : m_params[i].constData();
        PGconn *c = m_connection.m_conn;
        PGresult *r = PQexecPrepared(c, m_name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QString msg = serverMessage(c, r, m_sql);
            PQclear(r);
            m_connection.noteFailure();
            throw EngineError(msg);
        }
        m_result = r;
        m_row = -1;
        m_connection.m_changes = QByteArray(PQcmdTuples(r)).toInt();
        if (qstrncmp(PQcmdStatus(r), "INSERT", 6) == 0 && PQnfields(r) > 0 && PQntuples(r) > 0 &&
            qstrcmp(PQfname(r, 0), "rowid") == 0)
            m_connection.m_lastInsertId = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
    }
    if (m_row < PQntuples(m_result))
        ++m_row;
    return m_row < PQntuples(m_result);
}

void ServerStatement::clearResult()
{
    PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
}

void ServerStatement::reset()
{
    clearResult();
    m_paramNull.assign(m_params.size(), true);
}

QVariant ServerStatement::column(int i) const
{
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result) || i < 0 || i >= PQnfields(m_result) ||
        PQgetisnull(m_result, m_row, i))
        return {};
    const char *text = PQgetvalue(m_result, m_row, i);
    switch (PQftype(m_result, i)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return QVariant(qlonglong(QByteArray(text).toLongLong()));
    case kBool: return QVariant(qlonglong(text[0] == 't' ? 1 : 0));
    case kFloat4:
    case kFloat8: return QVariant(QByteArray(text).toDouble());
    case kNumeric: {
        // A sum of whole numbers is whole, as SQLite gives it.
        const QByteArray n(text);
        bool whole = false;
        const qlonglong v = n.toLongLong(&whole);
        return whole ? QVariant(v) : QVariant(n.toDouble());
    }
    default: return QVariant(QString::fromUtf8(text, PQgetlength(m_result, m_row, i)));
    }
}

qint64 ServerStatement::columnInt64(int i) const
{
    // Key lists are read through here a million at a time: an integer is read from its text
    // directly, anything else as column() gives it.
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result) || i < 0 || i >= PQnfields(m_result) ||
        PQgetisnull(m_result, m_row, i))
        return 0;
    const Oid type = PQftype(m_result, i);
    if (type == kInt2 || type == kInt4 || type == kInt8)
        return std::strtoll(PQgetvalue(m_result, m_row, i), nullptr, 10);
    return column(i).toLongLong();
}

}  // namespace orvelan
