// SPDX-License-Identifier: MIT
// dimverta's main window on Linux: File and Help menus, About, the eleven
// choices (the icon's menu, or the window itself where no icon shows), the
// slider and the screens, as the desk (desk.h) tells them. It owns only its UI.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <string>
#include <vector>

class Desk;
struct SCREEN;
class Tray;
class QAction;
class QDialog;
class QGridLayout;
class QPushButton;
class QStyle;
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
    // A screen's row: its name, where it is, its own slider and percentage (or,
    // greyed, why it cannot be set), and the reset of its curve.
    struct SCREEN_ROW
    {
        std::string identity;
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
        QPushButton* reset = nullptr;
    };

    void ShowScreens();
    void BuildRows(const std::vector<const SCREEN*>& shown);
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
    QVBoxLayout* body;  // the choices where no icon shows, the desk's slider, then the screens
    QGridLayout* rows;  // a row a screen
    QWidget* rowsPanel;
    std::vector<SCREEN_ROW> screenRows;
    std::string rowsShape;  // which screens the rows show, and which can be set
    QStyle* sliderStyle;    // a click in a slider's groove moves it to the point clicked
    QLabel* problem;        // why the last choice reached no screen
    QLabel* statusMessage;
    QSlider* slider;  // the desk's level: every screen along its curve
    QLabel* sliderValue;
    bool screensListed = false;
    QPointer<QDialog> about;
    QPushButton* match;
    QPointer<QDialog> matchDialog;
};
