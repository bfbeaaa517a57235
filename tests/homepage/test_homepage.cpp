// The info text and the homepage link: the address in the browser's template, the diagnostic
// line, the start errors, and the real launcher against real programs.
#include "Homepage.h"
#include "Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

// Answers with FCommand as it is at the moment of the call, so a test can change the registered
// browser between two calls and count the lookups in FCalls.
class TFakeLookup : public IBrowserLookup {
  public:
    explicit TFakeLookup(TBrowserCommand ACommand) : FCommand(std::move(ACommand)) {}
    TBrowserCommand FindDefaultBrowser() override {
        ++FCalls;
        return FCommand;
    }
    TBrowserCommand FCommand;
    int FCalls = 0;
};

class TFakeLauncher : public IProcessLauncher {
  public:
    struct TStart {
        QString Program;
        QStringList Arguments;
    };
    void StartDetached(const QString &AProgram, const QStringList &AArguments) override {
        // A failing start throws before anything is recorded, so FStarts holds successful starts
        // only. The message is built from the same CommandLineText that the tests of the real
        // launcher expect.
        if (FFailWith)
            throw EProcessStartError(CommandLineText(AProgram, AArguments), *FFailWith);
        FStarts.push_back({AProgram, AArguments});
    }
    std::vector<TStart> FStarts;
    // Empty lets every start succeed; a value is the error code that each start throws.
    std::optional<int> FFailWith;
};

// Collects what the code writes to Qt's debug output while it lives.
class TDebugCapture {
  public:
    // Qt has one message handler for the whole process, so the previous one is kept here and put
    // back by the destructor.
    TDebugCapture() { FPrevious = qInstallMessageHandler(&TDebugCapture::Handle); }
    ~TDebugCapture() { qInstallMessageHandler(FPrevious); }
    // A copy would restore the previous handler a second time, possibly while another capture is
    // still active.
    TDebugCapture(const TDebugCapture &) = delete;
    TDebugCapture &operator=(const TDebugCapture &) = delete;
    // Static because Qt takes a plain function as handler, with no object to pass along. The lines
    // therefore outlive the capture and carry over between tests, so each test clears them first.
    static inline QStringList GLines;

  private:
    // Warnings and other message types are dropped while a capture lives; they are not handed to
    // the previous handler.
    static void Handle(QtMsgType AType, const QMessageLogContext &, const QString &AText) {
        if (AType == QtDebugMsg)
            GLines.append(AText);
    }
    QtMessageHandler FPrevious;
};

struct TTemplateCase {
    const char *Name;
    QString Template;
    QStringList Expected; // "@" stands for the homepage address
};

// Fills the address into the expected arguments: "--url=@!" becomes "--url=", the address and "!"
// in one string. The replacement works on a copy, since QString::replace changes the string it is
// called on.
QStringList WithAddress(const QStringList &AArguments, const QString &AAddress) {
    QStringList Result;
    for (const QString &Argument : AArguments)
        Result.append(QString(Argument).replace(u'@', AAddress));
    return Result;
}

class TemplateTest : public ::testing::TestWithParam<TTemplateCase> {};

// Runs each template through the whole of OpenHomepage, from the lookup's answer to the launcher's
// arguments, so splitting and filling are tested together.
TEST_P(TemplateTest, StartsTheBrowserWithTheAddressInItsTemplate) {
    const TTemplateCase &Case = GetParam();
    TFakeLookup Lookup({QStringLiteral("/usr/bin/browser"), Case.Template});
    TFakeLauncher Launcher;
    OpenHomepage(Lookup, Launcher);
    ASSERT_EQ(Launcher.FStarts.size(), 1u);
    EXPECT_EQ(Launcher.FStarts[0].Program, QStringLiteral("/usr/bin/browser"));
    EXPECT_EQ(Launcher.FStarts[0].Arguments, WithAddress(Case.Expected, HomepageAddress()))
        << Launcher.FStarts[0].Arguments.join(u'|').toStdString();
}

