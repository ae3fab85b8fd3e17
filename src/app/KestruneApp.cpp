#include "app/KestruneApp.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFont>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/Choosers.h"
#include "app/HyperLink.h"
#include "app/KestruneDlg.h"
#include "app/Prompter.h"
#include "app/StationLog.h"
#include "app/ToolbarIcons.h"
#include "audio/PortAudioOutput.h"
#include "audio/SoundOutput.h"
#include "audio/WaitClock.h"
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

bool PortAudioStarts(int timeoutMs) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        { audio::PortAudioOutput probe; }
        _exit(0);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        usleep(10000);
    }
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

    // PortAudio's start-up can abort the process (its ALSA back end asserts
    // when ALSA's configuration cannot be read) or hang on a wedged device.
    // Try it in a child first, while this process has a single thread, and
    // go without a sound output when it fails: the program still starts,
    // and a test that plays reports "Audio output error!".
    bool soundSystemStarts = true;
    if (parsed.options.audio == QLatin1String("portaudio") && !PortAudioStarts(10000)) {
        soundSystemStarts = false;
        std::fprintf(stderr, "kestrune: the sound system did not start; no sound output\n");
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
    if (!InstallStationLog(options.stationDir))
        std::fprintf(stderr, "kestrune: cannot write %s\n",
                     qPrintable(StationLogPath(options.stationDir)));

    // The sound output the test dialogs play through. Nothing is opened
    // yet: a station without a sound card starts all the same, and a device
    // that will not open is reported by the dialog that tries to play.
    audio::SystemWaitClock soundClock;
    const std::unique_ptr<audio::SoundOutput> sound =
        soundSystemStarts ? audio::MakeSoundOutput(options.audio.toStdString(), soundClock)
                          : nullptr;

    MessageBoxPrompter prompter;
    DialogFileChooser files;
    DialogColorChooser colors;
    SystemClock clock;
    CKestruneDlg window({.prompter = prompter,
                         .files = files,
                         .colors = colors,
                         .urls = DesktopUrlOpener::Instance(),
                         .clock = clock,
                         .sound = sound.get(),
                         .soundClock = &soundClock});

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
