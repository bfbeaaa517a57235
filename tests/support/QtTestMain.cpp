// The main of the widget test programs: every test inside one headless QApplication.
#include <QApplication>
#include <gtest/gtest.h>

#include "Headless.h"

int main(int argc, char **argv) {
    MoxTest::UseOffscreenUnlessNamed();
    QApplication Application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
