#include "Startup.h"

#include "platform/Application.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

// The macro declares a function of the namespace it is used in: the resources' is global.
static void initialiseResources() {
    Q_INIT_RESOURCE(resources);
}

namespace permina::app {

void InitialiseNames() {
    QCoreApplication::setApplicationName(QStringLiteral("permina"));
    QCoreApplication::setOrganizationName(
        QStringLiteral("permina")); // settings: ~/.config/permina/
    QCoreApplication::setApplicationVersion(QStringLiteral(PERMINA_VERSION));
}

void InitialiseApplication() {
    initialiseResources();
    permina::platform::application::setTitle(QStringLiteral("ペルミナ"));
    InitialiseNames();
    // Ties the windows to the installed desktop entry, and so to its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(PERMINA_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/stopwatch.xpm")));
    permina::platform::installFormFontSubstitutes();
    permina::platform::application::useJapaneseQtTexts();
}

} // namespace permina::app
