// The homepage link: the browser lookup and the process start sit behind
// small interfaces so that tests can put fakes in their place. What differs per system (the
// lookup, the start's error code) is in one file per system, chosen in CMake.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "Errors.h"

// What the default-browser lookup finds: a program and a parameter template where "%s"
// stands for the address. Path is empty when no program was found.
struct TBrowserCommand {
    QString Path;
    QString Params;
};

class IBrowserLookup {
  public:
    virtual ~IBrowserLookup() = default;
    virtual TBrowserCommand FindDefaultBrowser() = 0;
};

class IProcessLauncher {
  public:
    virtual ~IProcessLauncher() = default;
    // Starts AProgram with AArguments (no shell) and returns at once; throws
    // "Failed to execute %s : %d" when the process cannot be created.
    virtual void StartDetached(const QString &AProgram, const QStringList &AArguments) = 0;
};

// The homepage address that the banner opens.
QString HomepageAddress();

// Everything the banner click does: lookup, diagnostic line, address into the template, start.
void OpenHomepage(IBrowserLookup &ALookup, IProcessLauncher &ALauncher);

// The real lookup for this operating system and the real launcher.
std::unique_ptr<IBrowserLookup> CreateSystemBrowserLookup();
std::unique_ptr<IProcessLauncher> CreateSystemProcessLauncher();

// The error code of a program that does not exist, also used when the system gives none.
constexpr int FileNotFoundCode = 2;
// The system's code for a start that failed, from Qt's message of it.
int StartErrorCode(const QString &AErrorString);

// The pieces of the above, open to tests.

// Splits ATemplate into arguments (blanks separate them outside double quotes; the quotes
// themselves are dropped) and puts AAddress, untouched and whole, in place of the first "%s",
// or in front of the whole template when it holds none. A later "%s" stays as it is.
QStringList BuildBrowserArguments(const QString &ATemplate, const QString &AAddress);

// The command line as the error message shows it: the program, quoted when it holds a blank,
// one blank, and the arguments joined by blanks.
QString CommandLineText(const QString &AProgram, const QStringList &AArguments);

// The error of a process that could not be started: "Failed to execute %s : %d".
class EProcessStartError : public EMoxError {
  public:
    EProcessStartError(const QString &ACommandLine, int AErrorCode);
};

// A registered open command ("C:\Program Files\B\b.exe" -url "%1") split into the program
// and a template of the rest, with "%1" turned into "%s" (added at the end when missing).
TBrowserCommand SplitRegisteredCommand(const QString &ACommand);
