#include "Startup.h"

#include "platform/Application.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>

void InitialiseApplication() {
    Q_INIT_RESOURCE(resources);
    permina::platform::application::setTitle(QStringLiteral("ペルミナ"));
    QApplication::setApplicationName(QStringLiteral("permina"));
    QApplication::setOrganizationName(QStringLiteral("permina")); // settings: ~/.config/permina/
    QApplication::setApplicationVersion(QStringLiteral(PERMINA_VERSION));
    // Ties the windows to the installed desktop entry, and so to its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(PERMINA_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/stopwatch.xpm")));
    permina::platform::installFormFontSubstitutes();
    permina::platform::application::useJapaneseQtTexts();
}
