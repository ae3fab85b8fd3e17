#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>
#include <tuple>

#include "StoreFixture.h"
#include "store/Database.h"
#include "store/Secrets.h"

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

TEST(DatabaseLocationTest, ReadsUrlsWithDecodedPartsAndStationFolders) {
    struct Case {
        const char* url;
        Engine engine;
        const char *user, *password, *host;
        int port;
        const char *name, *path, *described, *sslMode = "";
    };
    const Case cases[] = {
        {"postgresql://lab%40user:p%40ss%3Aw%2Frd@db.lab.example:6543/results", Engine::Postgres,
         "lab@user", "p@ss:w/rd", "db.lab.example", 6543, "results", "",
         "lab@user@db.lab.example:6543/results"},
        {"postgres://10.0.0.5/kestrune", Engine::Postgres, "", "", "10.0.0.5", 5432, "kestrune", "",
         "10.0.0.5:5432/kestrune"},
        {"postgresql://u@[::1]:5433/d", Engine::Postgres, "u", "", "::1", 5433, "d", "",
         "u@[::1]:5433/d"},
        {"sqlite:///srv/station/Test%20Data.db", Engine::Sqlite, "", "", "", 5432, "",
         "/srv/station/Test Data.db", "/srv/station/Test Data.db"},
        {"sqlite:data/TestData.db", Engine::Sqlite, "", "", "", 5432, "", "data/TestData.db",
         "data/TestData.db"},
        // The SSL mode is the only option a URL takes.
        {"postgresql://u@h/db?sslmode=require", Engine::Postgres, "u", "", "h", 5432, "db", "",
         "u@h:5432/db?sslmode=require", "require"},
        {"postgres://h:6000/db?sslmode=verify-full", Engine::Postgres, "", "", "h", 6000, "db", "",
         "h:6000/db?sslmode=verify-full", "verify-full"},
        {"postgresql://u:pw@h/db?sslmode=disable", Engine::Postgres, "u", "pw", "h", 5432, "db", "",
         "u@h:5432/db?sslmode=disable", "disable"},
    };
    for (const Case& c : cases) {
        QString error;
        const auto location = DatabaseLocation::FromUrl(c.url, &error);
        ASSERT_TRUE(location) << c.url << ": " << S(error);
        EXPECT_EQ(
            std::tuple(location->engine, location->user, location->password, location->host,
                       location->port, location->name, location->sqlitePath, location->Describe(),
                       location->sslMode),
            std::tuple(c.engine, QString(c.user), QString(c.password), QString(c.host), c.port,
                       QString(c.name), QString(c.path), QString(c.described), QString(c.sslMode)))
            << c.url;
    }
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
                         "postgresql://host/db?sslmode=maybe",
                         "postgresql://host/db?application_name=x",
                         "sqlite:///srv/TestData.db?sslmode=require",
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

// Only a URL's password is masked; a refused URL's reason (Qt's own quotes
// the whole URL) shows it masked.
TEST(SecretsTest, MasksThePasswordOfAUrlAndOnlyThat) {
    const struct {
        const char *text, *masked;
    } rows[] = {
        {"postgresql://u:p@ss@h:5/db", "postgresql://u:***@h:5/db"},
        {"postgres://:pw@h/db", "postgres://:***@h/db"},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"postgresql://h:5432/db", "postgresql://h:5432/db"},
        {"postgresql://u:@h/db", "postgresql://u:@h/db"},
        {"sqlite:///srv/a:b@c.db", "sqlite:///srv/a:b@c.db"},
        {"sqlite:data/TestData.db", "sqlite:data/TestData.db"},
        {"/srv/station", "/srv/station"},
        // Refused ones.
        {"postgresql://u:Zq7secret@h:99999/r", "postgresql://u:***@h:99999/r"},
        {"postgresql://u:Zq7secret@h/r/extra", "postgresql://u:***@h/r/extra"},
        {"postgresql://u:Zq7 secret@h/r", "postgresql://u:***@h/r"},
        {"postgresql://u:Zq7secret@d h/r", "postgresql://u:***@d h/r"},
        {"postgresql://u:Zq7/secret@h/r", "postgresql://u:***@h/r"},
        {"postgresql://u:Zq7secret@h/r?sslmode=on", "postgresql://u:***@h/r?sslmode=on"},
        {"postgresql://:Zq7secret@h/r#x", "postgresql://:***@h/r#x"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MaskUrlPassword(row.text), row.masked) << row.text;
        if (QString(row.text).contains("Zq7")) {
            QString error;
            EXPECT_FALSE(DatabaseLocation::FromUrl(row.text, &error)) << row.text;
            EXPECT_TRUE(error.startsWith(QString("bad database URL '%1': ").arg(row.masked)))
                << S(error);
            EXPECT_FALSE(error.contains("Zq7") || error.contains("secret")) << S(error);
        }
    }
}

