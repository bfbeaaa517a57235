// The about text and the homepage link: the browser lookup and the process start sit behind
// small interfaces so that tests can put fakes in their place.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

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

// The five lines of the info box, joined by CR LF.
QString AboutText();
// The homepage address that the banner opens.
QString HomepageAddress();

// Everything the banner click does: lookup, diagnostic line, address into the template, start.
void OpenHomepage(IBrowserLookup &ALookup, IProcessLauncher &ALauncher);

// The real lookup for this operating system and the real launcher.
std::unique_ptr<IBrowserLookup> CreateSystemBrowserLookup();
std::unique_ptr<IProcessLauncher> CreateSystemProcessLauncher();
