#include "app/KestruneApp.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFont>

#include <cstdio>

#include "app/Choosers.h"
#include "app/HyperLink.h"
#include "app/KestruneDlg.h"
#include "app/Prompter.h"
#include "app/ToolbarIcons.h"
#include "core/util/Clock.h"
#include "core/util/Random.h"

namespace kestrune::app {

QString UsageText() {
    return QStringLiteral(
        "usage: kestrune [--station DIR] [--database URL] [--audio=portaudio|virtual]\n"
        "                [--workspace] [WAVE...]\n"
        "\n"
        "Starts the session panel, or the wave workspace when the database cannot\n"
        "be reached.\n"
        "\n"
        "  --station DIR        station folder: TestData.db, Data/, configuration\n"
        "                       files and pictures (default: the current folder)\n"
        "  --database URL       postgresql://user:password@host:port/name or\n"
        "                       sqlite:PATH; wins over KESTRUNE_DATABASE (default:\n"
        "                       TestData.db in the station folder)\n"
        "  --audio=DEVICE       portaudio (default) or virtual (no sound card)\n"
        "  --workspace          open the wave workspace instead of the session panel\n"
        "  WAVE...              wave files to open into the workspace at start\n"
        "  -h, --help           show this text\n");
}

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
    ParsedCommandLine parsed;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption station(QStringLiteral("station"), {}, QStringLiteral("DIR"));
    const QCommandLineOption database(QStringLiteral("database"), {}, QStringLiteral("URL"));
    const QCommandLineOption audio(QStringLiteral("audio"), {}, QStringLiteral("DEVICE"));
    const QCommandLineOption workspace(QStringLiteral("workspace"));
    parser.addOptions({help, station, database, audio, workspace});
    parser.addPositionalArgument(QStringLiteral("WAVE"), {});

    auto fail = [&parsed](const QString& reason) {
        parsed.action = ParsedCommandLine::Action::Error;
        parsed.text = reason;
        return parsed;
    };
    // QCommandLineParser expects the program name first.
    if (!parser.parse(QStringList{QStringLiteral("kestrune")} + arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.text = UsageText();
        return parsed;
    }
    StartupOptions& options = parsed.options;
    if (parser.isSet(station)) {
        options.stationDir = parser.value(station);
        if (options.stationDir.isEmpty()) return fail(QStringLiteral("--station needs a folder"));
    }
    if (parser.isSet(database)) {
        options.databaseUrl = parser.value(database);
        if (options.databaseUrl.isEmpty()) return fail(QStringLiteral("--database needs a value"));
    }
    if (parser.isSet(audio)) {
        options.audio = parser.value(audio);
        if (options.audio != QLatin1String("portaudio") &&
            options.audio != QLatin1String("virtual"))
            return fail(QStringLiteral("--audio takes portaudio or virtual, not \"%1\"")
                            .arg(options.audio));
    }
    options.workspace = parser.isSet(workspace);
    options.waveFiles = parser.positionalArguments();
    return parsed;
}

CrtRandom& ProcessRandom() {
    static CrtRandom random;
    return random;
}

void CKestruneApp::SetUpFont() {
    // The desktop's interface face for Latin text; kana and kanji from the
    // IPA gothic (or the rounded Motoya face) rather than whatever
    // fontconfig happens to pick first.
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty()) families << font.family();
    for (const QString& japanese : {QStringLiteral("IPAPGothic"), QStringLiteral("MotoyaLMaru")}) {
        if (!families.contains(japanese)) families << japanese;
    }
    font.setFamilies(families);
    QApplication::setFont(font);
}

int CKestruneApp::Run(int argc, char** argv) {
    // Options are read before the window system is reached, so --help and a
    // wrong option answer on a machine without a display too.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (parsed.action == ParsedCommandLine::Action::Help) {
        std::fputs(qPrintable(parsed.text), stdout);
        return 0;
    }
    if (parsed.action == ParsedCommandLine::Action::Error) {
        std::fprintf(stderr, "kestrune: %s\n\n%s", qPrintable(parsed.text),
                     qPrintable(UsageText()));
        return 2;
    }

    QApplication application(argc, argv);
    // No display name: Qt would append it to every window title, and the
    // windows' captions are exactly their own.
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setWindowIcon(ProgramIcon());
    SetUpFont();
    StartupOptions options = parsed.options;
    options.environmentDatabase = qEnvironmentVariable("KESTRUNE_DATABASE");

    // Wave files named on the command line are relative to where the program
    // was started; everything else is relative to the station folder.
    for (QString& path : options.waveFiles) path = QFileInfo(path).absoluteFilePath();
    if (!options.stationDir.isEmpty() && !QDir::setCurrent(options.stationDir)) {
        std::fprintf(stderr, "kestrune: cannot enter the station folder %s\n",
                     qPrintable(options.stationDir));
        return 2;
    }
    options.stationDir = QDir::currentPath();

    MessageBoxPrompter prompter;
    DialogFileChooser files;
    DialogColorChooser colors;
    SystemClock clock;
    CKestruneDlg window({prompter, files, colors, DesktopUrlOpener::Instance(), clock});

    // Message boxes and the session panel close before the event loop runs:
    // none of them may count as the last window of the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (window.Start(options) == CKestruneDlg::StartResult::SessionEnded) return 0;
    window.show();
    window.OpenWaveFiles(options.waveFiles);
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}

}  // namespace kestrune::app
