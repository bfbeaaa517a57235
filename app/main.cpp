// The entry: names the application, creates the main window and runs the event loop.
#include "DisplayLoss.h"
#include "EventGuard.h"
#include "MemoryReserve.h"
#include "Mox_Main.h"
#include "QuitRequest.h"
#include "SingleGame.h"
#include "StandardStreams.h"
#include "Texts.h"
#include "Translations.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

int main(int argc, char *argv[]) {
    PrepareStandardStreams();
    EventGuard::RouteQtMessages();
    // A second start on the same save folder hands over to the game that runs, before it has a
    // window or has read a file.
    if (!SingleGame::HoldFolderOrHandOver())
        return 0;
    MoxMemory::HoldReserve(MoxMemory::GameReserveBytes);
    QApplication Application(argc, argv);
    EventGuard::StartedOnDisplay();
    InstallQtTranslation(Application);
    // Qt adds the display name to every window title that does not end in it: the window's own
    // title, so that the title bar says it once.
    QApplication::setApplicationDisplayName(QLatin1String(MoxTexts::Title));
    // Docks and task bars find the launcher of the window by the name of its desktop entry: the
    // app id on Wayland, the class of WM_CLASS on X11 (else the name the game was started by).
    QGuiApplication::setDesktopFileName(QStringLiteral(MOX_DESKTOP_ID));
    QCoreApplication::setApplicationName(QStringLiteral(MOX_DESKTOP_ID));
    QIcon Icon;
    for (const QString &Name : QDir(QStringLiteral(":/icons")).entryList({"mox-*.png"}))
        Icon.addFile(QStringLiteral(":/icons/") + Name);
    if (!Icon.isNull())
        QApplication::setWindowIcon(Icon);
    TForm1 Form1;
    InstallQuitRequestHandler(&Form1);
    InstallDisplayLossSave(&TForm1::SaveWindowLeftOpen);
    SingleGame::AnswerSecondStarts(&Form1);
    Form1.show();
    QApplication::exec();
    return 0;
}
