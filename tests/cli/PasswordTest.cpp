// A database password never shows: both programs are run with a password
// in the --database URL against a listener of the test's own that takes
// the connection and then drops it, and with libpq's PGPASSWORD and
// password file against the test server; the password appears neither in
// the process list (/proc/PID/cmdline, read while the program waits on the
// server), nor on stdout or stderr, nor in the station log.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace {

constexpr int kWaitMs = 120000;  // a safety net only: every wait ends on its event

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/** What the process list shows of a process: its arguments, space-separated. */
std::string CommandLineOf(pid_t pid) {
    std::string text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

/** A TCP port on 127.0.0.1 that accepts one connection and says nothing. */
class SilentServer {
  public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(listener_, 4) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { Drop(); }
    int Port() const { return port_; }
    /** Waits for the program to connect. */
    bool Accept() {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, kWaitMs) != 1) return false;
        client_ = ::accept(listener_, nullptr, nullptr);
        return client_ >= 0;
    }
    /** Closes the connection and the port: the program's login fails,
     *  and so does a second try. */
    void Drop() {
        if (client_ >= 0) ::close(client_);
        if (listener_ >= 0) ::close(listener_);
        client_ = listener_ = -1;
    }

  private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

/** The application object QProcess wants. */
struct Application {
    int argc = 1;
    char name[10] = "cli_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

/** Starts a program with extra environment values (they win over the
 *  test's own). */
std::unique_ptr<QProcess> Start(const std::vector<std::string>& args,
                                const std::vector<std::string>& environment) {
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : environment) {
        const QString text = QString::fromStdString(entry);
        variables.insert(text.section('=', 0, 0), text.section('=', 1));
    }
    QStringList arguments;
    for (std::size_t i = 1; i < args.size(); ++i) arguments << QString::fromStdString(args[i]);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(variables);
    process->start(QString::fromStdString(args[0]), arguments);
    EXPECT_TRUE(process->waitForStarted(kWaitMs)) << args[0];
    return process;
}

/** Kills a program that waits on its window and collects what it wrote. */
void Kill(QProcess& process) {
    process.kill();
    process.waitForFinished(kWaitMs);
}

std::string Out(QProcess& process) {
    return process.readAllStandardOutput().toStdString();
}
std::string Err(QProcess& process) {
    return process.readAllStandardError().toStdString();
}

/** Waits until the file holds the text (the program wrote its log line). */
bool WaitForText(const std::string& path, const std::string& text) {
    for (int waited = 0; waited < kWaitMs; waited += 20) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        ::usleep(20000);
    }
    return false;
}

