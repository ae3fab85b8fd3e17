#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrune {
class Clock;
}

namespace kestrune::store {

/** The two engines the same code runs on. */
enum class Engine { Sqlite, Postgres };

struct Dialect;

/**
 * Where the results live: the station's embedded SQLite file, or a
 * PostgreSQL server shared by several stations.
 */
struct DatabaseLocation {
    Engine engine = Engine::Sqlite;
    QString sqlitePath;  ///< Sqlite: the database file
    QString host;        ///< Postgres: server
    int port = 5432;
    QString user;
    QString password;  ///< empty: libpq finds it (PGPASSWORD, PGPASSFILE, ~/.pgpass)
    QString name;      ///< Postgres: database name
    QString sslMode;  ///< Postgres: libpq's sslmode (require, verify-full, ...); empty: its default

    /** "TestData.db" in the station folder. */
    static DatabaseLocation StationFile(const QString& stationDir);

    /**
     * postgresql://user:password@host:port/dbname?sslmode=MODE (also
     * postgres://; user, password, port and sslmode optional; percent-escapes
     * decoded) or sqlite:///absolute/path, sqlite:relative/path. nullopt
     * with a reason in *error when the text is no such URL; the reason shows
     * the URL with its password masked.
     */
    static std::optional<DatabaseLocation> FromUrl(const QString& url, QString* error);

    /** For messages and `db check`: the file, or
     *  user@host:port/name[?sslmode=MODE] (never the password). */
    QString Describe() const;
};

/**
 * Which database a program run uses: --database URL if given, else the
 * KESTRUNE_DATABASE environment value if not empty, else TestData.db in the
 * station folder. nullopt with a reason when the URL given is malformed.
 */
std::optional<DatabaseLocation> ResolveLocation(const QString& stationDir,
                                                const QString& databaseOption,
                                                const QString& environmentValue, QString* error);

/** An SQL text with ? placeholders and the values bound to them, in order. */
struct Statement {
    QString sql;
    QVariantList values;

    /** The text with each ? replaced by its value written as an SQL literal
     *  (texts quoted, quotes doubled, NULL for null): what messages show.
     *  Never sent to the database. */
    QString Display() const;
};

/** Why an operation failed, as far as its caller has to tell them apart. */
enum class FailureKind {
    Statement,   ///< the database could not run the statement (an error of its own)
    Refused,     ///< a value was refused before anything was sent; trying again cannot help
    Connection,  ///< the connection is lost; whether the statement took effect is not known
};

/** A failed operation: what the database said and what was executed. */
struct DbError {
    QString message;  ///< the driver's description of the failure
    QString sql;      ///< Statement::Display() of the failing statement
    FailureKind kind = FailureKind::Statement;

    /** "Failed to operate database\n Error message:%s\nExecuted SQL:%s" */
    QString Text() const;
};

/** The outcome of one operation: a value, or the error that stopped it. */
template <typename T>
struct DbResult {
    T value{};
    std::optional<DbError> error;
    bool Ok() const { return !error.has_value(); }
};

/** No value, only success or failure. */
struct Done {};

/** One row of a query result. Column names are looked up ignoring case
 *  (PostgreSQL reports them in lower case). */
class Row {
  public:
    Row() = default;
    Row(QStringList names, QVariantList values);

    /** The column's value; an invalid QVariant when there is no such column. */
    QVariant Value(const QString& column) const;
    /** The value at a position (0 for the single column of max(), COUNT(*), AVG()). */
    QVariant At(int index) const;
    bool IsNull(const QString& column) const;
    /** As an integer; null or missing gives 0. */
    qint64 Int(const QString& column) const;
    /** As a real; null or missing gives 0. */
    double Real(const QString& column) const;
    /** As text; null or missing gives "". */
    QString Text(const QString& column) const;
    int Size() const { return static_cast<int>(values_.size()); }

  private:
    QStringList names_;
    QVariantList values_;
};

/** Column/value pairs for the row-wise operations. */
using Values = std::vector<std::pair<QString, QVariant>>;

/**
 * The process-wide connection. Created by Open, lives until the program ends
 * (the main window owns it; dialogs are handed a reference). Every operation
 * commits at once: a row that an operation reported as written survives a
 * crash of the program right after it. All calls on the GUI thread.
 *
 * A PostgreSQL connection that goes away (the server restarted, the network
 * dropped) is noticed by the operation that fails on it, which reports a
 * FailureKind::Connection error. The next operation connects again; while
 * that keeps failing, a new attempt is made at most every
 * kReconnectBackoffMs and the operations in between fail at once.
 */
class Database {
  public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /**
     * Connects and makes sure the schema is there (creating the tables in an
     * empty database and migrating an older schema). On failure returns null
     * and sets *errorText to "Failed to connect database\r\n Error message:%s"
     * filled with the reason.
     */
    static std::unique_ptr<Database> Open(const DatabaseLocation& location, QString* errorText);

    Engine engine() const;
    const DatabaseLocation& location() const;
    /** The engine's SQL differences (LIKE that ignores case, column types). */
    const Dialect& dialect() const;

    // The four ways SQL is issued.
    /** 1. Run a statement whose result rows are not needed (INSERT, DELETE). */
    DbResult<Done> Execute(const Statement& statement);
    /** 2. Run a query and collect its rows in order. */
    DbResult<std::vector<Row>> Query(const Statement& statement);
    /** 3. Insert one row; returns the key the database gave it, as the
     *  insert itself reports it (RETURNING, or the connection's last insert
     *  id), so a row another program inserts meanwhile never answers; an
     *  error when no key comes back (keyColumn names the auto-numbered
     *  column; empty for tables without one: 0).
     *  For the result tables' columns (here and in UpdateRow) values are
     *  brought into the column's kind the same way on both engines: an empty
     *  text in a numeric or time column is stored as NULL, a number written
     *  as text as the number, and a text that is no number (or no
     *  "yyyy-MM-dd HH:mm:ss" time) is refused with a DbError. Execute and
     *  Query bind values as given: pass a null QVariant for "no value". */
    DbResult<qint64> Insert(const QString& table, const QString& keyColumn, const Values& values);
    /** 4. Change the columns of the row whose key is `key`; the value says
     *  whether such a row existed. */
    DbResult<bool> UpdateRow(const QString& table, const QString& keyColumn, qint64 key,
                             const Values& values);

    /** The clock the reconnection back-off reads (the system's unless set);
     *  it must outlive the database. */
    void SetClock(const Clock& clock);
    /** Milliseconds between two attempts to connect again after a loss. */
    static constexpr std::uint64_t kReconnectBackoffMs = 2000;
    /** Attempts to connect again made so far (the station log says them). */
    int ReconnectAttempts() const;

    /** The schema version the database is at (after Open: the current one). */
    int SchemaVersion();
    /** The result tables in schema order with their row counts. */
    DbResult<std::vector<std::pair<QString, qint64>>> TableCounts();

    /** The nine table names in schema order. */
    static const QStringList& TableNames();

  private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune::store
