// The homepage link on posix systems: the opener that cmake/Platform.cmake names (xdg-open on
// free desktops, open on macOS), and the errno of a failed start.
#include "Homepage.h"

#include <QStandardPaths>
#include <cstring>

namespace {

class TSystemBrowserLookup : public IBrowserLookup {
  public:
    TBrowserCommand FindDefaultBrowser() override {
        return {QStandardPaths::findExecutable(QStringLiteral(MOX_BROWSER_OPENER)),
                QStringLiteral("%s")};
    }
};

} // namespace

std::unique_ptr<IBrowserLookup> CreateSystemBrowserLookup() {
    return std::make_unique<TSystemBrowserLookup>();
}

int StartErrorCode(const QString &AErrorString) {
    // Qt reports a failed exec as "execv: " and the system's text for errno; finding that text
    // again gives back the code.
    for (int Code = 1; Code < 256; ++Code) {
        const QString Text = QString::fromLocal8Bit(std::strerror(Code));
        if (!Text.isEmpty() && !Text.startsWith(QLatin1String("Unknown error")) &&
            AErrorString.endsWith(QLatin1String(": ") + Text))
            return Code;
    }
    return FileNotFoundCode;
}
