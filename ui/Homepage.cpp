// The homepage link: the address put into the browser's template, and the detached start of the
// browser without a shell. The lookup of the browser is the system's own
// (Homepage_win.cpp, Homepage_posix.cpp).
#include "Homepage.h"

#include <QDebug>
#include <QProcess>

namespace {

// The site's address, from project() in CMakeLists.txt (the package's homepage too); the info
// box names its host.
const char *const CHomepageAddress = MOX_HOMEPAGE_URL;

bool IsBlank(QChar AChar) {
    return AChar == u' ' || AChar == u'\t';
}

class TSystemProcessLauncher : public IProcessLauncher {
  public:
    void StartDetached(const QString &AProgram, const QStringList &AArguments) override {
        if (AProgram.isEmpty())
            throw EProcessStartError(CommandLineText(AProgram, AArguments), FileNotFoundCode);
        QProcess Process;
        Process.setProgram(AProgram);
        Process.setArguments(AArguments);
        if (Process.startDetached())
            return;
        throw EProcessStartError(CommandLineText(AProgram, AArguments),
                                 StartErrorCode(Process.errorString()));
    }
};

} // namespace

EProcessStartError::EProcessStartError(const QString &ACommandLine, int AErrorCode)
    : EMoxError(QStringLiteral("Failed to execute %1 : %2")
                    .arg(ACommandLine)
                    .arg(AErrorCode)
                    .toStdString()) {}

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
        throw EProcessStartError(CommandLineText(Browser.Path, Arguments), FileNotFoundCode);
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

std::unique_ptr<IProcessLauncher> CreateSystemProcessLauncher() {
    return std::make_unique<TSystemProcessLauncher>();
}
