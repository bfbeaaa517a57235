// The words the window writes for the player; see Texts.h.
#include "Texts.h"

#include "Homepage.h"

#include <QStringList>
#include <QSysInfo>
#include <QUrl>

namespace MoxTexts {

QString Points(int64_t APoints) {
    return QStringLiteral("Punkte: ") + QString::number(APoints);
}

QString HighScore(int64_t APoints) {
    return QStringLiteral("HScore: ") + QString::number(APoints);
}

QString OpenCells(int64_t ACount) {
    return QStringLiteral("Offen: ") + QString::number(ACount);
}

QString Bombs(const QString &ADensity) {
    return QStringLiteral("Bomben: ") + ADensity;
}

QString NoDisplay(const char *ADisplay, const char *AWaylandDisplay) {
    const auto Named = [](const char *AName, const char *AValue) {
        return QStringLiteral("%1=%2").arg(QLatin1String(AName),
                                           AValue && *AValue ? QString::fromLocal8Bit(AValue)
                                                             : QStringLiteral("(leer/unset)"));
    };
    return QStringLiteral("Kein Bildschirm erreichbar, das Spiel braucht eine grafische Sitzung / "
                          "no display to open (%1, %2)")
        .arg(Named("DISPLAY", ADisplay), Named("WAYLAND_DISPLAY", AWaylandDisplay));
}

QString Info() {
    const QString Bits = QString::number(QSysInfo::WordSize);
    const QStringList Lines = {
        QStringLiteral("Sprengflur (Mox)"),
        // The game's version as the player is told it (the project's version); the executable's
        // file version stays 0.3.0.0, as the game has always shipped it.
        QStringLiteral("Version " MOX_VERSION " auf " MOX_SYSTEM_NAME " ") + Bits +
            QStringLiteral(" Bit"),
        QStringLiteral("(c) 2026 Die Mox-Entwickler"),
        // The site that the banner opens.
        QStringLiteral("Homepage: ") + QUrl(HomepageAddress()).host(),
        QStringLiteral("Kontakt: mox@example.org"),
    };
    return Lines.join(QStringLiteral("\r\n"));
}

} // namespace MoxTexts
