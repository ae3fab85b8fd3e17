#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "StoreFixture.h"
#include "store/Database.h"

namespace kestrune::store::testing {
namespace {

const QString kConnectPrefix = "Failed to connect database\r\n Error message:";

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
        "postgresql://lab%40user:p%40ss%3Aw%2Frd@db.lab.example:6543/results", &error);
    ASSERT_TRUE(full) << S(error);
    EXPECT_EQ(full->engine, Engine::Postgres);
    EXPECT_EQ(full->user, "lab@user");
    EXPECT_EQ(full->password, "p@ss:w/rd");
    EXPECT_EQ(full->host, "db.lab.example");
    EXPECT_EQ(full->port, 6543);
    EXPECT_EQ(full->name, "results");
    EXPECT_EQ(full->Describe(), "lab@user@db.lab.example:6543/results");

    auto bare = DatabaseLocation::FromUrl("postgres://10.0.0.5/kestrune", &error);
    ASSERT_TRUE(bare) << S(error);
    EXPECT_EQ(bare->port, 5432);
    EXPECT_TRUE(bare->user.isEmpty());
    EXPECT_TRUE(bare->password.isEmpty());
    EXPECT_EQ(bare->Describe(), "10.0.0.5:5432/kestrune");

    auto v6 = DatabaseLocation::FromUrl("postgresql://u@[::1]:5433/d", &error);
    ASSERT_TRUE(v6) << S(error);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->Describe(), "u@[::1]:5433/d");
}

TEST(DatabaseLocationTest, ReadsSqliteUrlsAndStationFolders) {
    QString error;
    auto absolute = DatabaseLocation::FromUrl("sqlite:///srv/station/Test%20Data.db", &error);
    ASSERT_TRUE(absolute) << S(error);
    EXPECT_EQ(absolute->engine, Engine::Sqlite);
    EXPECT_EQ(absolute->sqlitePath, "/srv/station/Test Data.db");
    EXPECT_EQ(absolute->Describe(), "/srv/station/Test Data.db");
    auto relative = DatabaseLocation::FromUrl("sqlite:data/TestData.db", &error);
    ASSERT_TRUE(relative) << S(error);
    EXPECT_EQ(relative->sqlitePath, "data/TestData.db");

    EXPECT_EQ(DatabaseLocation::StationFile("/srv/O'Brien/テスト/").sqlitePath,
              "/srv/O'Brien/テスト/TestData.db");
    EXPECT_EQ(DatabaseLocation::StationFile(QString()).sqlitePath,
              QDir::current().absoluteFilePath("TestData.db"));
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
        EXPECT_FALSE(DatabaseLocation::FromUrl(url, &error)) << url;
        const QString prefix = QString("bad database URL '%1': ").arg(url);
        EXPECT_TRUE(error.startsWith(prefix) && error.size() > prefix.size())
            << url << " -> " << S(error);
    }
}

TEST(DatabaseLocationTest, OptionBeatsEnvironmentBeatsStationFolder) {
    QString error;
    auto fromOption =
        ResolveLocation("/station", "postgresql://a/one", "postgresql://b/two", &error);
    ASSERT_TRUE(fromOption);
    EXPECT_EQ(fromOption->name, "one");
    auto fromEnvironment = ResolveLocation("/station", QString(), "postgresql://b/two", &error);
    ASSERT_TRUE(fromEnvironment);
    EXPECT_EQ(fromEnvironment->name, "two");
    auto fromStation = ResolveLocation("/station", QString(), " ", &error);
    ASSERT_TRUE(fromStation);
    EXPECT_EQ(fromStation->engine, Engine::Sqlite);
    EXPECT_EQ(fromStation->sqlitePath, "/station/TestData.db");

    EXPECT_FALSE(ResolveLocation("/station", QString(), "nonsense", &error));
    EXPECT_TRUE(error.startsWith("KESTRUNE_DATABASE: bad database URL 'nonsense'")) << S(error);
    EXPECT_FALSE(ResolveLocation("/station", "nonsense", QString(), &error));
    EXPECT_TRUE(error.startsWith("bad database URL 'nonsense'")) << S(error);
}

// ------------------------------------------------------------------ statement and row

TEST(StatementTest, DisplayShowsEachValueAsALiteral) {
    const Statement statement{"INSERT INTO T (a,b,c,d,e) VALUES(?,?,?,?,'lit?') -- ?",
                              {"O'Brien", 42, 0.5, QVariant(), "extra"}};
    EXPECT_EQ(statement.Display(),
              QStringLiteral(
                  "INSERT INTO T (a,b,c,d,e) VALUES('O''Brien',42,0.5,NULL,'lit?') -- 'extra'"));
    EXPECT_EQ((Statement{"select ? , ?", {1}}).Display(), "select 1 , ?");
    EXPECT_EQ((Statement{"x = ?", {QDateTime(QDate(2006, 1, 2), QTime(3, 4, 5))}}).Display(),
              "x = '2006-01-02 03:04:05'");
    EXPECT_EQ((DbError{"boom", "select 1"}).Text(),
              "Failed to operate database\n Error message:boom\nExecuted SQL:select 1");
}