// Without a real server: the URL's password, and the listener takes the
// connection so the process list can be read while the program waits.
TEST(PasswordTest, APasswordInTheUrlShowsNowhere) {
    Application app;
    const std::string secret = "Zq7-not-for-eyes";
    const struct {
        const char* name;
        std::vector<std::string> args;  // DATABASE stands for the URL, STATION the folder
    } rows[] = {
        {"kestrune-cli", {KESTRUNE_CLI, "--database", "DATABASE", "db", "check"}},
        {"kestrune",
         {KESTRUNE_PROGRAM, "--station", "STATION", "--database=DATABASE", "--audio=virtual"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kestrune::testing::ScratchDir dir;
        SilentServer server;
        ASSERT_NE(server.Port(), 0);
        const std::string url = "postgresql://lab:" + secret +
                                "@127.0.0.1:" + std::to_string(server.Port()) + "/results";
        std::vector<std::string> args = row.args;
        for (std::string& arg : args) {
            if (const auto at = arg.find("DATABASE"); at != std::string::npos)
                arg.replace(at, 8, url);
            if (arg == "STATION") arg = dir.Path().string();
        }
        const auto program = Start(args, {"QT_QPA_PLATFORM=offscreen", "KESTRUNE_DATABASE="});
        ASSERT_TRUE(server.Accept());
        const std::string listed = CommandLineOf(static_cast<pid_t>(program->processId()));
        EXPECT_NE(listed.find("postgresql://lab:"), std::string::npos) << listed;
        EXPECT_EQ(listed.find(secret), std::string::npos) << listed;
        server.Drop();
        const std::string log = dir.File("kestrune.log");
        if (args[0] == KESTRUNE_PROGRAM) {
            // The program says so in its log and then waits on its message box.
            ASSERT_TRUE(WaitForText(log, "database not reached"));
            Kill(*program);
            EXPECT_NE(ReadFile(log).find("lab@127.0.0.1:" + std::to_string(server.Port())),
                      std::string::npos)
                << ReadFile(log);
        } else {
            EXPECT_TRUE(program->waitForFinished(kWaitMs));
            EXPECT_EQ(program->exitCode(), 2);
        }
        const std::string out = Out(*program), err = Err(*program);
        if (args[0] == KESTRUNE_CLI) {
            EXPECT_EQ(err.rfind("Failed to connect database", 0), 0u) << err;
        }
        for (const std::string& shown : {out, err, ReadFile(log)})
            EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    }
}

// With the test server: no password in the URL; libpq takes it from
// PGPASSWORD or from the password file, and it shows nowhere either.
TEST(PasswordTest, LibpqsPasswordSourcesWorkAndShowNowhere) {
    Application app;
    const char* serverUrl = std::getenv("KESTRUNE_TEST_POSTGRES_URL");
    if (serverUrl == nullptr || *serverUrl == '\0')
        GTEST_SKIP() << "KESTRUNE_TEST_POSTGRES_URL is not set";
    // postgresql://USER:PASSWORD@HOST:PORT/NAME as the test script writes it.
    const std::string full = serverUrl;
    const std::size_t userStart = full.find("://") + 3;
    const std::size_t colon = full.find(':', userStart), at = full.rfind('@');
    ASSERT_TRUE(colon != std::string::npos && at != std::string::npos && colon < at) << full;
    const std::string user = full.substr(userStart, colon - userStart);
    const std::string password = full.substr(colon + 1, at - colon - 1);
    const std::string place = full.substr(at + 1);  // HOST:PORT/NAME
    const std::string hostPort = place.substr(0, place.find('/'));
    const std::string url = "postgresql://" + user + "@" + place;

    kestrune::testing::ScratchDir dir;
    const std::string passFile =
        dir.Write("pgpass", hostPort + ":*:" + user + ":" + password + "\n");
    ::chmod(passFile.c_str(), 0600);
    const struct {
        const char* name;
        std::vector<std::string> environment;
    } sources[] = {
        {"PGPASSWORD", {"PGPASSWORD=" + password, "PGPASSFILE=" + dir.File("none")}},
        {"password file", {"PGPASSFILE=" + passFile}},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        std::vector<std::string> environment = source.environment;
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("KESTRUNE_DATABASE=" + url);
        const auto check = Start({KESTRUNE_CLI, "db", "check"}, environment);
        EXPECT_TRUE(check->waitForFinished(kWaitMs));
        const std::string checkOut = Out(*check), checkErr = Err(*check);
        EXPECT_EQ(check->exitCode(), 0) << checkErr;
        EXPECT_EQ(checkOut.rfind("database=" + user + "@" + hostPort, 0), 0u) << checkOut;

        kestrune::testing::ScratchDir station;
        const auto program = Start({KESTRUNE_PROGRAM, "--station", station.Path().string(),
                                    "--database=" + url, "--audio=virtual"},
                                   environment);
        const std::string log = station.File("kestrune.log");
        ASSERT_TRUE(WaitForText(log, "database: "));  // connected: the session panel is up
        const std::string listed = CommandLineOf(static_cast<pid_t>(program->processId()));
        Kill(*program);
        for (const std::string& shown :
             {checkOut, checkErr, listed, Out(*program), Err(*program), ReadFile(log)})
            EXPECT_EQ(shown.find(password), std::string::npos) << shown;
    }
}

}  // namespace
