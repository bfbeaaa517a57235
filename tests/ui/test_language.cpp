// The error box's standard buttons speak the system's language: each case starts this program
// again with the case's locale in its environment, as a player's session would start the game.
#include "EventGuard.h"
#include "Headless.h"
#include "Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const char ShowBoxArgument[] = "--show-error-box";

// The child: installs Qt's translation as the game does, raises an error, and writes the
// texts of the box's OK and Cancel buttons, one a line, as the player reads them.
int ShowErrorBox(int argc, char **argv) {
    QApplication Application(argc, argv);
    InstallQtTranslation(Application);
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [] {
        auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!Box)
            return;
        for (auto Button : {QMessageBox::Ok, QMessageBox::Cancel}) {
            QString Text = Box->button(Button) ? Box->button(Button)->text() : QStringLiteral("?");
            std::printf("%s\n", Text.remove(QLatin1Char('&')).toUtf8().constData());
        }
        std::fflush(stdout);
        Box->button(QMessageBox::Ok)->click();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    Watch.start(10);
    // A box that never comes must not hang the test.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
    EventGuard::Report(std::make_exception_ptr(std::runtime_error("Stream read error")));
    return QApplication::exec();
}

struct TLanguageCase {
    const char *Lang;
    const char *Ok;
    const char *Cancel;
};

void PrintTo(const TLanguageCase &ACase, std::ostream *AOut) {
    *AOut << ACase.Lang;
}

class TErrorBoxLanguage : public ::testing::TestWithParam<TLanguageCase> {};

TEST_P(TErrorBoxLanguage, StandardButtonsFollowTheSystemLocale) {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // LANG decides only when these are unset, as in a player's session.
    for (const char *Name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        Environment.remove(QString::fromLatin1(Name));
    Environment.insert(QStringLiteral("LANG"), QString::fromLatin1(GetParam().Lang));
#ifdef MOX_LOCALE_DIR
    // Wine takes the Windows locale from the host's C library, which finds these compiled here.
    Environment.insert(QStringLiteral("LOCPATH"), QStringLiteral(MOX_LOCALE_DIR));
#endif
    QProcess Child;
    Child.setProcessEnvironment(Environment);
    Child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ShowBoxArgument)});
    ASSERT_TRUE(Child.waitForFinished(60000)) << "the program with the error box did not end";
    ASSERT_EQ(Child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(Child.exitCode(), 0)
        << "no error box was seen: " << Child.readAllStandardError().toStdString();
    const QStringList Lines =
        QString::fromUtf8(Child.readAllStandardOutput())
            .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 2);
    EXPECT_EQ(Lines[0].toStdString(), GetParam().Ok);
    EXPECT_EQ(Lines[1].toStdString(), GetParam().Cancel);
}

INSTANTIATE_TEST_SUITE_P(Locales, TErrorBoxLanguage,
                         ::testing::Values(TLanguageCase{"de_DE.UTF-8", "OK", "Abbrechen"},
                                           TLanguageCase{"en_US.UTF-8", "OK", "Cancel"},
                                           TLanguageCase{"fr_FR.UTF-8", "OK", "Annuler"}),
                         [](const auto &AInfo) {
                             return std::string(AInfo.param.Lang).substr(0, 2);
                         });

} // namespace

int main(int argc, char **argv) {
    MoxTest::UseOffscreenUnlessNamed();
    if (argc > 1 && std::strcmp(argv[1], ShowBoxArgument) == 0)
        return ShowErrorBox(argc, argv);
    QCoreApplication Application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