// The expected lists fix the splitting rules. Blanks and tabs separate arguments, and two blanks
// in a row add no empty one. Double quotes hold blanks together and are dropped themselves, so
// --title "Mein Browser" gives two arguments, while a bare pair of quotes still gives an empty
// argument.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateTest,
    ::testing::Values(
        TTemplateCase{"OnlyTheSlot", "%s", {"@"}},
        TTemplateCase{"SlotAtTheEnd", "--new-window %s", {"--new-window", "@"}},
        TTemplateCase{"SlotAtTheFront", "%s --foo", {"@", "--foo"}},
        TTemplateCase{"SlotInsideAnArgument", "--url=%s!", {"--url=@!"}},
        // Without a slot the address goes in front of the whole template, nothing between.
        TTemplateCase{"NoSlot", "--new-window", {"@--new-window"}},
        TTemplateCase{"NoSlotLeadingBlank", " --new-window", {"@", "--new-window"}},
        TTemplateCase{"EmptyTemplate", "", {"@"}},
        // Only the first slot takes the address; the second reaches the browser as it is.
        TTemplateCase{"TwoSlots", "%s %s", {"@", "%s"}},
        TTemplateCase{"TwoSlotsInOneArgument", "-a %s,%s", {"-a", "@,%s"}},
        TTemplateCase{"QuotedSlot", "-osint -url \"%s\"", {"-osint", "-url", "@"}},
        TTemplateCase{"QuotedArgumentWithBlanks",
                      "--title \"Mein Browser\"  %s",
                      {"--title", "Mein Browser", "@"}},
        TTemplateCase{"EmptyQuotedArgument", "\"\" %s", {"", "@"}},
        TTemplateCase{"TabsSeparate", "-a\t%s", {"-a", "@"}}),
    [](const ::testing::TestParamInfo<TTemplateCase> &AInfo) {
        // GoogleTest accepts only letters, digits and underscores in such names, and they must be
        // unique, so the template itself could not serve.
        return std::string(AInfo.param.Name);
    });