TEST(SecretsTest, HidesPasswordsAmongTheArgumentsInPlace) {
    std::istringstream line(
        "kestrune-cli --database postgresql://lab:pw%40x@db/r --station /a:b@c "
        "--database=postgres://:s3cr@t@db:6000/r?sslmode=require db check");
    std::vector<std::string> args{std::istream_iterator<std::string>(line), {}};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    HideArgumentPasswords(static_cast<int>(args.size()), argv.data());
    std::string shown;
    for (int i = 0; argv[i] != nullptr; ++i) shown += argv[i] + std::string(" ");
    EXPECT_EQ(shown,
              "kestrune-cli --database postgresql://lab:******@db/r --station /a:b@c "
              "--database=postgres://:******@db:6000/r?sslmode=require db check ");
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
    // The busy timeout and foreign keys show in the lock and removal tests.
    EXPECT_EQ(Scalar(*db, "PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(Scalar(*db, "PRAGMA synchronous").toString(), "2");  // FULL
}

// Places where no database can be opened give the connection text with the
// reason; a file that is no database is left as it was.
TEST(ConnectionTest, UnusableLocationsGiveTheConnectionTextWithTheReason) {
    kestrune::testing::ScratchDir dir;
    const std::string notDatabase = dir.Write("TestData.db", std::string(4096, 'k'));
    const std::string plainFile = dir.Write("plain-file", std::string("x"));
    std::vector<std::pair<DatabaseLocation, QString>> cases = {
        {SqliteAt(dir.File("missing/TestData.db")), "not an existing folder"},
        {SqliteAt(plainFile + "/TestData.db"), "not an existing folder"},
        {SqliteAt(notDatabase), "file is not a database"},
        {*DatabaseLocation::FromUrl("postgresql://kestrune@127.0.0.1:1/results", nullptr),
         "127.0.0.1"}};
    if (::geteuid() != 0) {  // root may write anywhere
        std::filesystem::create_directory(dir.Path() / "read-only");
        ::chmod((dir.Path() / "read-only").c_str(), 0555);
        cases.push_back({SqliteAt(dir.File("read-only/TestData.db")), ""});
    }
    if (const std::optional<DatabaseLocation> server = TestServer()) {
        DatabaseLocation missing = *server;
        missing.name = "kestrune_no_such_database";
        cases.push_back({missing, "kestrune_no_such_database"});
        // (A server that trusts every login accepts a wrong password.)
        DatabaseLocation wrong = *server;
        wrong.password = server->password + "-wrong";
        QString error;
        if (!Database::Open(wrong, &error))
            cases.push_back({wrong, "password authentication failed"});
    }
    for (const auto& [location, reason] : cases) {
        EXPECT_NE(RefusedReason(location).indexOf(reason), -1) << S(location.Describe());
    }
    EXPECT_EQ(kestrune::testing::ScratchDir::Read(notDatabase).size(), 4096u);
}

// Without a password in the URL libpq finds it (PGPASSWORD, the password
// file); the sslmode reaches the handshake (the test server has no TLS).
TEST(ConnectionTest, LibpqFindsThePasswordAndTheSslModeReachesTheServer) {
    const std::optional<DatabaseLocation> server = TestServer();
    if (!server) GTEST_SKIP() << kNoServerMessage;
    kestrune::testing::ScratchDir dir;
    const std::string password = S(server->password);
    const std::string passFile =
        dir.Write("pgpass", S(server->host) + ":" + std::to_string(server->port) +
                                ":*:" + S(server->user) + ":" + password + "\n");
    ::chmod(passFile.c_str(), 0600);  // libpq ignores a file others can read
    const std::string noFile = dir.File("absent-pgpass");
    const struct {
        const char *name, *pgPassword;  // null: unset
        bool passFile;
        const char *sslMode, *refused;  // null: connects
    } rows[] = {
        {"nowhere", nullptr, false, "", "no password supplied"},
        {"PGPASSWORD", password.c_str(), false, "", nullptr},
        {"wrong PGPASSWORD", "wrong", false, "", "password authentication failed"},
        {"password file", nullptr, true, "", nullptr},
        {"sslmode=disable", password.c_str(), false, "disable", nullptr},
        {"sslmode=require", password.c_str(), false, "require", "SSL"},
    };
    for (const auto& row : rows) {
        DatabaseLocation location = *server;
        location.password.clear();
        location.sslMode = row.sslMode;
        row.pgPassword ? ::setenv("PGPASSWORD", row.pgPassword, 1) : ::unsetenv("PGPASSWORD");
        ::setenv("PGPASSFILE", (row.passFile ? passFile : noFile).c_str(), 1);
        QString error;
        const bool opened = Database::Open(location, &error) != nullptr;
        EXPECT_EQ(opened, row.refused == nullptr) << row.name << ": " << S(error);
        if (row.refused) {
            EXPECT_NE(error.indexOf(row.refused), -1) << row.name << ": " << S(error);
        }
        EXPECT_EQ(error.indexOf(server->password), -1) << row.name;
    }
    ::unsetenv("PGPASSWORD");
    ::unsetenv("PGPASSFILE");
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

}  // namespace
}  // namespace kestrune::store::testing
