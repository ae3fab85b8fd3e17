#include "cli/Commands.h"
#include "cli/SpectrogramCommand.h"

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include "core/ini/IniFile.h"
#include "core/wave/WaveFile.h"
#include "store/Database.h"

namespace kestrune::cli {
namespace {

constexpr const char* kUsage =
    "usage: kestrune-cli [--station DIR] [--database URL] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  wave-info FILE               the format of a wave file as the program reads it\n"
    "  ini-get FILE SECTION KEY     one value of an INI file, bytes as stored\n"
    "  db init                      create the tables, or bring an older schema up to date\n"
    "  db check                     the database and its schema version, then each table\n"
    "                               with its row count\n"
    "  spectrogram FILE OUT.png [--frame N] [--shift S] [--size WxH]\n"
    "                               the workspace's spectrogram of the wave as a PNG\n"
    "                               (defaults 2048, 128, 800x256)\n"
    "  spectrogram FILE --levels [--frame N] [--shift S]\n"
    "                               one CSV line per frame: its index, then the level\n"
    "                               of each bin 0 ... N/2 - 1\n"
    "  help                         this text\n"
    "\n"
    "database: --database URL, else the KESTRUNE_DATABASE environment value, else\n"
    "TestData.db in the station folder (--station DIR, default the current folder).\n"
    "URL: postgresql://user:password@host:port/name or sqlite:///path/to/file.db\n";

/** The options that come before the command. */
struct Options {
    std::string station;
    std::string database;
    bool hasDatabase = false;
};

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// db init and db check. Both connect, which creates or migrates the schema,
// and print where the data is and at which version; check adds the tables.
int DbCommand(const std::string& sub, const Options& options, std::ostream& out,
              std::ostream& err) {
    const char* environment = std::getenv("KESTRUNE_DATABASE");
    QString reason;
    const std::optional<store::DatabaseLocation> location = store::ResolveLocation(
        QString::fromStdString(options.station), QString::fromStdString(options.database),
        environment ? QString::fromLocal8Bit(environment) : QString(), &reason);
    if (!location) {
        err << "kestrune-cli: " << Utf8(reason) << '\n';
        return kExitFailed;
    }
    std::unique_ptr<store::Database> db = store::Database::Open(*location, &reason);
    if (!db) {
        err << Utf8(reason) << '\n';
        return kExitFailed;
    }
    out << "database=" << Utf8(location->Describe()) << " schema=" << db->SchemaVersion() << '\n';
    if (sub == "check") {
        const auto counts = db->TableCounts();
        if (!counts.Ok()) {
            err << Utf8(counts.error->Text()) << '\n';
            return kExitFailed;
        }
        for (const auto& [table, rows] : counts.value) out << Utf8(table) << ' ' << rows << '\n';
    }
    return kExitOk;
}

// The SQL drivers are plugins, which Qt loads only with an application
// object; the other commands do without one.
int WithQtApplication(const std::string& sub, const Options& options, std::ostream& out,
                      std::ostream& err) {
    if (QCoreApplication::instance() != nullptr) return DbCommand(sub, options, out, err);
    static int argc = 1;
    static char name[] = "kestrune-cli";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    return DbCommand(sub, options, out, err);
}

// One line describing the wave as the reader leaves it: a two-channel file
// has already been reduced to its left channel.
int WaveInfo(const std::string& path, std::ostream& out) {
    WaveHeaderResult header = ReadWaveHeader(path);
    if (!header.Ok()) {
        out << "error=" << (*header.error == WaveReadError::CannotOpen ? "CannotOpen" : "NotWave")
            << '\n';
        return kExitFailed;
    }
    WaveFileInfo info = header.info;
    ReadWaveSamples(std::move(header.file), info);
    const WaveFormat& f = info.format;
    out << "channels=" << f.channels << " rate=" << f.sampleRate << " bits=" << f.bitsPerSample
        << " block=" << f.blockAlign << " samples=" << info.sampleCount
        << " data_offset=" << info.dataOffset << " data_size=" << info.dataSize << '\n';
    return kExitOk;
}

// The value exactly as ReadString returns it ("Notfound" when missing).
int IniGet(const std::string& path, const std::string& section, const std::string& key,
           std::ostream& out) {
    const CIniFile ini(path);
    const std::string value = ini.ReadString(section, key);
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    out << '\n';
    return kExitOk;
}

}  // namespace

int Run(const std::vector<std::string>& allArgs, std::ostream& out, std::ostream& err) {
    // Leading options, then the command and its arguments.
    Options options;
    std::size_t first = 0;
    while (first < allArgs.size() &&
           (allArgs[first] == "--station" || allArgs[first] == "--database")) {
        if (first + 1 >= allArgs.size()) {
            err << "kestrune-cli: " << allArgs[first] << " needs a value\n\n" << kUsage;
            return kExitUsage;
        }
        if (allArgs[first] == "--station") {
            options.station = allArgs[first + 1];
        } else {
            options.database = allArgs[first + 1];
            options.hasDatabase = true;
        }
        first += 2;
    }
    const std::vector<std::string> args(allArgs.begin() + static_cast<std::ptrdiff_t>(first),
                                        allArgs.end());
    if (args.empty()) {
        err << kUsage;
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "help" || command == "--help" || command == "-h") {
        out << kUsage;
        return kExitOk;
    }
    if (command == "wave-info" && args.size() == 2) return WaveInfo(args[1], out);
    if (command == "spectrogram")
        return SpectrogramCommand({args.begin() + 1, args.end()}, out, err);
    if (command == "ini-get" && args.size() == 4) return IniGet(args[1], args[2], args[3], out);
    if (command == "db" && args.size() == 2 && (args[1] == "init" || args[1] == "check")) {
        if (options.hasDatabase && options.database.empty()) {
            err << "kestrune-cli: --database needs a value\n\n" << kUsage;
            return kExitUsage;
        }
        return WithQtApplication(args[1], options, out, err);
    }

    if (command == "db") {
        err << "kestrune-cli: db needs init or check\n\n";
    } else if (command == "wave-info" || command == "ini-get") {
        err << "kestrune-cli: wrong number of arguments for " << command << "\n\n";
    } else {
        err << "kestrune-cli: unknown command '" << command << "'\n\n";
    }
    err << kUsage;
    return kExitUsage;
}

}  // namespace kestrune::cli
