// The banner and the info button of the real window: which gestures start the browser, and
// that neither touches the game.
#include "EventGuard.h"
#include "GameFiles.h"
#include "Mox_Main.h"
#include "Stream.h"
#include "Texts.h"

#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One StartDetached call as the window made it. Program and arguments stay apart, so a test can
// tell an address passed as its own argument from one glued into a command line.
struct TStart {
    QString Program;
    QStringList Arguments;
};

// What the fakes saw, shared with the window's factories, which make new fakes per click.
struct TBrowserLog {
    // The template is the bare slot, so the expected argument list is the address alone. A test
    // may overwrite this after SetUp, because the lookup reads it anew at each call.
    TBrowserCommand Found{QStringLiteral("/usr/bin/browser"), QStringLiteral("%s")};
    int Lookups = 0;
    std::vector<TStart> Starts;
};

class TLoggingLookup : public IBrowserLookup {
  public:
    explicit TLoggingLookup(std::shared_ptr<TBrowserLog> ALog) : FLog(std::move(ALog)) {}
    TBrowserCommand FindDefaultBrowser() override {
        ++FLog->Lookups;
        return FLog->Found;
    }

  private:
    std::shared_ptr<TBrowserLog> FLog;
};

class TLoggingLauncher : public IProcessLauncher {
  public:
    explicit TLoggingLauncher(std::shared_ptr<TBrowserLog> ALog) : FLog(std::move(ALog)) {}
    void StartDetached(const QString &AProgram, const QStringList &AArguments) override {
        FLog->Starts.push_back({AProgram, AArguments});
    }

  private:
    std::shared_ptr<TBrowserLog> FLog;
};

// Builds the real window with fake browser services for each test. The tile folder and the error
// sink are set before the window is constructed, the factories before the first click.
class BannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // The window reads its tiles beside the executable: a copy of them in a scratch folder.
        const QString Source = QStringLiteral(MOX_SOURCE_IMAGES);
        QDirIterator It(Source, {QStringLiteral("*.bmp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString From = It.next();
            const QString To =
                FDir.filePath(QStringLiteral("images/") + QDir(Source).relativeFilePath(From));
            // QFile::copy creates no folders. A tile at a/b.bmp below the source goes to
            // images/a/b.bmp in the scratch folder, so images/a has to exist first.
            QDir().mkpath(QFileInfo(To).path());
            ASSERT_TRUE(QFile::copy(From, To)) << To.toStdString();
        }
        SetExecutableDirForTesting((FDir.path() + QLatin1Char('/')).toStdString());
        EventGuard::SetErrorSinkForTesting(
            [this](const QString &AMessage, bool) { FErrors.append(AMessage); });

        FForm = std::make_unique<TForm1>();
        ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join(u'\n').toStdString();
        // The factories capture this copy of the shared pointer, not the fixture, so they keep the
        // log alive themselves.
        const auto Log = FLog;
        FForm->SetHomepageFactoriesForTesting(
            [Log] { return std::make_unique<TLoggingLookup>(Log); },
            [Log] { return std::make_unique<TLoggingLauncher>(Log); });
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }

    void TearDown() override {
        // The window goes while the sink and the scratch folder are still in place. Left to the
        // destructors it would outlive FErrors, which is declared after it and which the sink
        // writes to.
        FForm.reset();
        EventGuard::SetErrorSinkForTesting({});
        SetExecutableDirForTesting("");
    }

    // A point of the banner in the window's coordinates.
    QPoint OnBanner() const {
        return FForm->Image1->mapTo(FForm.get(), FForm->Image1->rect().center());
    }
    // Clicks sent to the native window leave it to Qt to find the widget under the point, as with
    // a real mouse. The handle is null until the native window exists, which show() sees to.
    QWindow *Window() const { return FForm->windowHandle(); }

    // The game in its saved form: comparing these bytes before and after a gesture reveals a
    // change in any saved part of the model.
    std::string Field() const {
        TMemoryStream Stream;
        FForm->Matrix()->SaveToStream(Stream);
        return Stream.Bytes();
    }

    QTemporaryDir FDir;
    std::shared_ptr<TBrowserLog> FLog = std::make_shared<TBrowserLog>();
    std::unique_ptr<TForm1> FForm;
    QStringList FErrors;
};

TEST_F(BannerTest, AClickStartsTheBrowserWithTheHomepage) {
    QTest::mouseClick(Window(), Qt::LeftButton, {}, OnBanner());
    ASSERT_EQ(FLog->Starts.size(), 1u);
    EXPECT_EQ(FLog->Starts[0].Program, QStringLiteral("/usr/bin/browser"));
    EXPECT_EQ(FLog->Starts[0].Arguments, QStringList{HomepageAddress()});
    EXPECT_TRUE(FErrors.isEmpty());
}

TEST_F(BannerTest, TwoClicksStartTwoBrowsersEachAfterItsOwnLookup) {
    QTest::mouseClick(Window(), Qt::LeftButton, {}, OnBanner());
    QTest::mouseClick(Window(), Qt::LeftButton, {}, OnBanner());
    EXPECT_EQ(FLog->Starts.size(), 2u);
    EXPECT_EQ(FLog->Lookups, 2);
}

// A double click delivers two presses and two releases, yet it counts as one gesture here, unlike
// the two separate clicks above.
TEST_F(BannerTest, ADoubleClickStartsOneBrowser) {
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, OnBanner());
    EXPECT_EQ(FLog->Starts.size(), 1u);
}

TEST_F(BannerTest, OtherButtonsAndAReleaseOffTheBannerStartNothing) {
    QTest::mouseClick(Window(), Qt::RightButton, {}, OnBanner());
    QTest::mouseClick(Window(), Qt::MiddleButton, {}, OnBanner());
    const QPoint OffBanner = FForm->Image2->mapTo(FForm.get(), FForm->Image2->rect().center());
    // The press hits the banner but the release lands on another image, so the pair must not count
    // as a click.
    QTest::mousePress(Window(), Qt::LeftButton, {}, OnBanner());
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, OffBanner);
    EXPECT_TRUE(FLog->Starts.empty());
    // The banner still works afterwards.
    QTest::mouseClick(Window(), Qt::LeftButton, {}, OnBanner());
    // One start in total, the last click's: nothing is left over from the earlier gestures.
    EXPECT_EQ(FLog->Starts.size(), 1u);
}

TEST_F(BannerTest, NoBrowserFoundShowsTheErrorAndLeavesTheGameAlone) {
    FLog->Found = {QString(), QStringLiteral("%s")};
    const std::string Before = Field();
    QTest::mouseClick(Window(), Qt::LeftButton, {}, OnBanner());
    EXPECT_TRUE(FLog->Starts.empty());
    ASSERT_EQ(FErrors.size(), 1);
    EXPECT_TRUE(FErrors[0].startsWith(QStringLiteral("Failed to execute")))
        << FErrors[0].toStdString();
    EXPECT_EQ(Field(), Before);
    EXPECT_TRUE(FForm->isVisible());
}

TEST_F(BannerTest, TheInfoButtonShowsTheInfoTextAndStartsNothing) {
    QStringList Shown;
    // Collects the text instead of opening a box, so the test needs nobody to close one.
    FForm->SetMessageBoxForTesting([&](const QString &AText) { Shown.append(AText); });
    const std::string Before = Field();
    QTest::mouseClick(FForm->Button2, Qt::LeftButton);
    EXPECT_EQ(Shown, QStringList{MoxTexts::Info()});
    EXPECT_TRUE(FLog->Starts.empty());
    EXPECT_EQ(Field(), Before);
}

} // namespace