TEST(BrowserArguments, AnAddressWithBlanksQuotesOrSlotsStaysOneArgumentAsItIs) {
    // The address holds everything that splitting reacts to, and a slot of its own. It must go in
    // after the template is split and must not be scanned again: with "%s %s" the first argument
    // is this whole text, its inner %s untouched, and the second is a plain %s.
    const QString Address = QStringLiteral("https://example.org/a b\"c\" %s 'd' ; $(x)");
    struct {
        QString Template;
        QStringList Expected;
    } const Cases[] = {
        {"%s", {Address}},
        {"--a %s --b", {"--a", Address, "--b"}},
        {"-url \"%s\"", {"-url", Address}},
        {"--x", {Address + "--x"}},
        {"%s %s", {Address, "%s"}},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(BuildBrowserArguments(Case.Template, Address), Case.Expected)
            << Case.Template.toStdString();
}

TEST(OpenHomepage, WritesTheDiagnosticLineWithTheTemplateAsFound) {
    TFakeLookup Lookup({QStringLiteral("/opt/B/browser"), QStringLiteral("--new-window %s")});
    TFakeLauncher Launcher;
    TDebugCapture::GLines.clear();
    {
        // The inner scope ends the capture before the check, so the usual handler is back when the
        // result is compared.
        TDebugCapture Capture;
        OpenHomepage(Lookup, Launcher);
    }
    EXPECT_EQ(TDebugCapture::GLines,
              QStringList{QStringLiteral("Path=/opt/B/browser Params=--new-window %s")});
}

TEST(OpenHomepage, AnEmptyProgramPathFailsWithoutStartingAnything) {
    TFakeLookup Lookup({QString(), QStringLiteral("%s")});
    TFakeLauncher Launcher;
    TDebugCapture::GLines.clear();
    TDebugCapture Capture;
    try {
        OpenHomepage(Lookup, Launcher);
        FAIL() << "no error";
    } catch (const EProcessStartError &AError) {
        // The two blanks belong to the message: one ends "Failed to execute ", the other separates
        // the empty program name, which is not quoted, from the address. The code 2 is the one for
        // a file not found.
        EXPECT_EQ(std::string(AError.what()),
                  "Failed to execute  " + HomepageAddress().toStdString() + " : 2");
    }
    EXPECT_TRUE(Launcher.FStarts.empty());
    // The diagnostic line comes first, so the log shows what the lookup found.
    EXPECT_EQ(TDebugCapture::GLines, QStringList{QStringLiteral("Path= Params=%s")});
}

TEST(OpenHomepage, ALauncherErrorReachesTheCallerWithTheCommandLine) {
    TFakeLookup Lookup({QStringLiteral("/opt/My Browser/b"), QStringLiteral("-x %s")});
    TFakeLauncher Launcher;
    // The number only has to come back unchanged at the end of the message; the fake starts
    // nothing either way.
    Launcher.FFailWith = 13;
    try {
        OpenHomepage(Lookup, Launcher);
        FAIL() << "no error";
    } catch (const std::exception &AError) {
        // The program path contains a blank and so appears in quotes, while the arguments follow
        // as they are. The text shows the filled-in address, not the template.
        EXPECT_EQ(std::string(AError.what()), "Failed to execute \"/opt/My Browser/b\" -x " +
                                                  HomepageAddress().toStdString() + " : 13");
    }
}

TEST(OpenHomepage, EachCallLooksUpAfreshAndStartsAnotherProcess) {
    TFakeLookup Lookup({QStringLiteral("/usr/bin/browser"), QStringLiteral("%s")});
    TFakeLauncher Launcher;
    OpenHomepage(Lookup, Launcher);
    // Changing the answer between the calls shows that the second start does not reuse the first
    // lookup's result.
    Lookup.FCommand = {QStringLiteral("/usr/bin/other"), QStringLiteral("%s")};
    OpenHomepage(Lookup, Launcher);
    EXPECT_EQ(Lookup.FCalls, 2);
    ASSERT_EQ(Launcher.FStarts.size(), 2u);
    EXPECT_EQ(Launcher.FStarts[1].Program, QStringLiteral("/usr/bin/other"));
}

// The info box's text from its home: five lines, the version the project has and the system it
// was built for, and the host of the site that the banner opens.
TEST(InfoText, FiveLinesWithTheProjectVersionTheBuildPlatformAndTheHomepage) {
    const QString Text = MoxTexts::Info();
    const QStringList Lines = Text.split(QStringLiteral("\r\n"));
    // Stops the test here on a wrong count, because the checks below index the lines directly.
    ASSERT_EQ(Lines.size(), 5) << Text.toStdString();
    for (const QString &Line : Lines) {
        EXPECT_FALSE(Line.isEmpty());
        // Splitting at CR LF leaves a lone CR or LF inside a line, and this finds it.
        EXPECT_FALSE(Line.contains(u'\r') || Line.contains(u'\n')) << Line.toStdString();
    }
    EXPECT_EQ(Lines[0], QStringLiteral("Sprengflur (Mox)"));
    // The platform word names the system the game was built for.
    const QString Version = QStringLiteral("Version " MOX_PROJECT_VERSION " auf ");
    // The pointer size is in bytes: 8 gives " 64 Bit", 4 gives " 32 Bit".
    const QString Bits = u' ' + QString::number(QT_POINTER_SIZE * 8) + QStringLiteral(" Bit");
#if defined(Q_OS_LINUX)
    EXPECT_EQ(Lines[1], Version + QStringLiteral("Linux") + Bits);
#elif defined(Q_OS_WIN)
    EXPECT_EQ(Lines[1], Version + QStringLiteral("Windows") + Bits);
#else
    // On other systems the platform word is left open; only what stands before and after it is
    // checked.
    EXPECT_TRUE(Lines[1].startsWith(Version) && Lines[1].endsWith(Bits)) << Lines[1].toStdString();
#endif
    EXPECT_EQ(Lines[2], QStringLiteral("(c) 2026 Die Mox-Entwickler"));
    // The info box names the site that the banner opens.
    const QUrl Home(HomepageAddress());
    EXPECT_EQ(Home.path(), QStringLiteral("/index.html"));
    EXPECT_EQ(Lines[3], QStringLiteral("Homepage: ") + Home.host());
    EXPECT_EQ(Lines[4], QStringLiteral("Kontakt: mox@example.org"));
    // Five lines have four separators between them and none after the last.
    EXPECT_FALSE(Text.endsWith(u'\n') || Text.endsWith(u'\r'));
}

TEST(CommandLineText, QuotesAProgramWithABlank) {
    EXPECT_EQ(
        CommandLineText(QStringLiteral("/usr/bin/b"), {QStringLiteral("-x"), QStringLiteral("u")}),
        QStringLiteral("/usr/bin/b -x u"));
    // Only the program is put in quotes, and its backslashes are not doubled.
    EXPECT_EQ(CommandLineText(QStringLiteral("C:\\Program Files\\B\\b.exe"), {QStringLiteral("u")}),
              QStringLiteral("\"C:\\Program Files\\B\\b.exe\" u"));
}

// Fixes how a registered command is taken apart. A quoted program ends at its closing quote. An
// unquoted one may contain blanks and ends after .exe in either letter case, so C:\Program
// Files\B\b.exe stays whole; without .exe, as in "browser %1", it ends at the blank. In the rest
// %1 becomes %s with the quotes around it kept, and a rest without a placeholder gets one:
// "-nohome" becomes "-nohome %s". An empty command gives an empty path, which OpenHomepage reports
// as an error.
TEST(SplitRegisteredCommand, ProgramAndTemplateOfTheRest) {
    struct {
        QString Command;
        QString Path;
        QString Params;
    } const Cases[] = {
        {R"("C:\Program Files\Mozilla Firefox\firefox.exe" -osint -url "%1")",
         R"(C:\Program Files\Mozilla Firefox\firefox.exe)", R"(-osint -url "%s")"},
        {R"(C:\Program Files\B\b.exe %1)", R"(C:\Program Files\B\b.exe)", "%s"},
        {R"(C:\B\b.EXE --single-argument %1)", R"(C:\B\b.EXE)", "--single-argument %s"},
        {R"("C:\B\b.exe")", R"(C:\B\b.exe)", "%s"},
        {R"("C:\B\b.exe" -nohome)", R"(C:\B\b.exe)", "-nohome %s"},
        {R"(browser %1)", "browser", "%s"},
        {"", "", "%s"},
    };
    for (const auto &Case : Cases) {
        const TBrowserCommand Result = SplitRegisteredCommand(Case.Command);
        EXPECT_EQ(Result.Path, Case.Path) << Case.Command.toStdString();
        EXPECT_EQ(Result.Params, Case.Params) << Case.Command.toStdString();
    }
}

TEST(SystemLauncher, AProgramThatCannotRunFailsWithTheSystemErrorCode) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString NotExecutable = Dir.filePath(QStringLiteral("plain.txt"));
    {
        // The file exists but is created without execute permission, which on POSIX gives another
        // error than a missing file. The scope closes it before the launcher tries it.
        QFile File(NotExecutable);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("not a program\n");
    }
    // POSIX tells why a start failed; Windows' launcher reports every failure as code 2
    // (ERROR_FILE_NOT_FOUND).
#ifdef Q_OS_WIN
    const int NotExecutableCode = 2;
#else
    const int NotExecutableCode = EACCES;
#endif
    // Four ways to fail: a path in a folder that does not exist, a bare name to be searched for, a
    // file that is no program, and an empty name.
    struct {
        QString Program;
        int Code;
    } const Cases[] = {
        {Dir.filePath(QStringLiteral("missing/browser")), ENOENT},
        {QStringLiteral("no-such-browser-on-any-path"), ENOENT},
        {NotExecutable, NotExecutableCode},
        {QString(), ENOENT},
    };
    // One launcher serves all cases, so a failed start must not spoil the next one.
    const auto Launcher = CreateSystemProcessLauncher();
    for (const auto &Case : Cases) {
        const QStringList Arguments = {QStringLiteral("--x"), HomepageAddress()};
        try {
            Launcher->StartDetached(Case.Program, Arguments);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "started " << Case.Program.toStdString();
        } catch (const EProcessStartError &AError) {
            const QString Expected = QStringLiteral("Failed to execute %1 : %2")
                                         .arg(CommandLineText(Case.Program, Arguments))
                                         .arg(Case.Code);
            EXPECT_EQ(QString::fromStdString(AError.what()), Expected);
        }
    }
}

