// The homepage link on Windows: the handler that Windows opens http addresses with.
#include "Homepage.h"

#include <QSettings>

namespace {

// The user's choice, else the class default.
class TSystemBrowserLookup : public IBrowserLookup {
  public:
    TBrowserCommand FindDefaultBrowser() override {
        const QSettings Choice(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell\\"
                           "Associations\\UrlAssociations\\http\\UserChoice"),
            QSettings::NativeFormat);
        const QString ProgId = Choice.value(QStringLiteral("ProgId")).toString();
        QString Command;
        if (!ProgId.isEmpty())
            Command = OpenCommand(QStringLiteral("HKEY_CLASSES_ROOT\\") + ProgId);
        if (Command.isEmpty())
            Command = OpenCommand(QStringLiteral("HKEY_CLASSES_ROOT\\http"));
        return SplitRegisteredCommand(Command);
    }

  private:
    static QString OpenCommand(const QString &AClassKey) {
        const QSettings Key(AClassKey + QStringLiteral("\\shell\\open\\command"),
                            QSettings::NativeFormat);
        return Key.value(QStringLiteral("Default")).toString();
    }
};

} // namespace

std::unique_ptr<IBrowserLookup> CreateSystemBrowserLookup() {
    return std::make_unique<TSystemBrowserLookup>();
}

// Qt's message of a failed start names no code that Windows gave.
int StartErrorCode(const QString &) {
    return FileNotFoundCode;
}
