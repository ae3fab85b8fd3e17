#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "StoreFixture.h"
#include "store/Database.h"

namespace kestrune::store::testing {
namespace {

using namespace std::chrono_literals;

std::string S(const QString& text) {
    return text.toStdString();
}

const QString kConnectPrefix = QStringLiteral("Failed to connect database\r\n Error message:");

// Open must fail with the connection text; returns the reason part.
QString RefusedReason(const DatabaseLocation& location) {
    QString error;
    EXPECT_EQ(Database::Open(location, &error), nullptr);
    EXPECT_TRUE(error.startsWith(kConnectPrefix)) << S(error);
    const QString reason = error.mid(kConnectPrefix.size());
    EXPECT_FALSE(reason.trimmed().isEmpty());
    return reason;
}

DatabaseLocation SqliteAt(const std::string& path) {
    DatabaseLocation location;
    location.sqlitePath = QString::fromStdString(path);
    return location;
}

// ------------------------------------------------------------------ locations

TEST(DatabaseLocationTest, ReadsServerUrlsWithDecodedCredentials) {
    QString error;
    auto full = DatabaseLocation::FromUrl(
        QStringLiteral("postgresql://lab%40user:p%40ss%3Aw%2Frd@db.lab.example:6543/results"),
        &error);
    ASSERT_TRUE(full) << S(error);
    EXPECT_EQ(full->engine, Engine::Postgres);
    EXPECT_EQ(full->user, QStringLiteral("lab@user"));
    EXPECT_EQ(full->password, QStringLiteral("p@ss:w/rd"));
    EXPECT_EQ(full->host, QStringLiteral("db.lab.example"));
    EXPECT_EQ(full->port, 6543);
    EXPECT_EQ(full->name, QStringLiteral("results"));
    EXPECT_EQ(full->Describe(), QStringLiteral("lab@user@db.lab.example:6543/results"));

    auto bare = DatabaseLocation::FromUrl(QStringLiteral("postgres://10.0.0.5/kestrune"), &error);
    ASSERT_TRUE(bare) << S(error);
    EXPECT_EQ(bare->port, 5432);
    EXPECT_TRUE(bare->user.isEmpty());
    EXPECT_TRUE(bare->password.isEmpty());
    EXPECT_EQ(bare->Describe(), QStringLiteral("10.0.0.5:5432/kestrune"));

    auto v6 = DatabaseLocation::FromUrl(QStringLiteral("postgresql://u@[::1]:5433/d"), &error);
    ASSERT_TRUE(v6) << S(error);
    EXPECT_EQ(v6->host, QStringLiteral("::1"));
    EXPECT_EQ(v6->Describe(), QStringLiteral("u@[::1]:5433/d"));
}

TEST(DatabaseLocationTest, ReadsSqliteUrlsAndStationFolders) {
    QString error;
    auto absolute =
        DatabaseLocation::FromUrl(QStringLiteral("sqlite:///srv/station/Test%20Data.db"), &error);
    ASSERT_TRUE(absolute) << S(error);
    EXPECT_EQ(absolute->engine, Engine::Sqlite);
    EXPECT_EQ(absolute->sqlitePath, QStringLiteral("/srv/station/Test Data.db"));
    EXPECT_EQ(absolute->Describe(), QStringLiteral("/srv/station/Test Data.db"));
    auto relative = DatabaseLocation::FromUrl(QStringLiteral("sqlite:data/TestData.db"), &error);
    ASSERT_TRUE(relative) << S(error);
    EXPECT_EQ(relative->sqlitePath, QStringLiteral("data/TestData.db"));

    EXPECT_EQ(DatabaseLocation::StationFile(QStringLiteral("/srv/O'Brien/テスト/")).sqlitePath,
              QStringLiteral("/srv/O'Brien/テスト/TestData.db"));
    EXPECT_EQ(DatabaseLocation::StationFile(QString()).sqlitePath,
              QDir::current().absoluteFilePath(QStringLiteral("TestData.db")));
}

TEST(DatabaseLocationTest, RefusesTextThatIsNoDatabaseUrl) {
    const char* bad[] = {"",
                         "TestData.db",
                         "mysql://u@h/db",
                         "postgresql://host",
                         "postgresql://host/",
                         "postgresql:///db",
                         "postgresql://host:notaport/db",
                         "postgresql://host:0/db",
                         "postgresql://host:70000/db",
                         "postgresql://host/db/extra",
                         "postgresql://host/db?sslmode=require",
                         "sqlite://server/file.db",
                         "sqlite:",
                         "postgresql://ho st/db"};
    for (const char* url : bad) {
        QString error;
        EXPECT_FALSE(DatabaseLocation::FromUrl(QString::fromUtf8(url), &error)) << url;
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("bad database URL '%1': ").arg(QString::fromUtf8(url))))
            << url << " -> " << S(error);
        EXPECT_GT(error.size(),
                  QStringLiteral("bad database URL '%1': ").arg(QString::fromUtf8(url)).size());
    }
}