TEST(RowTest, LooksUpColumnsIgnoringCaseAndReadsNullsAsZero) {
    const Row row(
        {"iiid", "IIName", "SRRate", "max", "BRDuration"},
        {QVariant(qint64(7)), QVariant("いとう"), QVariant(-2.75), QVariant(), QVariant("3.50")});
    EXPECT_EQ(row.Size(), 5);
    EXPECT_EQ(row.Int("IIID"), 7);
    EXPECT_EQ(row.Text("iiname"), "いとう");
    EXPECT_EQ(row.Int("SRRATE"), -2);  // toward zero
    EXPECT_DOUBLE_EQ(row.Real("srrate"), -2.75);
    EXPECT_TRUE(row.IsNull("MAX"));
    EXPECT_EQ(row.Int("max"), 0);
    EXPECT_EQ(row.Text("max"), QString());
    EXPECT_EQ(row.Int("BRDuration"), 3);
    EXPECT_DOUBLE_EQ(row.Real("BRDuration"), 3.5);
    EXPECT_EQ(row.Int("absent"), 0);
    EXPECT_FALSE(row.Value("absent").isValid());
    EXPECT_TRUE(row.IsNull("absent"));
    EXPECT_EQ(row.At(1).toString(), "いとう");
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
        const auto rows = db->Query({QString("PRAGMA %1").arg(name), {}});
        EXPECT_TRUE(rows.Ok());
        return rows.value.empty() ? QString() : rows.value.front().At(0).toString();
    };
    EXPECT_EQ(pragma("journal_mode"), "wal");
    EXPECT_EQ(pragma("synchronous"), "2");  // FULL
    EXPECT_EQ(pragma("busy_timeout"), "5000");
    EXPECT_EQ(pragma("foreign_keys"), "0");
}

TEST(SqliteConnectionTest, UnusableStationFoldersGiveTheConnectionText) {
    kestrune::testing::ScratchDir dir;
    // A missing folder, and a "folder" that is a file: nobody can create a
    // database inside it, not even root.
    for (const std::string& folder :
         {(dir.Path() / "missing").string(), dir.Write("plain-file", std::string("x"))}) {
        EXPECT_NE(
            RefusedReason(SqliteAt(folder + "/TestData.db")).indexOf("not an existing folder"), -1)
            << folder;
    }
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
    EXPECT_EQ(RefusedReason(SqliteAt(path)), "file is not a database");
    // And it is left as it was.
    EXPECT_EQ(kestrune::testing::ScratchDir::Read(path).size(), 4096u);
}

// Another program keeps the file locked (a rollback-journal database under
// an exclusive transaction): the connection waits out its busy timeout of
// 5 s (on pretended sleeps) and then gives up.
TEST(SqliteConnectionTest, AFileLockedByAnotherProgramGivesTheConnectionText) {
    kestrune::testing::ScratchDir dir;
    const DatabaseLocation location = SqliteAt(dir.File("TestData.db"));
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder([&] {
        RawConnection raw(location);
        raw.Exec("PRAGMA journal_mode = DELETE");
        raw.Exec("CREATE TABLE Other (x INTEGER)");
        raw.Exec("BEGIN EXCLUSIVE");
        raw.Exec("INSERT INTO Other VALUES (1)");
        locked.set_value();
        done.get_future().wait();
        raw.Exec("ROLLBACK");
    });
    locked.get_future().wait();
    SqliteSleeps::Pretend(true);
    const SqliteSleeps before = SqliteSleeps::SoFar();
    const QString reason = RefusedReason(location);
    const SqliteSleeps after = SqliteSleeps::SoFar();
    SqliteSleeps::Pretend(false);
    done.set_value();
    holder.join();
    EXPECT_EQ(reason, "database is locked");
    EXPECT_GE(after.total - before.total, std::chrono::milliseconds(5000));
}

// ------------------------------------------------------------------ PostgreSQL connections

TEST(PostgresConnectionTest, AnUnreachableServerGivesTheConnectionText) {
    QString error;
    auto location = DatabaseLocation::FromUrl("postgresql://kestrune@127.0.0.1:1/results", &error);
    ASSERT_TRUE(location) << S(error);
    const QString reason = RefusedReason(*location);
    EXPECT_NE(reason.indexOf("127.0.0.1"), -1) << S(reason);
}

TEST(PostgresConnectionTest, AWrongPasswordOrMissingDatabaseGivesTheConnectionText) {
    const std::optional<DatabaseLocation> server = TestServer();
    if (!server) GTEST_SKIP() << kNoServerMessage;
    DatabaseLocation missing = *server;
    missing.name = "kestrune_no_such_database";
    EXPECT_NE(RefusedReason(missing).indexOf("kestrune_no_such_database"), -1);

    DatabaseLocation wrong = *server;
    wrong.password = server->password + "-wrong";
    QString error;
    if (auto accepted = Database::Open(wrong, &error)) {
        GTEST_SKIP() << "the test server accepts any password (trust authentication), so a wrong "
                        "one cannot be refused";
    }
    EXPECT_TRUE(error.startsWith(kConnectPrefix)) << S(error);
    EXPECT_NE(error.indexOf("password authentication failed"), -1) << S(error);
}

}  // namespace
}  // namespace kestrune::store::testing
