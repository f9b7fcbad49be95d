// SPDX-License-Identifier: MIT
// dimverta's main window on Linux: File and Help menus, About, the eleven
// choices (the icon's menu, or the window itself where no icon shows), and the
// worker that applies a choice to the monitors.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <optional>

#include "brightness_map.h"
#include "panel.h"
#include "screens.h"

class PanelFollower;
class QAction;
class QDialog;
class QLabel;
class QVBoxLayout;
class QMenu;
class QThread;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;
    // The icon's menu: the choices, About and Exit.
    QMenu* CreateTrayMenu();
    // The choices stand in for the icon while no notification area shows it.
    void ShowChoices(bool show);
    void ShowAbout();
    // Shows the window in front, as a second start asks.
    void Present();

Q_SIGNALS:
    // A choice reached at least one monitor.
    void ValueChanged(int percent);
    // A choice reached none: said once, until a choice reaches one again.
    void NothingChanged(const QString& title, const QString& text);

private:
    // A percentage chosen, the laptop panel's followed, or the screens only listed.
    enum CHOICE_KIND { CHOSEN, FOLLOWED, LISTED };
    struct CHOICE
    {
        BrightnessPercent percent;
        CHOICE_KIND kind;
    };

    void Choose(CHOICE choice);
    void ApplyChoice(CHOICE choice);
    void OnChoiceApplied(CHOICE choice);
    void SetFollowing(bool on);
    void ShowScreens();
    void showEvent(QShowEvent* event) override;

    QList<QAction*> choices;
    QAction* follow = nullptr;  // "Follow the laptop screen", where there is one to follow
    std::optional<PANEL> panel;
    PanelFollower* follower = nullptr;  // while following
    QWidget* choicesPanel = nullptr;
    QVBoxLayout* body;    // the choices where no icon shows, then the screens
    QLabel* screensList;  // the screens a choice sets, as the last choice left them
    bool screensListed = false;
    QPointer<QDialog> about;
    QThread* choiceThread = nullptr;      // the choice being applied
    std::optional<CHOICE> waitingChoice;  // the one made meanwhile
    SCREENS choiceScreens;                // what the last choice came to
    bool nothingChangedSaid = false;      // since a choice last reached a monitor
};
