// Qt's offscreen platform for the test and benchmark programs, unless the environment names
// another: they run without a display, and under wine no QT_* variable reaches the program.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace MoxTest {

inline void UseOffscreenUnlessNamed() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace MoxTest