TEST(SystemLauncher, StartsTheProgramWithEachArgumentWhole) {
    // A program of our own, built beside the test, writes its second argument to the file its
    // first one names.
    const QString Writer = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("write_argument" MOX_EXE_SUFFIX));
    ASSERT_TRUE(QFileInfo::exists(Writer)) << Writer.toStdString();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Out = Dir.filePath(QStringLiteral("argument.txt"));
    // Blanks, quotes, backslashes before quotes and shell characters in one argument: no
    // shell may split or run them, and Windows' command-line quoting must give them back.
    const QString Tricky = QStringLiteral("a b \"c\" ;$(d) %1 ^& \\\"e\\ f\\");
    // The launcher is a temporary and is gone after this statement, while the started program runs
    // on by itself.
    CreateSystemProcessLauncher()->StartDetached(Writer, {Out, Tricky});
    // A detached start does not wait for the program to finish, so the test polls for the result
    // for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The file may still be missing or only partly written. Both count as not yet, and the
            // next round opens it afresh. The text is pure ASCII, so its Latin-1 bytes are the
            // ones the program was given.
            QFile File(Out);
            return File.open(QIODevice::ReadOnly) && File.readAll() == Tricky.toLatin1();
        },
        10000))
        << "the program did not write back " << Tricky.toStdString();
}

