#include "Startup.h"

#include "platform/Application.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QIcon>

void InitialiseApplication() {
    Q_INIT_RESOURCE(resources);
    permina::platform::application::setTitle(QStringLiteral("ペルミナ"));
    QApplication::setApplicationName(QStringLiteral("permina"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/stopwatch.xpm")));
    permina::platform::installFormFontSubstitutes();
    permina::platform::application::useJapaneseQtTexts();
}
