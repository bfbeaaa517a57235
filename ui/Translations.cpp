// Qt's translations for the system's language.
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslation(QCoreApplication &AApplication) {
    auto *Translator = new QTranslator(&AApplication);
    const QLocale Locale;
    // The resources first: a static Qt has no translations folder of its own.
    for (const QString &Dir :
         {QStringLiteral(":/translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (Translator->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"), Dir))
            return QCoreApplication::installTranslator(Translator);
    }
    delete Translator;
    return false;
}