TEST(SystemLookup, NamesAProgramAndATemplateWithTheSlot) {
    const TBrowserCommand Found = CreateSystemBrowserLookup()->FindDefaultBrowser();
    // This holds even if no browser was found: the template must have a slot whether or not the
    // path is empty.
    EXPECT_TRUE(Found.Params.contains(QStringLiteral("%s"))) << Found.Params.toStdString();
#ifdef Q_OS_WIN
    // Every Windows registers a program for http (wine: winebrowser.exe); the lookup reads the
    // registry for real and must find it.
    EXPECT_FALSE(Found.Path.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Found.Path)) << Found.Path.toStdString();
#endif
    // Outside Windows an empty path is a valid answer, for a system without a browser. A path that
    // is given must be absolute.
    if (!Found.Path.isEmpty()) {
        EXPECT_TRUE(QFileInfo(Found.Path).isAbsolute()) << Found.Path.toStdString();
    }
}

TEST(SystemLookup, TheRegisteredBrowserGetsTheAddressAsOneArgument) {
    const auto Lookup = CreateSystemBrowserLookup();
    const TBrowserCommand Found = Lookup->FindDefaultBrowser();
    if (Found.Path.isEmpty())
        GTEST_SKIP() << "no browser registered on this system";
    // The launcher is a stand-in: the lookup is real, nothing is started.
    TFakeLauncher Launcher;
    // OpenHomepage asks the same lookup again, so the checks below expect it to give the same
    // answer twice.
    OpenHomepage(*Lookup, Launcher);
    ASSERT_EQ(Launcher.FStarts.size(), 1u);
    EXPECT_EQ(Launcher.FStarts[0].Program, Found.Path);
    // Counts arguments that equal the address as a whole. An address joined to other text, such as
    // --url= in front of it, would count as 0.
    EXPECT_EQ(Launcher.FStarts[0].Arguments.count(HomepageAddress()), 1)
        << Launcher.FStarts[0].Arguments.join(u'|').toStdString();
}

} // namespace
