// The about text and the homepage link: browser lookup per operating system, the address put
// into the browser's template, and the detached start of the browser without a shell.
#include "Homepage.h"

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

// The site's address, from project() in CMakeLists.txt (the package's homepage too); line 4 of
// the about text names its host.
const char *const CHomepageAddress = MOX_HOMEPAGE_URL;

// The error code of a program that does not exist, also used when the system gives none.
constexpr int CFileNotFound = 2;

QString PlatformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#elif defined(Q_OS_FREEBSD)
    return QStringLiteral("FreeBSD");
#else
    return QSysInfo::kernelType();
#endif
}

bool IsBlank(QChar AChar) {
    return AChar == u' ' || AChar == u'\t';
}

#ifndef Q_OS_WIN
// Qt reports a failed exec as "execv: " and the system's text for errno; finding that text
// again gives back the code.
int ErrnoFromMessage(const QString &AMessage) {
    for (int Code = 1; Code < 256; ++Code) {
        const QString Text = QString::fromLocal8Bit(std::strerror(Code));
        if (!Text.isEmpty() && !Text.startsWith(QLatin1String("Unknown error")) &&
            AMessage.endsWith(QLatin1String(": ") + Text))
            return Code;
    }
    return CFileNotFound;
}
#endif

class TSystemProcessLauncher : public IProcessLauncher {
  public:
    void StartDetached(const QString &AProgram, const QStringList &AArguments) override {
        if (AProgram.isEmpty())
            throw EProcessStartError(CommandLineText(AProgram, AArguments), CFileNotFound);
        QProcess Process;
        Process.setProgram(AProgram);
        Process.setArguments(AArguments);
        if (Process.startDetached())
            return;
#ifdef Q_OS_WIN
        const int Code = CFileNotFound;
#else
        const int Code = ErrnoFromMessage(Process.errorString());
#endif
        throw EProcessStartError(CommandLineText(AProgram, AArguments), Code);
    }
};

#if defined(Q_OS_WIN)

// The handler that Windows opens http addresses with: the user's choice, else the class default.
class TSystemBrowserLookup : public IBrowserLookup {
  public:
    TBrowserCommand FindDefaultBrowser() override {
        const QSettings Choice(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell\\"
                           "Associations\\UrlAssociations\\http\\UserChoice"),
            QSettings::NativeFormat);
        const QString ProgId = Choice.value(QStringLiteral("ProgId")).toString();
        QString Command;
        if (!ProgId.isEmpty())
            Command = OpenCommand(QStringLiteral("HKEY_CLASSES_ROOT\\") + ProgId);
        if (Command.isEmpty())
            Command = OpenCommand(QStringLiteral("HKEY_CLASSES_ROOT\\http"));
        return SplitRegisteredCommand(Command);
    }

  private:
    static QString OpenCommand(const QString &AClassKey) {
        const QSettings Key(AClassKey + QStringLiteral("\\shell\\open\\command"),
                            QSettings::NativeFormat);
        return Key.value(QStringLiteral("Default")).toString();
    }
};

#elif defined(Q_OS_MACOS)

class TSystemBrowserLookup : public IBrowserLookup {
  public:
    TBrowserCommand FindDefaultBrowser() override {
        return {QStringLiteral("/usr/bin/open"), QStringLiteral("%s")};
    }
};

#else

// Free desktops hand addresses to xdg-open, which asks the desktop for the user's browser.
class TSystemBrowserLookup : public IBrowserLookup {
  public:
    TBrowserCommand FindDefaultBrowser() override {
        return {QStandardPaths::findExecutable(QStringLiteral("xdg-open")), QStringLiteral("%s")};
    }
};

#endif

} // namespace

EProcessStartError::EProcessStartError(const QString &ACommandLine, int AErrorCode)
    : EMoxError(QStringLiteral("Failed to execute %1 : %2")
                    .arg(ACommandLine)
                    .arg(AErrorCode)
                    .toStdString()) {}

