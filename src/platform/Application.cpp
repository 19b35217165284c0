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
// Consulted before Qt's own translation, which misspells a key in the shortcuts shown in menus
// ("Backspae"): the key's name as it is printed on the key.
class KeyNameFixes : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (qstrcmp(context, "QShortcut") == 0 && qstrcmp(sourceText, "Backspace") == 0) {
            return QStringLiteral("Backspace");
        }
        return {}; // Qt's translation, or the source text
    }
    bool isEmpty() const override { return false; }
};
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
    // Installed last, so asked first.
    QCoreApplication::installTranslator(new KeyNameFixes(translator));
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
