#include "ui.h"

#include "look.h"
#include "messagebox.h"
#include "windows.h"

#include "settingsstore.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace amor {

int RunGeneratorUi(QApplication &app)
{
    SetUpFonts();
    // The standard dialogs (folder chooser, message boxes) speak Chinese like the
    // rest of the program when Qt's translations are installed.
    static QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslations);
    app.setQuitOnLastWindowClosed(true);
    // Settings problems are told in the notice window from now on.
    SettingsStore::instance().setNoticeHook(
        [](int kind, const QString &title, const QString &text) { ShowNotice(title, text, kind); });
    // A second generator learns at once that one is already running (notice,
    // then the program ends).
    if (!SettingsStore::instance().ClaimFolder())
        return 0;
    LoadSplashWindow();
    const int code = app.exec();
    SetUiEnding(true);
    return code;
}

} // namespace amor
