#pragma once

#include <QWidget>

class QLabel;
class QTextBrowser;
class QUrl;

namespace permina::app {

// The help page in a window of the program's own, for a desktop that has nothing to open it
// with. Links within the page move within it; other links go to the desktop, and where it cannot
// open them either, their address is shown under the page to be copied.
class HelpViewer : public QWidget {
    Q_OBJECT

public:
    explicit HelpViewer(QWidget* parent = nullptr);

    void showPage(const QString& path);

    QTextBrowser* page;
    // The address of the last link the desktop could not open; hidden until there is one.
    QLabel* linkText;

private:
    void followLink(const QUrl& link);
};

} // namespace permina::app
