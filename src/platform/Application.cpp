#include "Application.h"

#include "Failure.h"
#include "core/FailureText.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

#include <exception>

namespace permina::platform {

namespace application {

namespace {
QString& titleStorage() {
    static QString title;
    return title;
}
FailureDisplay& displayStorage() {
    static FailureDisplay display;
    return display;
}
} // namespace

void setTitle(const QString& title) {
    titleStorage() = title;
}
QString title() {
    return titleStorage();
}

bool useJapaneseQtTexts() {
    static QPointer<QTranslator> installed;
    if (installed) {
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void setFailureDisplay(FailureDisplay display) {
    displayStorage() = std::move(display);
}

void showFailure(const QString& message) {
    const QString text = QString::fromStdString(core::failureDisplayText(message.toStdString()));
    if (displayStorage()) {
        displayStorage()(title(), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // File names go into the text; Qt would take one that looks like markup for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace application

void guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Failure& failure) {
        application::showFailure(failure.message());
    } catch (const std::exception& failure) {
        application::showFailure(QString::fromLocal8Bit(failure.what()));
    }
}

} // namespace permina::platform