QString AboutText() {
    const QString Bits = QSysInfo::WordSize == 64 ? QStringLiteral("64") : QStringLiteral("32");
    const QStringList Lines = {
        QStringLiteral("Sprengflur (Mox)"),
        // 0.3.1 is the game's version as the player is told it; the executable's file version
        // stays 0.3.0.0, as the game has always shipped them.
        QStringLiteral("Version 0.3.1 auf ") + PlatformName() + QStringLiteral(" ") + Bits +
            QStringLiteral(" Bit"),
        QStringLiteral("(c) 2026 Die Mox-Entwickler"),
        QStringLiteral("Homepage: ") + QUrl(HomepageAddress()).host(),
        QStringLiteral("Kontakt: mox@example.org"),
    };
    return Lines.join(QStringLiteral("\r\n"));
}

QString HomepageAddress() {
    return QString::fromLatin1(CHomepageAddress);
}

QStringList BuildBrowserArguments(const QString &ATemplate, const QString &AAddress) {
    const qsizetype Slot = ATemplate.indexOf(QLatin1String("%s"));
    QStringList Arguments;
    QString Current;
    // An argument has begun even when it is still empty: "" on the template is one empty argument.
    bool Begun = false;
    bool Quoted = false;
    auto PutAddress = [&] {
        Current += AAddress;
        Begun = true;
    };
    if (Slot < 0)
        PutAddress();
    for (qsizetype I = 0; I < ATemplate.size(); ++I) {
        if (I == Slot) {
            PutAddress();
            ++I; // the 's' of "%s"
            continue;
        }
        const QChar C = ATemplate.at(I);
        if (C == u'"') {
            Quoted = !Quoted;
            Begun = true;
        } else if (IsBlank(C) && !Quoted) {
            if (Begun)
                Arguments.append(Current);
            Current.clear();
            Begun = false;
        } else {
            Current += C;
            Begun = true;
        }
    }
    if (Begun)
        Arguments.append(Current);
    return Arguments;
}

QString CommandLineText(const QString &AProgram, const QStringList &AArguments) {
    const QString Program = AProgram.contains(u' ') ? u'"' + AProgram + u'"' : AProgram;
    return Program + u' ' + AArguments.join(u' ');
}

void OpenHomepage(IBrowserLookup &ALookup, IProcessLauncher &ALauncher) {
    const QString Address = HomepageAddress();
    const TBrowserCommand Browser = ALookup.FindDefaultBrowser();
    qDebug().noquote() << QStringLiteral("Path=") + Browser.Path + QStringLiteral(" Params=") +
                              Browser.Params;
    const QStringList Arguments = BuildBrowserArguments(Browser.Params, Address);
    // With no program found there is nothing to start; a launcher given an empty name might
    // take the first argument, the address, for the program.
    if (Browser.Path.isEmpty())
        throw EProcessStartError(CommandLineText(Browser.Path, Arguments), CFileNotFound);
    ALauncher.StartDetached(Browser.Path, Arguments);
}

TBrowserCommand SplitRegisteredCommand(const QString &ACommand) {
    const QString Command = ACommand.trimmed();
    TBrowserCommand Result;
    qsizetype RestStart = 0;
    if (Command.startsWith(u'"')) {
        const qsizetype Close = Command.indexOf(u'"', 1);
        Result.Path = Command.mid(1, Close < 0 ? -1 : Close - 1);
        RestStart = Close < 0 ? Command.size() : Close + 1;
    } else {
        // Unquoted paths may hold blanks ("C:\Program Files\B\b.exe %1"): the program ends
        // after ".exe" when there is one, else at the first blank.
        const qsizetype Exe = Command.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
        qsizetype End = Exe >= 0 ? Exe + 4 : Command.indexOf(u' ');
        if (End < 0)
            End = Command.size();
        Result.Path = Command.left(End);
        RestStart = End;
    }
    Result.Params = Command.mid(RestStart).trimmed();
    // Windows appends the address to a command that does not say where it goes.
    if (!Result.Params.contains(QLatin1String("%1")))
        Result.Params += Result.Params.isEmpty() ? QStringLiteral("%1") : QStringLiteral(" %1");
    Result.Params.replace(QLatin1String("%1"), QLatin1String("%s"));
    return Result;
}

std::unique_ptr<IBrowserLookup> CreateSystemBrowserLookup() {
    return std::make_unique<TSystemBrowserLookup>();
}

std::unique_ptr<IProcessLauncher> CreateSystemProcessLauncher() {
    return std::make_unique<TSystemProcessLauncher>();
}
