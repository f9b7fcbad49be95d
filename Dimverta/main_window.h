// SPDX-License-Identifier: MIT
// dimverta's main window on Linux: File and Help menus, About, the eleven
// choices (the icon's menu, or the window itself where no icon shows), the
// slider and the screens, as the desk (desk.h) tells them. It owns only its UI.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

class Desk;
class Tray;
class QAction;
class QDialog;
class QLabel;
class QSlider;
class QVBoxLayout;
class QMenu;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(Desk* desk);
    ~MainWindow() override;
    // The icon's menu: the choices, About and Exit.
    QMenu* CreateTrayMenu();
    // The choices stand in for the icon while no notification area shows it.
    void ShowChoices(bool show);
    void ShowAbout();
    // Shows the window in front, as a second start asks.
    void Present();
    // A left click on the icon: the window shows, or hides where it has the focus.
    void ShowOrHide();
    // The icon, whose showing makes closing the window hide it to the icon.
    void SetTray(const Tray* icon) { tray = icon; }
    // The icon came or went.
    void OnIconShown(bool shown);
    // A line in the status bar.
    void ShowStatus(const QString& text);

private:
    void ShowScreens();
    void MarkLevel();
    void OfferFollow(bool offered);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    Desk* desk;
    const Tray* tray = nullptr;
    QList<QAction*> choices;
    QAction* follow = nullptr;  // "Follow the laptop screen", where there is one to follow
    QAction* followSeparator = nullptr;
    QWidget* choicesPanel = nullptr;
    QVBoxLayout* body;    // the choices where no icon shows, then the screens
    QLabel* screensList;  // the screens a choice sets, as the last choice left them
    QLabel* problem;      // why the last choice reached no screen
    QLabel* statusMessage;
    QSlider* slider;  // every screen's level at once
    QLabel* sliderValue;
    bool screensListed = false;
    QPointer<QDialog> about;
};
