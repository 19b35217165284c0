#pragma once

#include "ui_Unit2.h"

#include <QDialog>

class QEvent;
class QKeyEvent;
class QObject;
class QShowEvent;

// The About box: the program's icon, name and version, the copyright line and two links to the
// author. It is made once at start-up and shown modally on request. Its controls are public
// members, as the form description creates them.
class TAboutBox : public QDialog, public Ui::TAboutBox {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    void Label4Click(QObject* Sender);
    void Label5Click(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern TAboutBox* AboutBox;
