#include "Unit2.h"

#include "Messages.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

// The author's addresses and the copyright line are chosen when the program is built.
#ifndef PERMINA_AUTHOR_EMAIL
#define PERMINA_AUTHOR_EMAIL "author@example.com"
#endif
#ifndef PERMINA_AUTHOR_URL
#define PERMINA_AUTHOR_URL "https://example.com/permina/"
#endif
#ifndef PERMINA_COPYRIGHT
#define PERMINA_COPYRIGHT "(C) 2026 Permina developers"
#endif

TAboutBox* AboutBox = nullptr;

namespace {

// A label takes the size of its text and grows to the right from its left edge; a word-wrapping
// label keeps its width and grows downwards.
void autoSize(QLabel* label) {
    if (label->wordWrap()) {
        label->resize(label->width(), label->heightForWidth(label->width()));
    } else {
        label->resize(label->sizeHint());
    }
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    Q_INIT_RESOURCE(resources); // the icon lives in a static library
    setupUi(this);

    // A dialog border: fixed size, a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(298, 213);

    setFont(permina::platform::formFont());

    Copyright->setText(QStringLiteral(PERMINA_COPYRIGHT));
    Label4->setText(QStringLiteral(PERMINA_AUTHOR_EMAIL));
    Label5->setText(QStringLiteral(PERMINA_AUTHOR_URL));
    for (QLabel* link : {Label4, Label5}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(palette);
        link->installEventFilter(this);
    }

    for (QLabel* label : {ProductName, Version, Copyright, Comments, Label4, Label5}) {
        autoSize(label);
    }
    // "E-mail:" and "URL:" stand right before their addresses, whatever the font makes of their
    // widths: they keep their right edge and grow to the left.
    for (QLabel* caption : {Label2, Label3}) {
        const int right = caption->x() + caption->width();
        autoSize(caption);
        caption->move(right - caption->width(), caption->y());
    }
}

// The box has no status line: a link the desktop cannot open is told in a message box.
void TAboutBox::Label4Click(QObject* /*Sender*/) {
    if (!permina::platform::openWithDesktop(QUrl(QStringLiteral("MailTo:" PERMINA_AUTHOR_EMAIL)))) {
        permina::platform::application::showFailure(
            messages::cannotOpenMail(QStringLiteral(PERMINA_AUTHOR_EMAIL)));
    }
}

void TAboutBox::Label5Click(QObject* /*Sender*/) {
    if (!permina::platform::openWithDesktop(QUrl(QStringLiteral(PERMINA_AUTHOR_URL)))) {
        permina::platform::application::showFailure(
            messages::cannotOpenWebPage(QStringLiteral(PERMINA_AUTHOR_URL)));
    }
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // A click is a left-button release over the label that took the press.
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label4 || watched == Label5)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* label = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (watched == Label4) {
                permina::platform::guarded([this] { Label4Click(Label4); });
            } else {
                permina::platform::guarded([this] { Label5Click(Label5); });
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // There is no cancel button, so Esc closes nothing; the close box still does.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen the first time; from then on it opens where it was last closed.
    // Placing it marks it as moved, so the dialog does not centre it over its parent again.
    if (!event->spontaneous() && !testAttribute(Qt::WA_Moved)) {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}