TEST(DatabaseLocationTest, OptionBeatsEnvironmentBeatsStationFolder) {
    QString error;
    auto fromOption =
        ResolveLocation(QStringLiteral("/station"), QStringLiteral("postgresql://a/one"),
                        QStringLiteral("postgresql://b/two"), &error);
    ASSERT_TRUE(fromOption);
    EXPECT_EQ(fromOption->name, QStringLiteral("one"));
    auto fromEnvironment = ResolveLocation(QStringLiteral("/station"), QString(),
                                           QStringLiteral("postgresql://b/two"), &error);
    ASSERT_TRUE(fromEnvironment);
    EXPECT_EQ(fromEnvironment->name, QStringLiteral("two"));
    auto fromStation =
        ResolveLocation(QStringLiteral("/station"), QString(), QStringLiteral(" "), &error);
    ASSERT_TRUE(fromStation);
    EXPECT_EQ(fromStation->engine, Engine::Sqlite);
    EXPECT_EQ(fromStation->sqlitePath, QStringLiteral("/station/TestData.db"));

    EXPECT_FALSE(
        ResolveLocation(QStringLiteral("/station"), QString(), QStringLiteral("nonsense"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("KESTRUNE_DATABASE: bad database URL 'nonsense'")))
        << S(error);
    EXPECT_FALSE(
        ResolveLocation(QStringLiteral("/station"), QStringLiteral("nonsense"), QString(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("bad database URL 'nonsense'"))) << S(error);
}

// ------------------------------------------------------------------ statement and row

TEST(StatementTest, DisplayShowsEachValueAsALiteral) {
    const Statement statement{
        QStringLiteral("INSERT INTO T (a,b,c,d,e) VALUES(?,?,?,?,'lit?') -- ?"),
        {QStringLiteral("O'Brien"), 42, 0.5, QVariant(), QStringLiteral("extra")}};
    EXPECT_EQ(statement.Display(),
              QStringLiteral(
                  "INSERT INTO T (a,b,c,d,e) VALUES('O''Brien',42,0.5,NULL,'lit?') -- 'extra'"));
    EXPECT_EQ((Statement{QStringLiteral("select ? , ?"), {1}}).Display(),
              QStringLiteral("select 1 , ?"));
    EXPECT_EQ((Statement{QStringLiteral("x = ?"), {QDateTime(QDate(2006, 1, 2), QTime(3, 4, 5))}})
                  .Display(),
              QStringLiteral("x = '2006-01-02 03:04:05'"));
    EXPECT_EQ(
        (DbError{QStringLiteral("boom"), QStringLiteral("select 1")}).Text(),
        QStringLiteral("Failed to operate database\n Error message:boom\nExecuted SQL:select 1"));
}

TEST(RowTest, LooksUpColumnsIgnoringCaseAndReadsNullsAsZero) {
    const Row row({QStringLiteral("iiid"), QStringLiteral("IIName"), QStringLiteral("SRRate"),
                   QStringLiteral("max"), QStringLiteral("BRDuration")},
                  {QVariant(qint64(7)), QVariant(QStringLiteral("いとう")), QVariant(-2.75),
                   QVariant(), QVariant(QStringLiteral("3.50"))});
    EXPECT_EQ(row.Size(), 5);
    EXPECT_EQ(row.Int(QStringLiteral("IIID")), 7);
    EXPECT_EQ(row.Text(QStringLiteral("iiname")), QStringLiteral("いとう"));
    EXPECT_EQ(row.Int(QStringLiteral("SRRATE")), -2);  // toward zero
    EXPECT_DOUBLE_EQ(row.Real(QStringLiteral("srrate")), -2.75);
    EXPECT_TRUE(row.IsNull(QStringLiteral("MAX")));
    EXPECT_EQ(row.Int(QStringLiteral("max")), 0);
    EXPECT_EQ(row.Text(QStringLiteral("max")), QString());
    EXPECT_EQ(row.Int(QStringLiteral("BRDuration")), 3);
    EXPECT_DOUBLE_EQ(row.Real(QStringLiteral("BRDuration")), 3.5);
    EXPECT_EQ(row.Int(QStringLiteral("absent")), 0);
    EXPECT_EQ(row.At(1).toString(), QStringLiteral("いとう"));
    EXPECT_FALSE(row.At(5).isValid());
    EXPECT_FALSE(row.At(-1).isValid());
}

// ------------------------------------------------------------------ SQLite connections

TEST(SqliteConnectionTest, OpensWithDurableSettingsInAStationFolderWithAnAwkwardName) {
    kestrune::testing::ScratchDir dir;
    const std::filesystem::path station = dir.Path() / "O'Brien の駅";
    std::filesystem::create_directory(station);
    const DatabaseLocation location =
        DatabaseLocation::StationFile(QString::fromStdString(station.string()));
    QString error;
    auto db = Database::Open(location, &error);
    ASSERT_TRUE(db) << S(error);
    EXPECT_EQ(db->engine(), Engine::Sqlite);
    EXPECT_TRUE(std::filesystem::exists(station / "TestData.db"));
    auto pragma = [&](const char* name) {
        const auto rows = db->Query({QStringLiteral("PRAGMA %1").arg(QLatin1String(name)), {}});
        EXPECT_TRUE(rows.Ok());
        return rows.value.empty() ? QString() : rows.value.front().At(0).toString();
    };
    EXPECT_EQ(pragma("journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(pragma("synchronous"), QStringLiteral("2"));  // FULL
    EXPECT_EQ(pragma("busy_timeout"), QStringLiteral("5000"));
    EXPECT_EQ(pragma("foreign_keys"), QStringLiteral("0"));
}

TEST(SqliteConnectionTest, UnusableStationFoldersGiveTheConnectionText) {
    kestrune::testing::ScratchDir dir;
    EXPECT_NE(RefusedReason(SqliteAt((dir.Path() / "missing" / "TestData.db").string()))
                  .indexOf(QStringLiteral("not an existing folder")),
              -1);
    // A "folder" that is a file: nobody can create a database inside it,
    // not even root.
    const std::string file = dir.Write("plain-file", std::string("x"));
    EXPECT_NE(RefusedReason(SqliteAt(file + "/TestData.db"))
                  .indexOf(QStringLiteral("not an existing folder")),
              -1);
    if (::geteuid() != 0) {
        const std::filesystem::path readOnly = dir.Path() / "read-only";
        std::filesystem::create_directory(readOnly);
        ::chmod(readOnly.c_str(), 0555);
        RefusedReason(SqliteAt((readOnly / "TestData.db").string()));
        ::chmod(readOnly.c_str(), 0755);
    }
}

TEST(SqliteConnectionTest, AFileThatIsNoDatabaseGivesTheConnectionText) {
    kestrune::testing::ScratchDir dir;
    const std::string path = dir.Write("TestData.db", std::string(4096, 'k'));
    EXPECT_EQ(RefusedReason(SqliteAt(path)), QStringLiteral("file is not a database"));
    // And it is left as it was.
    EXPECT_EQ(kestrune::testing::ScratchDir::Read(path).size(), 4096u);
}

// Another program keeps the file locked for longer than the busy timeout
// (a rollback-journal database under an exclusive transaction).
TEST(SqliteConnectionTest, AFileLockedByAnotherProgramGivesTheConnectionText) {
    kestrune::testing::ScratchDir dir;
    const DatabaseLocation location = SqliteAt(dir.File("TestData.db"));
    std::atomic<bool> locked{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        RawConnection raw(location);
        raw.Exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        raw.Exec(QStringLiteral("CREATE TABLE Other (x INTEGER)"));
        raw.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
        raw.Exec(QStringLiteral("INSERT INTO Other VALUES (1)"));
        locked = true;
        while (!done) std::this_thread::sleep_for(10ms);
        raw.Exec(QStringLiteral("ROLLBACK"));
    });
    while (!locked) std::this_thread::sleep_for(5ms);
    const auto start = std::chrono::steady_clock::now();
    const QString reason = RefusedReason(location);
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    holder.join();
    EXPECT_EQ(reason, QStringLiteral("database is locked"));
    EXPECT_GE(waited, 4s);  // it waited for the lock before giving up
}

// ------------------------------------------------------------------ PostgreSQL connections

TEST(PostgresConnectionTest, AnUnreachableServerGivesTheConnectionText) {
    QString error;
    auto location = DatabaseLocation::FromUrl(
        QStringLiteral("postgresql://kestrune@127.0.0.1:1/results"), &error);
    ASSERT_TRUE(location) << S(error);
    const QString reason = RefusedReason(*location);
    EXPECT_NE(reason.indexOf(QStringLiteral("127.0.0.1")), -1) << S(reason);
}

TEST(PostgresConnectionTest, AWrongPasswordOrMissingDatabaseGivesTheConnectionText) {
    const std::optional<DatabaseLocation> server = TestServer();
    if (!server) GTEST_SKIP() << kNoServerMessage;
    DatabaseLocation missing = *server;
    missing.name = QStringLiteral("kestrune_no_such_database");
    EXPECT_NE(RefusedReason(missing).indexOf(QStringLiteral("kestrune_no_such_database")), -1);

    DatabaseLocation wrong = *server;
    wrong.password = server->password + QStringLiteral("-wrong");
    QString error;
    if (auto accepted = Database::Open(wrong, &error)) {
        GTEST_SKIP() << "the test server accepts any password (trust authentication), so a wrong "
                        "one cannot be refused";
    }
    EXPECT_TRUE(error.startsWith(kConnectPrefix)) << S(error);
    EXPECT_NE(error.indexOf(QStringLiteral("password authentication failed")), -1) << S(error);
}

}  // namespace
}  // namespace kestrune::store::testing
