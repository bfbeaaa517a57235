// Qt's own texts (the standard buttons of the error box, say) in the system's language.
#pragma once

class QCoreApplication;

// Installs Qt's translation for the languages of the default locale: the one compiled into the
// program (the Windows build carries them) or else Qt's installed one. Returns whether one was
// found; without it, Qt's texts stay English.
bool InstallQtTranslation(QCoreApplication &AApplication);
